#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <sys/types.h>
#include <deque>
#include <memory>

namespace Velmora {

// A breadth-first walk over folder listings (unsorted, as QDir lists them). The caller takes entries
// one by one and decides which to enter; entering appends the entry's own listing to the queue.
// A folder that is already being walked above the entry (reached again through a symbolic link) is
// not entered again, so link cycles end; without cycles every entered folder is listed.
class FolderWalk {
public:
    enum class Start { kWithPath, kBelowPath };

    struct Identity {
        dev_t device;
        ino_t inode;
        bool operator==(const Identity& inOther) const
        {
            return device == inOther.device && inode == inOther.inode;
        }
    };

    FolderWalk(const QString& inPath, QDir::Filters inFilters, Start inStart);

    bool next(QFileInfo& outEntry);
    void enter(const QFileInfo& inEntry);

    // The identity of what the path leads to, links followed; false when it cannot be reached.
    static bool identify(const QString& inPath, Identity& outIdentity);

private:
    // The folders entered on the way down to an entry, innermost first.
    struct Chain {
        Identity folder;
        std::shared_ptr<const Chain> outer;
    };
    struct Item {
        QFileInfo entry;
        std::shared_ptr<const Chain> above;
    };

    static bool isOnChain(const Identity& inIdentity, const Chain* inChain);
    void list(const QString& inFolder, const std::shared_ptr<const Chain>& inAbove);

    QDir::Filters mFilters;
    std::deque<Item> mQueue;
    std::shared_ptr<const Chain> mCurrent;
};

}  // namespace Velmora
