#pragma once

#include <QString>
#include <QStringList>

// Whether an application is still saving a file. A file that no process holds open for writing is
// whole. One that a process holds open for writing may be in the middle of a save (an editor that
// truncates it and writes it in pieces), or merely open in an application that keeps its documents
// open for writing while it shows them (LibreOffice): it counts as being saved while it changes.
namespace SaveInProgress {

// What the kernel tells of a file's writers.
enum class Writers {
    kNone,     // no process holds it open for writing
    kSome,     // a process holds it open for writing
    kUnknown,  // it cannot tell: a file of another owner, a file system without leases, no file
};

// Asked with a read lease, which the kernel grants exactly while no descriptor has the file open for
// writing (the helper holds none of the files it sends); the lease is given back at once.
Writers WritersOf(const QString& file);

// The first of the files that is still being saved: one that a process may hold open for writing
// (held, or where that cannot be told) and that changed (its size, modification time or the file
// itself) within the last second, which takes at most a second to see. Empty when none is. A file that
// cannot be examined is left to the upload to report.
QString FirstStillBeingSaved(const QStringList& files);

}  // namespace SaveInProgress
