#include "crashreporter/ReporterStopSignals.h"

#include "base/ThreadSignalStack.h"
#include "crashreporter/CrashReporterArguments.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

int sStopSignalPipe = -1;
// While the process hands its turn on, the main thread, which then holds the signals back: a signal
// is passed to it, so that it stays pending for the next run.
std::atomic<pid_t> sHandOnThread{0};
const int kStopSignals[] = {SIGTERM, SIGINT};

sigset_t StopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kStopSignals)
        sigaddset(&set, signal);
    return set;
}

void SetStopSignalsBlocked(bool inBlocked)
{
    const sigset_t set = StopSignalSet();
    pthread_sigmask(inBlocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// Runs in the signal handler: the signal's number into the pipe, nothing else.
void OnStopSignal(int inSignal)
{
    const int savedErrno = errno;
    const pid_t handOnThread = sHandOnThread.load();
    if (handOnThread != 0)
        syscall(SYS_tgkill, getpid(), handOnThread, inSignal);
    const unsigned char number = static_cast<unsigned char>(inSignal);
    [[maybe_unused]] const ssize_t written = write(sStopSignalPipe, &number, 1);
    errno = savedErrno;
}

}  // namespace

void ReporterStopSignals::HoldBack()
{
    SetStopSignalsBlocked(true);
}

ReporterStopSignals::ReporterStopSignals(std::function<void(int signal)> inEndNow)
    : mEndNow(std::move(inEndNow))
{
    // The handler never waits on a full pipe; the watch waits on its end.
    if (pipe2(mPipe, O_CLOEXEC) != 0 || fcntl(mPipe[1], F_SETFL, O_NONBLOCK) != 0)
        return;
    sStopSignalPipe = mPipe[1];
    SetStopSignalsBlocked(true);
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals)
        sigaction(signal, &action, nullptr);
    mWatch = std::thread([this] { Watch(); });
    SetStopSignalsBlocked(false);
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
    // Started while they were held back: the watch takes them too, also while the main thread holds
    // them back for a hand-on.
    SetStopSignalsBlocked(false);
    const auto stopTime = std::chrono::seconds(kStopSeconds);
    for (;;) {
        unsigned char number = 0;
        const ssize_t got = read(mPipe[0], &number, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1 || number == 0)
            return;
        std::unique_lock<std::mutex> lock(mMutex);
        if (mHandingOn) {
            // The signal is the next run's; this one ends should the next not start in time.
            if (mChanged.wait_for(lock, stopTime, [this] { return mEnding || !mHandingOn; }))
                continue;
        } else {
            if (mSignal.load() != 0)
                continue;
            mSignal = number;
            if (mLooping) {
                EndLoop();
                if (mChanged.wait_for(lock, stopTime, [this] { return mEnding; }))
                    return;
            }
        }
        lock.unlock();
        mEndNow(number);
    }
}

bool ReporterStopSignals::WaitForTheEnd(std::chrono::milliseconds inTime)
{
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, inTime, [this] { return mEnding; });
}

bool ReporterStopSignals::BeginHandOn()
{
    SetStopSignalsBlocked(true);
    std::lock_guard<std::mutex> lock(mMutex);
    if (mSignal.load() != 0) {
        SetStopSignalsBlocked(false);
        return false;
    }
    mHandingOn = true;
    sHandOnThread = pid_t(syscall(SYS_gettid));
    return true;
}

void ReporterStopSignals::EndHandOn()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHandingOn = false;
        sHandOnThread = 0;
    }
    mChanged.notify_all();
    SetStopSignalsBlocked(false);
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
