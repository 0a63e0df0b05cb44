#pragma once

#include "crashreporter/CrashReporterArguments.h"

#include <QSet>
#include <QString>

#include <functional>

// One crash reporter runs at a time for a user: in a crash loop every crash would otherwise start a
// window of its own, or an upload. The reporter that runs holds an exclusive lock (flock) on
// ".reporter.lock" in the dump folder and writes its process id there. Every dump a run takes is
// marked as waiting ("<dump>.waiting", holding its command line, written whole under
// "<dump>.waiting.new" first; the crash handler makes it before it starts the reporter), and the mark
// stays until a run has ended with the dump (sent, cancelled, refused): a run that is killed leaves
// its dump waiting, and the next reporter that takes the lock takes it up, and removes the reports
// that killed runs left beside waiting dumps, the marks whose dumps are gone and the half-made marks
// of killed writers (finishing those whose dumps are there without a mark, so that no dump is left
// untold). A later reporter marks its dump before it tries
// the lock, and ends when the lock is taken. The one that
// runs hands its turn on when it is done: it becomes the reporter for the oldest other waiting dump
// (the same program, started anew in the same process, keeps the lock through its descriptor). With
// none left it lets the lock go and looks once more, so that a dump marked meanwhile is never left
// behind.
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
        TakenUp,     // another run ended with the dump meanwhile: the dump and its mark are gone
    };
    // Takes the turn for inArguments' dump unless this run has it: marks the dump as waiting first
    // (when inWait, unless the crash handler marked it), then tries the lock; the mark stays for the run. A
    // lock that cannot be made at all (the folder cannot be written) gives Taken: the run goes on alone, as
    // without the lock. A run that takes the lock removes the reports of killed runs beside the waiting
    // dumps. A dump gone since the run began gives TakenUp when the mark the run saw went with it (runs of
    // the reporter alone take marks away), else Taken: the run tells that its dump is gone.
    Turn Take(const CrashReporterArguments& inArguments, bool inWait);
    // The running reporter, for the outcome: "process 4711", or empty when it is not known.
    const QString& Holder() const { return mHolder; }
    // After CannotWait: why the mark could not be written.
    const QString& MarkError() const { return mMarkError; }

    // The run keeps its dump waiting for a later reporter: makes its mark when it has none (the crash
    // handler could not make it on a full disk; space may have come back). Empty when the dump waits (or
    // is gone), else why its mark could not be made.
    QString KeepWaiting(const CrashReporterArguments& inArguments) const;

    // The run ended with its dump (sent, cancelled, refused, deleted, failed): the dump waits no
    // more. False when its mark could not be removed.
    bool Finish(const CrashReporterArguments& inArguments);
    // The dumps that wait besides inArguments' own.
    int OthersWaiting(const CrashReporterArguments& inArguments) const;

    // After the run: when this run holds the lock and a dump other than inArguments' waits, the
    // program is started anew in this process for the oldest one (argv0 as its program name), keeping
    // the lock, once inMayStart, asked right before, agrees; otherwise the lock goes. Returns only when
    // the next run did not start.
    void HandOn(const char* inArgv0, const CrashReporterArguments& inArguments,
                const std::function<bool()>& inMayStart);

private:
    enum class LockTry { Taken, Busy, Unavailable };
    // Busy names the holder.
    LockTry TryLock();
    void Unlock();

    QString mFolder;
    int mLock = -1;
    QString mHolder;
    QString mMarkError;
    bool mSawMark = false;      // the dump had its mark, at the run's start or from Take
    QSet<QString> mPassedOver;  // marks that could be neither read nor removed
};
