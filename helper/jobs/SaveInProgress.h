#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

// Whether an application is still saving a file. A file that no process holds open for writing is
// whole. One that a process holds open for writing may be in the middle of a save (an editor that
// truncates it and writes it in pieces, with pauses between them), or merely open in an application
// that keeps its documents open for writing while it shows them (LibreOffice): it counts as being
// saved until it has rested for a few seconds. Many applications save through a temporary file in the
// document's folder that they rename or link over the document at the end (LibreOffice's
// "lu<...>.tmp", GIO's ".goutputstream-XXXXXX", Qt's unnamed file): while one is written, the
// document still holds the save before. Such files are looked for only in a job's folder, which the
// helper made for the job's file: a user's folders hold what other programs write, which is no save of
// the file that the user picked.
namespace SaveInProgress {

// What the kernel tells of a file's writers.
enum class Writers {
    kNone,     // no process holds it open for writing
    kSome,     // a process holds it open for writing
    kUnknown,  // it cannot tell: a file of another owner, a file system without leases, no file
    kUnseen,   // a file on a share (base/SharedFileSystems.h) that no process here holds open for
               // writing: a writer through another mount of the share, or on another machine, is unseen
};

// Asked with a read lease, which the kernel grants exactly while no descriptor has the file open for
// writing (the helper holds none of the files it sends); the lease is given back at once. On a share (a
// network file system, a FUSE one not on a local disk) the kernel knows only the descriptors of this
// mount: another mount of the share (another machine's, or a second mount here) writes unseen, so a
// lease tells nothing there but a writer here.
Writers WritersOf(const QString& file);

// A save still being written: the file it saves, and the file beside it that the save is written
// into (as shown: odd bytes of its name as \xNN, "an unnamed file" for one without a name); empty
// when the save is written into the file itself.
struct Save {
    QString file;
    QString beside;

    bool IsNone() const { return file.isEmpty(); }
    // " (<beside> beside it is being written)" for a save written beside, else empty: what a text that
    // says that the file is still being saved adds.
    QString BesideText() const;
};

// The first of the files that is still being saved, judged by what each file itself tells: none when
// none is. A file is still being saved when it changed (its size, modification time or the file itself)
// before it had rested: a file that a process holds open for writing, or a file on a share, rests once
// it has not changed for 3 seconds, one whose writers cannot be told otherwise once it has not changed
// for a second; a file that nobody holds open for writing rests. A temporary save file among the files
// that a process holds open for writing (ProgramsOwnFiles::IsSaveTemporaryFile: names that only such
// files have) is itself a save in progress; Qt's "<document>.XXXXXX" is judged as the other files are,
// since many a file at rest is named so ("server.log.backup"). What other programs do beside the files
// is none of theirs. Waits at most 3 seconds; a file that cannot be examined is left to the upload to
// report.
Save FirstInProgress(const QStringList& files);

// The same for a job's file, and then a save written beside it in the job's folder, which the helper
// made for the file alone: another file there held open for writing that changed within the last
// minute (not a document that LibreOffice shows, whose lock lies beside it), one that changed within
// the last second and changes again or goes before it has rested for a second, and an unnamed file
// held open there that was opened or written within the last 3 seconds (UnnamedFiles, which a watch of
// the folder tells: one left alone for longer has rested). The programs' own files
// (ProgramsOwnFiles::IsNeverASave) and the files this process holds open are never saves. The folder
// of a file that a process holds open for writing is watched for a second: a file made, renamed or
// removed there meanwhile is a save begun. Waits at most 3 seconds. Where none is found,
// outUnnamedUnknown (when given) tells whether an unnamed file held open in the folder could not be
// ruled out (UnnamedFiles::Held::kUnknown): a save there may be being written.
Save FirstInProgressInJobFolder(const QString& file, bool* outUnnamedUnknown = nullptr);

// Whether the files rest once more, counted from now: each that a process still holds open for writing
// must not change for 3 seconds (a writer that paused in the middle of its save for longer than the
// rest before would write on), and so must one on a share that had not rested for 3 seconds at
// checkedAt (when the check before the upload began); one whose writers cannot be told otherwise, for
// a second; one that nobody holds open for writing rests at once, and so does one on a share that had. False
// when one changed or went meanwhile (the wait ends then). A writer that pauses for longer than both rests
// cannot be told from an application that keeps its document open.
bool RestFromNow(const QStringList& files, std::chrono::system_clock::time_point checkedAt);

// Whether the file rests by its own stamps: it has not changed for 3 seconds, counted from its
// modification time (waiting until then). False when it changed or went meanwhile. Where nothing else
// can tell whether a save of it is being written (a process that hides its descriptors may hold an
// unnamed file beside it), what the file shows decides.
bool HasRested(const QString& file);

}  // namespace SaveInProgress
