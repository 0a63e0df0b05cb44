#include "crashreporter/ReporterStopSignals.h"

#include "base/ThreadSignalStack.h"
#include "crashreporter/CrashReporterArguments.h"
#include "helper/crashsettings/ReporterStopSignalSet.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The stop signals the run takes: a SIGHUP that was ignored when the program started (under nohup)
// stays ignored, as the helper keeps it. Nothing here changes that disposition, so it is the one the
// program found.
sigset_t TakenStopSignalSet()
{
    sigset_t set = ReporterStopSignalSet();
    struct sigaction hangUp = {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler == SIG_IGN)
        sigdelset(&set, SIGHUP);
    return set;
}

void SetStopSignalsBlocked(bool inBlocked)
{
    const sigset_t set = TakenStopSignalSet();
    pthread_sigmask(inBlocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// Takes the stop signals pending for the calling thread (also those sent to it alone, which the
// watch's descriptor does not see): the first one's number, or 0.
int TakePendingSignal()
{
    const sigset_t set = TakenStopSignalSet();
    const timespec now = {0, 0};
    int first = 0;
    for (int taken; (taken = sigtimedwait(&set, nullptr, &now)) > 0;)
        first = first != 0 ? first : taken;
    return first;
}

}  // namespace

void ReporterStopSignals::HoldBack()
{
    SetStopSignalsBlocked(true);
}

void ReporterStopSignals::LetThrough()
{
    SetStopSignalsBlocked(false);
}

ReporterStopSignals::ReporterStopSignals(std::function<void(int signal)> inEndNow)
    : mEndNow(std::move(inEndNow))
{
    // No handler runs inside whatever a thread is blocked in: the signals stay blocked on every thread
    // and the watch reads them from a descriptor.
    SetStopSignalsBlocked(true);
    const sigset_t set = TakenStopSignalSet();
    mSignals = signalfd(-1, &set, SFD_CLOEXEC);
    if (mSignals < 0 || pipe2(mEndPipe, O_CLOEXEC) != 0)
        return;
    // One that came while the program loaded, or that a previous run kept for this one.
    const int held = TakePendingSignal();
    mWatch = std::thread([this, held] { Watch(held); });
}

ReporterStopSignals::~ReporterStopSignals()
{
    if (mWatch.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mEnding = true;
        }
        mChanged.notify_all();
        const unsigned char end = 0;
        [[maybe_unused]] const ssize_t written = write(mEndPipe[1], &end, 1);
        mWatch.join();
    }
    for (const int descriptor : {mSignals, mEndPipe[0], mEndPipe[1]})
        if (descriptor >= 0)
            close(descriptor);
}

int ReporterStopSignals::NextSignal()
{
    pollfd ends[2] = {{mSignals, POLLIN, 0}, {mEndPipe[0], POLLIN, 0}};
    for (;;) {
        if (poll(ends, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        // A signal that came before the object began to go is still taken.
        if (ends[0].revents == 0)
            return 0;
        signalfd_siginfo info = {};
        const ssize_t got = read(mSignals, &info, sizeof info);
        if (got == ssize_t(sizeof info))
            return int(info.ssi_signo);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return 0;
    }
}

void ReporterStopSignals::Watch(int inHeld)
{
    const travok::ThreadSignalStack signalStack;
    const auto stopTime = std::chrono::seconds(kStopSeconds);
    for (int number = inHeld;; number = 0) {
        if (number == 0)
            number = NextSignal();
        if (number == 0)
            return;
        std::unique_lock<std::mutex> lock(mMutex);
        if (mHandingOn) {
            // The signal is the next run's: pending on the thread that becomes it, which holds it
            // back. This one ends should the next not start in time.
            syscall(SYS_tgkill, getpid(), mHandOnThread, number);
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
    if (mSignal.load() != 0)
        return false;
    mHandingOn = true;
    mHandOnThread = pid_t(syscall(SYS_gettid));
    return true;
}

void ReporterStopSignals::EndHandOn()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHandingOn = false;
        mHandOnThread = 0;
    }
    mChanged.notify_all();
    // One kept for the next run is this run's again.
    if (const int kept = TakePendingSignal())
        kill(getpid(), kept);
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
    switch (inSignal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    case SIGQUIT:
        return QStringLiteral("SIGQUIT");
    default:
        return QStringLiteral("signal %1").arg(inSignal);
    }
}
