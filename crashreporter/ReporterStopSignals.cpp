#include "crashreporter/ReporterStopSignals.h"

#include "base/ThreadSignalStack.h"
#include "crashreporter/CrashReporterArguments.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

int sStopSignalPipe = -1;
const int kStopSignals[] = {SIGTERM, SIGINT};

// Runs in the signal handler: the signal's number into the pipe, nothing else.
void OnStopSignal(int inSignal)
{
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(inSignal);
    [[maybe_unused]] const ssize_t written = write(sStopSignalPipe, &number, 1);
    errno = savedErrno;
}

}  // namespace

ReporterStopSignals::ReporterStopSignals(std::function<void(int signal)> inEndNow)
    : mEndNow(std::move(inEndNow))
{
    // The handler never waits on a full pipe; the watch waits on its end.
    if (pipe2(mPipe, O_CLOEXEC) != 0 || fcntl(mPipe[1], F_SETFL, O_NONBLOCK) != 0)
        return;
    sStopSignalPipe = mPipe[1];
    mWatch = std::thread([this] { Watch(); });
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals)
        sigaction(signal, &action, nullptr);
}

ReporterStopSignals::~ReporterStopSignals()
{
    for (const int signal : kStopSignals)
        ::signal(signal, SIG_DFL);
    sStopSignalPipe = -1;
    if (mWatch.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mEnding = true;
        }
        mChanged.notify_all();
        const unsigned char end = 0;
        [[maybe_unused]] const ssize_t written = write(mPipe[1], &end, 1);
        mWatch.join();
    }
    for (const int end : mPipe)
        if (end >= 0)
            close(end);
}

// Signals arrive through the pipe; 0 ends the watch.
void ReporterStopSignals::Watch()
{
    const travok::ThreadSignalStack signalStack;
    for (;;) {
        unsigned char number = 0;
        const ssize_t got = read(mPipe[0], &number, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1 || number == 0)
            return;
        int none = 0;
        if (!mSignal.compare_exchange_strong(none, number))
            continue;
        std::unique_lock<std::mutex> lock(mMutex);
        if (mLooping) {
            EndLoop();
            if (mChanged.wait_for(lock, std::chrono::seconds(kStopSeconds), [this] { return mEnding; }))
                return;
        }
        lock.unlock();
        mEndNow(number);
    }
}

// Under mMutex, while the application object lives.
void ReporterStopSignals::EndLoop()
{
    const int exitCode = kExitStoppedBySignal + mSignal.load();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

ReporterStopSignals::LoopScope::LoopScope(ReporterStopSignals& ioSignals) : mSignals(ioSignals)
{
    std::lock_guard<std::mutex> lock(mSignals.mMutex);
    mSignals.mLooping = true;
}

ReporterStopSignals::LoopScope::~LoopScope()
{
    std::lock_guard<std::mutex> lock(mSignals.mMutex);
    mSignals.mLooping = false;
}

QString StopSignalName(int inSignal)
{
    if (inSignal == SIGTERM)
        return QStringLiteral("SIGTERM");
    if (inSignal == SIGINT)
        return QStringLiteral("SIGINT");
    return QStringLiteral("signal %1").arg(inSignal);
}
