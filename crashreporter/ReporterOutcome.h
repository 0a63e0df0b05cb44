#pragma once

#include <QString>

// How one run of the reporter ended. Every run leaves one line in the helper's log (the dump's
// name, the behaviour and the result); a run that failed also leaves one line on stderr.
struct ReporterOutcome {
    int exitCode;
    QString result;  // what was done, or why it failed
};

// Tells the outcome of the run for dumpPath under behavior (each may be empty: not known yet) and
// returns its exit code. A run has one outcome: when another thread told one first (a stop signal's
// end), this call waits for the end of the process that the other one makes.
int TellOutcome(const QString& dumpPath, const QString& behavior, const ReporterOutcome& outcome);

// As TellOutcome, but false without a word when the run told its outcome already.
bool TellOutcomeUnlessTold(const QString& dumpPath, const QString& behavior, const ReporterOutcome& outcome);

// A line in the helper's log about the run that is no outcome (a setting that could not be taken as
// it stands).
void TellNote(const QString& note);
