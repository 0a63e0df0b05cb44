#include "crashreporter/ReporterRun.h"

#include "crashreporter/ReporterStopSignals.h"
#include "crashreporter/ReporterTurn.h"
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

// After these the dump waits for a later reporter: no display, a stop.
bool LeavesTheDumpWaiting(int inExitCode)
{
    return inExitCode == kExitNoDisplay || inExitCode > kExitStoppedBySignal;
}

}  // namespace

ReporterOutcome StoppedOutcome(int inSignal)
{
    return {kExitStoppedBySignal + inSignal, QStringLiteral("stopped by %1 before the report was sent; %2")
                                                 .arg(StopSignalName(inSignal), QLatin1String(kDumpStays))};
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
    // The outcome first, the mark after it: a run that ends before its outcome was told (a stop
    // meanwhile, a kill) leaves its dump waiting, never gone from the queue without a word. A run that
    // found no display leaves it waiting too, for a reporter that finds one.
    // So does one whose outcome reached neither the log nor stderr: the next reporter tells it.
    const bool waits = LeavesTheDumpWaiting(inOutcome.exitCode);
    const int exitCode =
        TellOutcome(mArguments.dumpPath, inBehavior, waits ? WithItsMark(inOutcome) : inOutcome);
    const TakenOutcome told = OutcomeSoFar();
    const bool untold = !told.logged && !told.onStderr && !IsGone(QFile::encodeName(mArguments.dumpPath));
    if (waits || untold || !mTurn.Finish(mArguments))
        return exitCode;
    if (!mKeepOthersWaiting)
        HandOn();
    return exitCode;
}

ReporterOutcome ReporterRun::WithItsMark(ReporterOutcome inOutcome) const
{
    const QString markError = mTurn.KeepWaiting(mArguments);
    if (markError.isEmpty())
        return inOutcome;
    const QString cannotWait =
        QStringLiteral("the dump cannot wait for a later reporter: its mark could not be written (%1)")
            .arg(markError);
    if (inOutcome.result.contains(QLatin1String(kDumpStays)))
        inOutcome.result.replace(QLatin1String(kDumpStays), cannotWait);
    else
        inOutcome.result += QStringLiteral("; ") + cannotWait;
    if (inOutcome.exitCode == kExitNoDisplay)
        inOutcome.exitCode = kExitCannotWait;
    return inOutcome;
}

int ReporterRun::EndAsTheDisplayWentAway(const QString& inBehavior)
{
    const int exitCode =
        TellOutcome(mArguments.dumpPath, inBehavior,
                    WithItsMark({kExitNoDisplay, QStringLiteral("cannot ask the user without a display (it "
                                                                "went away while the window showed); %1")
                                                     .arg(QLatin1String(kDumpStays))}));
    HandOn();
    return exitCode;
}

ReporterOutcome ReporterRun::DeleteDump()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStopSignal != 0)
            return StoppedOutcome(mStopSignal);
        mDeletion = Deletion::UnderWay;
    }
    QFile dump(mArguments.dumpPath);
    const bool removed = dump.remove();
    bool stopped = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mDeletion = removed ? Deletion::Done : Deletion::Failed;
        stopped = mStopSignal != 0;
    }
    mDeletionEnded.notify_all();
    // A stop that came meanwhile waited for the deletion: it tells the run's outcome and ends the process.
    if (stopped)
        for (;;)
            pause();
    if (!removed)
        return {kExitDumpNotDeleted, QStringLiteral("could not delete the dump: %1").arg(dump.errorString())};
    return {0, QStringLiteral("deleted the dump")};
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
    mStopSignal = inSignal;
    mDeletionEnded.wait_for(lock, kStopEndTime, [this] { return mDeletion != Deletion::UnderWay; });
    const QString behavior = mBehavior;
    const Deletion deletion = mDeletion;
    lock.unlock();
    ReporterOutcome outcome = StopOutcome(inSignal, deletion);
    if (outcome.exitCode != 0)
        outcome = WithItsMark(outcome);
    if (!ClaimOutcome(mArguments.dumpPath, behavior, outcome))
        return EndAfterTheRunsOutcome();
    RemoveRegularFile(QFile::encodeName(mArguments.dumpPath + QLatin1String(kDumpReportSuffix)));
    TellClaimedOutcome(kStopEndTime);
    // A dump that was sent goes, as the window would have removed it, and waits no more; so does the
    // mark of one that was deleted. Told first: a process that ends meanwhile leaves it waiting.
    if (outcome.exitCode == 0) {
        RemoveRegularFile(QFile::encodeName(mArguments.dumpPath));
        mTurn.Finish(mArguments);
    }
    std::_Exit(outcome.exitCode);
}

ReporterOutcome ReporterRun::StopOutcome(int inSignal, Deletion inDeletion) const
{
    const QString stop = StopSignalName(inSignal);
    if (mSent.load())
        return {0, QStringLiteral("sent the dump; stopped by %1 as the run ended").arg(stop)};
    // A deletion that did not end within the stop's time may have removed the dump already.
    const bool deleted =
        inDeletion == Deletion::Done
        || (inDeletion == Deletion::UnderWay && IsGone(QFile::encodeName(mArguments.dumpPath)));
    if (deleted)
        return {0, QStringLiteral("deleted the dump; stopped by %1 as the run ended").arg(stop)};
    if (inDeletion == Deletion::UnderWay)
        return {kExitStoppedBySignal + inSignal,
                QStringLiteral("stopped by %1 while the dump was being deleted; it may be gone").arg(stop)};
    return StoppedOutcome(inSignal);
}

// The run told its outcome: the process ends with its code once the program came to its own end, or
// when something holds it (a log that cannot be written, a next run that does not start), with the
// outcome on stderr then. Not through the exit handlers: instrumented, the leak check alone can take
// longer than the stop may.
void ReporterRun::EndAfterTheRunsOutcome()
{
    if (!mStopSignals || !mStopSignals->WaitForTheEnd(kStopEndTime))
        WriteTakenOutcomeToStderr();
    std::_Exit(OutcomeSoFar().exitCode);
}

int ReporterRun::OthersWaiting() const
{
    return mTurn.OthersWaiting(mArguments);
}
