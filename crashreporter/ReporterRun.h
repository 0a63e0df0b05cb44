#pragma once

#include "crashreporter/CrashReporterArguments.h"
#include "crashreporter/ReporterOutcome.h"

#include <QString>

#include <atomic>
#include <mutex>

class ReporterStopSignals;
class ReporterTurn;

// How a run ends: its turn's marks settled, its outcome told, and the turn handed on to a dump that
// waits, except by a run that found no display (the next would find none either; a dump that waited
// keeps waiting), that a signal stopped, or whose user sent nothing (the user ends the queue for now:
// the other dumps keep waiting for the next crash, none is deleted).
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

    // The exit code, unless the turn was handed on: then the next run takes over the process.
    int End(const QString& inBehavior, const ReporterOutcome& inOutcome);

    // The display went away under the window: the next run, which tries for a display of its own, gets
    // the turn.
    int EndAsTheDisplayWentAway(const QString& inBehavior);

    // A stop signal the run did not end by itself (on the stop watch's thread): the outcome is told (a
    // dump already sent as sent, one that "Never" deleted as deleted, its mark taken away; else the dump
    // keeps waiting for the next reporter), the report goes, and the process ends at once, whatever the other
    // threads are blocked in. When the run told its outcome already, it returns once the program ends by
    // itself, and ends the process with that outcome's code should that not come within a second.
    void EndStopped(int inSignal);

    const CrashReporterArguments& Arguments() const { return mArguments; }
    int OthersWaiting() const;

private:
    void HandOn();
    void EndAfterTheRunsOutcome();

    const CrashReporterArguments& mArguments;
    ReporterTurn& mTurn;
    const char* mProgram;
    ReporterStopSignals* mStopSignals = nullptr;
    bool mKeepOthersWaiting = false;
    std::atomic<bool> mSent{false};
    std::mutex mMutex;
    QString mBehavior;  // under mMutex
};

// The outcome of a run that a signal stopped before it sent anything.
ReporterOutcome StoppedOutcome(int inSignal);
