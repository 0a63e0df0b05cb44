#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

// How one run of the reporter ended. Every run leaves one line in the helper's log (the dump's
// name, the behaviour and the result); a run that failed also leaves one line on stderr.
struct ReporterOutcome {
    int exitCode;
    QString result;  // what was done, or why it failed
};

// Tells the outcome of the run for dumpPath under behavior (each may be empty: not known yet) and
// returns its exit code. The log line is given a second (a log on a stalled file system), then goes to
// stderr; a stderr line is given up on when nobody reads it. A run has one outcome: when another thread told
// one first (a stop signal's end), this call waits for the end of the process that the other one makes.
int TellOutcome(const QString& dumpPath, const QString& behavior, const ReporterOutcome& outcome);

// For a thread that must end the process in a bounded time whatever the others are blocked in: takes
// the run's one outcome without waiting for anything, and false when it was taken already. The
// outcome is then told by TellClaimedOutcome.
bool ClaimOutcome(const QString& dumpPath, const QString& behavior, const ReporterOutcome& outcome);
// Tells the outcome this thread claimed: the log line first, given up on after inLogWait (a log that
// cannot be opened without blocking: a stalled network file system), when the line goes to stderr
// instead; then a failure's line on stderr.
void TellClaimedOutcome(std::chrono::milliseconds inLogWait);

// The outcome that was taken, told or not: its exit code, and whether its line has reached stderr
// and the log.
struct TakenOutcome {
    bool taken = false;
    int exitCode = 0;
    bool onStderr = false;
    bool logged = false;
};
TakenOutcome OutcomeSoFar();
// The process ends before the taken outcome's log line was written: its line goes to stderr, unless
// it is there already.
void WriteTakenOutcomeToStderr();

// A line in the helper's log about the run that is no outcome (a setting that could not be taken as
// it stands); as an outcome's, it goes to stderr when the log cannot take it within a second.
void TellNote(const QString& note);
