#include "crashreporter/ReporterRun.h"

#include "crashreporter/ReporterStopSignals.h"
#include "crashreporter/ReporterTurn.h"
#include "helper/crashsettings/CrashReporterSettings.h"
#include "helper/crashsettings/DumpFileNames.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// How long the stop path gives the log, and a run that told its outcome, before it ends the process:
// with the window's kStopSeconds the whole stays within five seconds of the signal.
constexpr std::chrono::milliseconds kStopEndTime{1000};

void RemoveRegularFile(const QByteArray& inPath)
{
    struct stat status = {};
    if (lstat(inPath.constData(), &status) == 0 && S_ISREG(status.st_mode))
        unlink(inPath.constData());
}

bool IsGone(const QByteArray& inPath)
{
    struct stat status = {};
    return lstat(inPath.constData(), &status) != 0 && errno == ENOENT;
}

}  // namespace

ReporterOutcome StoppedOutcome(int inSignal)
{
    return {kExitStoppedBySignal + inSignal,
            QStringLiteral("stopped by %1 before the report was sent; the dump stays")
                .arg(StopSignalName(inSignal))};
}

ReporterRun::ReporterRun(const CrashReporterArguments& inArguments, ReporterTurn& inTurn,
                         const char* inProgram)
    : mArguments(inArguments), mTurn(inTurn), mProgram(inProgram)
{}

void ReporterRun::SetBehavior(const QString& inBehavior)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mBehavior = inBehavior;
}

int ReporterRun::End(const QString& inBehavior, const ReporterOutcome& inOutcome)
{
    // The marks first: the outcome's log line may be slow to write (a stop may end the process then).
    const int exitCode = inOutcome.exitCode;
    bool finished = false;
    if (exitCode == kExitNoDisplay)
        mTurn.KeepWaiting(mArguments);
    else if (exitCode <= kExitStoppedBySignal)
        finished = mTurn.Finish(mArguments);
    TellOutcome(mArguments.dumpPath, inBehavior, inOutcome);
    if (finished && !mKeepOthersWaiting)
        HandOn();
    return exitCode;
}

int ReporterRun::EndAsTheDisplayWentAway(const QString& inBehavior)
{
    mTurn.KeepWaiting(mArguments);
    const int exitCode = TellOutcome(mArguments.dumpPath, inBehavior,
                                     {kExitNoDisplay, QStringLiteral("cannot ask the user without a display "
                                                                     "(it went away while the window "
                                                                     "showed); the dump stays")});
    HandOn();
    return exitCode;
}

// Once a stop signal came, nothing is handed on: checked with the signals held back right before the
// next run would start.
void ReporterRun::HandOn()
{
    bool began = false;
    mTurn.HandOn(mProgram, mArguments, [&] { return began = !mStopSignals || mStopSignals->BeginHandOn(); });
    if (began && mStopSignals)
        mStopSignals->EndHandOn();
}

void ReporterRun::EndStopped(int inSignal)
{
    std::unique_lock<std::mutex> lock(mMutex);
    const QString behavior = mBehavior;
    lock.unlock();
    const bool sent = mSent.load();
    // "Never" may have deleted the dump before its call returned: the dump is gone, and says so.
    const bool deleted = !sent && behavior == QLatin1String(CrashReporterSettings::kNever)
                         && IsGone(QFile::encodeName(mArguments.dumpPath));
    const QString stop = StopSignalName(inSignal);
    const ReporterOutcome outcome =
        sent ? ReporterOutcome{0, QStringLiteral("sent the dump; stopped by %1 as the run ended").arg(stop)}
        : deleted
            ? ReporterOutcome{0, QStringLiteral("deleted the dump; stopped by %1 as the run ended").arg(stop)}
            : StoppedOutcome(inSignal);
    if (!ClaimOutcome(mArguments.dumpPath, behavior, outcome))
        return EndAfterTheRunsOutcome();
    RemoveRegularFile(QFile::encodeName(mArguments.dumpPath + QLatin1String(kDumpReportSuffix)));
    // A sent dump goes, as the window would have removed it, and waits no more.
    if (sent || deleted) {
        RemoveRegularFile(QFile::encodeName(mArguments.dumpPath));
        mTurn.Finish(mArguments);
    }
    TellClaimedOutcome(kStopEndTime);
    std::_Exit(outcome.exitCode);
}

// The run told its outcome and ends by itself, unless something holds it (a log that cannot be
// written, a next run that does not start): then the process ends with that outcome's code.
void ReporterRun::EndAfterTheRunsOutcome()
{
    if (mStopSignals && mStopSignals->WaitForTheEnd(kStopEndTime))
        return;
    WriteTakenOutcomeToStderr();
    std::_Exit(OutcomeSoFar().exitCode);
}

int ReporterRun::OthersWaiting() const
{
    return mTurn.OthersWaiting(mArguments);
}
