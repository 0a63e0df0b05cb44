#pragma once

#include "crashreporter/CrashReporterArguments.h"
#include "crashreporter/ReporterOutcome.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

class ReporterStopSignals;
class ReporterTurn;

// How a run ends: its outcome told, then its dump's mark settled, and the turn handed on to a dump that
// waits, except by a run that found no display (the next would find none either; its dump and the
// others keep waiting for a reporter that finds one), that a signal stopped, or whose user sent nothing
// (the user ends the queue for now: the other dumps keep waiting for the next crash, none is deleted).
class ReporterRun {
public:
    ReporterRun(const CrashReporterArguments& inArguments, ReporterTurn& inTurn, const char* inProgram);

    // The behaviour the run follows, for an outcome told from another thread.
    void SetBehavior(const QString& inBehavior);

    // A signal stops the run: no turn is handed on.
    void SetStopSignals(ReporterStopSignals& inSignals) { mStopSignals = &inSignals; }

    // The user sent nothing: the dumps that wait keep waiting.
    void KeepOthersWaiting() { mKeepOthersWaiting = true; }

    // The upload sent the dump (on the upload thread, as it ends): a stop from now on says so.
    void SetSent() { mSent = true; }

    // "Never": deletes the dump, unless a stop signal came first (its outcome tells the dump as staying).
    // Does not return when a stop signal came while the dump was being deleted: the stop tells.
    ReporterOutcome DeleteDump();

    // The exit code, unless the turn was handed on: then the next run takes over the process.
    int End(const QString& inBehavior, const ReporterOutcome& inOutcome);

    // The display went away under the window: the next run, which tries for a display of its own, gets
    // the turn.
    int EndAsTheDisplayWentAway(const QString& inBehavior);

    // A stop signal the run did not end by itself (on the stop watch's thread): the outcome is told (a
    // dump already sent as sent, one that "Never" deleted as deleted, its mark taken away then; else the
    // dump keeps waiting for the next reporter), the report goes, and the process ends at once, whatever
    // the other threads are blocked in. A deletion under way is waited for up to a second, so that the
    // outcome tells what became of the dump. When the run told its outcome already, it returns once the
    // program ends by itself, and ends the process with that outcome's code should that not come within a
    // second.
    void EndStopped(int inSignal);

    const CrashReporterArguments& Arguments() const { return mArguments; }
    int OthersWaiting() const;

private:
    enum class Deletion { NotBegun, UnderWay, Done, Failed };

    void HandOn();
    // An outcome that leaves the dump waiting, with its mark made if missing: when it cannot be made,
    // the outcome says the dump cannot wait for a later reporter, and why, instead of that it stays.
    ReporterOutcome WithItsMark(ReporterOutcome inOutcome) const;
    void EndAfterTheRunsOutcome();
    // The outcome of a stop by inSignal, once a deletion under way has ended or had its time.
    ReporterOutcome StopOutcome(int inSignal, Deletion inDeletion) const;

    const CrashReporterArguments& mArguments;
    ReporterTurn& mTurn;
    const char* mProgram;
    ReporterStopSignals* mStopSignals = nullptr;
    bool mKeepOthersWaiting = false;
    std::atomic<bool> mSent{false};
    std::mutex mMutex;
    std::condition_variable mDeletionEnded;
    QString mBehavior;                        // under mMutex
    int mStopSignal = 0;                      // under mMutex; 0 until a stop signal came
    Deletion mDeletion = Deletion::NotBegun;  // under mMutex
};

// How an outcome says that its dump keeps waiting for a later reporter.
inline constexpr char kDumpStays[] = "the dump stays";

// The outcome of a run that a signal stopped before it sent anything.
ReporterOutcome StoppedOutcome(int inSignal);
