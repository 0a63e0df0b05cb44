#pragma once

#include <QByteArray>
#include <QString>

// Unnamed files in a folder: what open(O_TMPFILE) makes there, a file without a name until its writer
// links it into the folder (Qt's QSaveFile writes a save so and links it over the document once it is
// whole). No listing of the folder shows one. A watch of the folder (inotify) hears of each as the kernel
// names it to the folder's watchers, "#<inode>", when it is opened, written and closed: what it costs
// grows with what happens in the folder, never with the processes of the desktop. A folder whose watch
// could not be made, or whose events were lost (the kernel's queue overflowed), is not known that way:
// for it the descriptors of this user's other processes are looked through in /proc, for as long as
// its watches last. That look cannot see into a process that is not dumpable (a key agent, a program
// that changed its credentials or whose binary this user may not read): where one of this user's
// processes hides its descriptors so, what is held in the folder is not known.
namespace UnnamedFiles {

// Watches the folder from now on, for as long as it lives. One inotify instance serves every watch of
// the process, and a thread of its own reads its events as they come; the watches of one folder share
// its state.
class Watch {
public:
    explicit Watch(const QString& folder);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // Why the folder is not watched (the kernel's limits, a folder gone), empty when it is.
    const QString& Failure() const { return mFailure; }

private:
    // Before the watch, which the constructor makes saying why it failed.
    QString mFailure;
    int mWatch = -1;
};

enum class Held {
    kNone,
    kSome,
    // None that the look through /proc sees, but some of this user's processes it cannot see into.
    kUnknown,
};

// Whether a process holds open an unnamed file that it made in the folder, or opened there, since a
// watch of the folder began (for a folder that is not known so, whether another process of this user
// holds one open for writing there); none when no watch of the folder was asked for.
Held AnyHeld(const QByteArray& folder);

}  // namespace UnnamedFiles
