#pragma once

#include <QByteArray>
#include <QString>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <cerrno>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Velmora {

// One item of a folder as the file system names it. Linux allows any bytes in a name; a name that is
// no UTF-8 text has no QString that names it (Qt would read its bytes as U+FFFD), so such an entry
// keeps only its bytes: walks measure it by them, and walks that must give its path fail naming it.
struct FolderEntry {
    QByteArray bytes;  // the path as the file system names it
    bool present = false;
    int examineError = 0;     // why the item could not be examined (errno); 0 when it could
    struct stat own = {};     // the item itself (a link as a link)
    struct stat target = {};  // what it leads to (links followed); all zero when it leads nowhere
    bool leadsSomewhere = false;
    qint64 forkSize = 0;  // a file's resource fork, in a walk that measures sizes

    static FolderEntry of(const QByteArray& inBytes);
    // The entry inName of the open folder inFolder, whose path is inPrefix (ending in "/") and the name.
    // inListedKind is the kind the folder's listing gave (a DT_ value): an entry that it tells is no
    // link is not examined, and of its status only the kind (st_mode's file type) is known then;
    // DT_UNKNOWN examines every entry.
    static FolderEntry in(int inFolder, const QByteArray& inPrefix, const std::string& inName,
                          unsigned char inListedKind = DT_UNKNOWN);

    // The path as text; empty when a name on the way is no UTF-8 text.
    QString path() const;
    bool hasTextPath() const;
    // Not there (any more); an item that is there but cannot be examined is not gone.
    bool isGone() const { return !present && (examineError == ENOENT || examineError == ENOTDIR); }
    bool isLink() const { return present && S_ISLNK(own.st_mode); }
    // A regular file, or a link to one (as QFileInfo::isFile).
    bool isFile() const { return leadsSomewhere && S_ISREG(target.st_mode); }
    // A folder, or a link to one (as QFileInfo::isDir).
    bool isDir() const { return leadsSomewhere && S_ISDIR(target.st_mode); }
    // A folder that is no link.
    bool isRealFolder() const { return present && S_ISDIR(own.st_mode); }
    // A pipe, socket or device, or a link to one: reading one could wait for ever.
    bool isSpecial() const;
    QByteArray name() const;
    // The path for a message: the bytes that are no UTF-8 text as \xNN.
    QString shownPath() const;
    // Why a walk that must give the entry's path cannot: its name is no text.
    QString notTextMessage() const;
};

// A breadth-first walk over folder listings (unsorted, as the folders list their entries). The caller
// takes entries one by one and decides which to enter; entering lists the entry's names and appends them
// to the queue, and each entry is examined when it is taken (from its open folder), so that a walk over
// many entries holds little more than their names. A folder on the way to the entry (the walk's own, and
// every folder above the start, up to "/"), reached again through a symbolic link, is not entered: link
// cycles end, and no walk climbs out of its start; without such links every entered folder is listed. A
// folder that is there but cannot be listed, or holds an entry that cannot be examined (a folder without
// search permission, a path too long for the system), ends the walk with a failure that names it: it is
// never taken for an empty one.
class FolderWalk {
public:
    enum class Start { kWithPath, kBelowPath };
    // Visible: folders and files that are not hidden. Complete: every entry, hidden ones, pipes,
    // sockets, devices and dangling links included (QDir's Hidden and System). UserItems: as complete,
    // but without the project's own hidden items (PMacHiddenParts), which are not the user's.
    enum class Listing { kVisible, kComplete, kUserItems };
    // What each entry must tell: its kind only (the folders' listings tell it for all but links, so
    // only links and entries of file systems that do not tell are examined), its whole status, or that
    // and, of a file, its resource fork's size.
    enum class Detail { kKind, kStatus, kSizes };

    struct Identity {
        dev_t device;
        ino_t inode;
        bool operator==(const Identity& inOther) const
        {
            return device == inOther.device && inode == inOther.inode;
        }
    };

    FolderWalk(const QString& inPath, Listing inListing, Start inStart, Detail inDetail = Detail::kStatus);
    ~FolderWalk();
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    bool next(FolderEntry& outEntry);
    // False when the entry leads to a folder on the way to it: it is not entered then.
    bool enter(const FolderEntry& inEntry);
    // Why the walk ended early ("Can't list folder: <path> (<reason>)", "Can't examine <path>
    // (<reason>)"), empty while it did not.
    const QString& failure() const { return mFailure; }

    // The identity of what the path leads to, links followed; false when it cannot be reached.
    static bool identify(const QByteArray& inPath, Identity& outIdentity);
    static bool identify(const QString& inPath, Identity& outIdentity);
    // The entries of one folder in the order it lists them; false with a failure text when the folder
    // is there but cannot be listed, or an entry cannot be examined (a missing folder lists nothing).
    static bool list(const QByteArray& inFolder, Listing inListing, std::vector<FolderEntry>& outEntries,
                     QString& outFailure);

    // An entry's name and its kind as the folder lists it (a DT_ value, DT_UNKNOWN where the file system
    // does not tell).
    struct Name {
        std::string name;
        unsigned char type;
    };
    // The names in one folder, "." and ".." left out, in the order it lists them; fails as list() does,
    // without examining each entry: a folder that cannot be listed, one whose entries cannot be examined
    // (no search permission: the first entry is named) and an entry whose path is too long for the
    // system.
    static bool listNames(const QByteArray& inFolder, std::vector<Name>& outNames, QString& outFailure);

private:
    // The folders entered on the way down to an entry, innermost first.
    struct Chain {
        Identity folder;
        std::shared_ptr<const Chain> outer;
    };
    // A folder listed when it was entered, whose entries are given one by one.
    struct Listed {
        QByteArray prefix;  // the folder's path and "/"
        std::vector<Name> names;
        size_t next;
        std::shared_ptr<const Chain> above;
    };

    class ForkSizes;

    static bool isOnChain(const Identity& inIdentity, const Chain* inChain);
    // The folders above the path's real place, up to "/".
    static std::shared_ptr<const Chain> foldersAbove(const QByteArray& inPath);
    void listInto(const QByteArray& inFolder, const std::shared_ptr<const Chain>& inAbove);
    void fail(const QString& inFailure);
    // Done with the folder at the front of the queue.
    void popFront();

    Listing mListing;
    Detail mDetail;
    // The path itself, while a walk that starts with it has not given it.
    std::unique_ptr<FolderEntry> mStart;
    std::deque<Listed> mQueue;
    // The folder at the front of the queue, open while its entries are given (-1 before).
    int mFrontFolder = -1;
    // The resource forks of its files, asked beside the walk in a large folder of a walk that measures.
    std::unique_ptr<ForkSizes> mFrontForks;
    // How many names the walk listed.
    size_t mListed = 0;
    std::shared_ptr<const Chain> mCurrent;
    QString mFailure;
};

}  // namespace Velmora
