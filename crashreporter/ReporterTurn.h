#pragma once

#include "crashreporter/CrashReporterArguments.h"

#include <QString>

// One crash reporter runs at a time for a user: in a crash loop every crash would otherwise start a
// window of its own, or an upload. The reporter that runs holds an exclusive lock (flock) on
// ".reporter.lock" in the dump folder and writes its process id there. A later one marks its dump as
// waiting ("<dump>.waiting", holding its command line, written whole under "<dump>.waiting.new" first)
// before it tries the lock, and ends when the lock is taken. The one that runs hands its turn on when it is
// done: it takes the oldest waiting dump's mark away and becomes the reporter for that dump (the same
// program, started anew in the same process, keeps the lock through its descriptor). With none left it lets
// the lock go and looks once more, so that a dump marked meanwhile is never left behind.
class ReporterTurn {
public:
    // Takes the turn handed on to this run for the dump, if any (nothing else yet).
    explicit ReporterTurn(const QString& inDumpPath);
    // Lets the lock go, if held.
    ~ReporterTurn();
    ReporterTurn(const ReporterTurn&) = delete;
    ReporterTurn& operator=(const ReporterTurn&) = delete;

    enum class Turn {
        Taken,       // this run goes on
        Waiting,     // another reporter runs; the dump's mark waits for it (or no mark was asked for)
        CannotWait,  // another reporter runs, and the dump's mark could not be written
    };
    // Takes the turn for inArguments' dump unless this run has it: marks the dump as waiting first
    // (when inWait), then tries the lock; the run's own mark goes once the lock is taken. A lock that
    // cannot be made at all (the folder cannot be written) gives Taken: the run goes on alone, as
    // without the lock.
    Turn Take(const CrashReporterArguments& inArguments, bool inWait);
    // The running reporter, for the outcome: "process 4711", or empty when it is not known.
    const QString& Holder() const { return mHolder; }
    // After CannotWait: why the mark could not be written.
    const QString& MarkError() const { return mMarkError; }

    // A run that was handed the turn and could not ask for want of a display marks its dump as
    // waiting again: it waited before, and keeps waiting for a reporter that finds a display.
    void KeepWaiting(const CrashReporterArguments& inArguments);

    // After the run: when this run holds the lock and a dump waits, the program is started anew in
    // this process for the oldest one (argv0 as its program name), keeping the lock; otherwise the
    // lock goes, and nothing returns but a failed start.
    void HandOn(const char* inArgv0);

private:
    enum class LockTry { Taken, Busy, Unavailable };
    // Busy names the holder.
    LockTry TryLock();
    void Unlock();

    QString mFolder;
    int mLock = -1;
    bool mHandedOn = false;
    QString mHolder;
    QString mMarkError;
};
