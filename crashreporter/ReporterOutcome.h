#pragma once

#include <QString>

// How one run of the reporter ended. Every run leaves one line in the helper's log (the dump's
// name, the behaviour and the result); a run that failed also leaves one line on stderr.
struct ReporterOutcome {
    int exitCode;
    QString result;  // what was done, or why it failed
};

// Tells the outcome of the run for dumpPath under behavior (each may be empty: not known yet) and
// returns its exit code.
int TellOutcome(const QString& dumpPath, const QString& behavior, const ReporterOutcome& outcome);

// A line in the helper's log about the run that is no outcome (a setting that could not be taken as
// it stands).
void TellNote(const QString& note);
