#include "crashreporter/ReporterStopSignals.h"

#include "crashreporter/CrashReporterArguments.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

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

ReporterStopSignals::ReporterStopSignals()
{
    if (pipe2(mPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    sStopSignalPipe = mPipe[1];
    mNotifier = new QSocketNotifier(mPipe[0], QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &ReporterStopSignals::Take);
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
    delete mNotifier;
    for (const int end : mPipe)
        if (end >= 0)
            close(end);
}

void ReporterStopSignals::Take()
{
    unsigned char number = 0;
    while (read(mPipe[0], &number, 1) == 1)
        if (mSignal == 0)
            mSignal = number;
    if (mSignal != 0)
        QCoreApplication::exit(kExitStoppedBySignal + mSignal);
}

QString StopSignalName(int inSignal)
{
    if (inSignal == SIGTERM)
        return QStringLiteral("SIGTERM");
    if (inSignal == SIGINT)
        return QStringLiteral("SIGINT");
    return QStringLiteral("signal %1").arg(inSignal);
}
