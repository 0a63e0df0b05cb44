#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

// Unnamed files in a folder: what open(O_TMPFILE) makes there, a file without a name until its writer
// links it into the folder (Qt's QSaveFile writes a save so and links it over the document once it is
// whole). No listing of the folder shows one. A watch of the folder (inotify) hears of each as the kernel
// names it to the folder's watchers, "#<inode>", when it is opened, written and closed: what it costs
// grows with what happens in the folder, never with the processes of the desktop. Where the watch could
// not hear everything (it could not be made yet, its events were lost when the kernel's queue
// overflowed, the folder was replaced by another at its path), the descriptors of this user's other
// processes are looked through in /proc once, as the watch is made again; for as long as it cannot be
// made (also for a folder put at the path), at every question. The look finds the unnamed files made in
// any folder that the path was seen to name, by device and inode, whatever path their links show. That look
// cannot see into a process that is not dumpable (a key agent, a program that changed its credentials or
// whose binary this user may not read): where one of this user's processes hides its descriptors so, what is
// held in the folder is not known.
namespace UnnamedFiles {

// Watches the folder at its path from now on, for as long as it lives: a folder put in its place (a
// copy restored over it) is watched as it is asked about, and the unnamed files heard of in the folder
// before count on, since their writers link them in at the path. One inotify instance serves the watches
// of the process, a second one those whose folders flood it with events, so that the queue of the others
// keeps what they hear; a thread of its own reads their events as they come.
class Watch {
public:
    explicit Watch(const QString& folder);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // Why the folder is not watched (the user's inotify instances or watches used up, a folder gone, a
    // folder put at its path that this user may not read), when no watch before failed for that reason
    // since one was last made, and that was not asked for yet: a cause is said once. Empty when it is
    // watched. The watch is tried again at every question about any folder.
    QString NewFailure();

private:
    int mWatch = -1;
};

enum class Held {
    kNone,
    kSome,
    // None that the look through /proc sees, but some of this user's processes it cannot see into.
    kUnknown,
};

// Whether a process holds open an unnamed file that it made in the folder (or in a folder that had its
// path before, also through another path to it: a bind mount), or opened there, since a watch of the folder
// began, and opened or wrote it within the rest (an unnamed file left alone for longer is no save in
// progress, and one that its writer linked into the folder is a named file); none when no watch of the folder
// was asked for. Not known when the watch could not hear everything and the look through /proc could not see
// into every process of this user, until the rest has passed since that look.
Held AnyHeld(const QByteArray& folder, std::chrono::steady_clock::duration rest);

}  // namespace UnnamedFiles
