#include "helper/jobs/UnnamedFiles.h"

#include <QFile>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace UnnamedFiles {

namespace {

// An unnamed file is opened for writing when it is made (O_TMPFILE takes no other mode) and held until
// that open is closed; others may read it meanwhile.
constexpr uint32_t kEvents = IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_ONLYDIR;

// The kernel names an unnamed file to its folder's watchers "#<inode>".
bool IsUnnamedFileName(const char* name)
{
    if (name[0] != '#' || name[1] == '\0')
        return false;
    for (const char* theCharacter = name + 1; *theCharacter != '\0'; ++theCharacter) {
        if (!std::isdigit(static_cast<unsigned char>(*theCharacter)))
            return false;
    }
    return true;
}

// What the watches of one folder heard.
struct WatchedFolder {
    dev_t device = 0;
    ino_t inode = 0;
    int watches = 0;
    // The kernel ended the watch itself (the folder went).
    bool ended = false;
    std::set<std::string> held;
};

// The process's inotify instance and what its watches heard; the events are read when asked.
class Watcher {
public:
    static Watcher& Instance()
    {
        // Never destroyed: a watch may end after the statics have gone.
        static Watcher& theWatcher = *new Watcher;
        return theWatcher;
    }

    int Add(const QByteArray& folder, QString& outFailure)
    {
        std::lock_guard<std::mutex> theLock(mMutex);
        if (mInotify < 0)
            mInotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (mInotify < 0)
            return Failed(outFailure);
        ReadEvents();
        struct stat theFolder {};
        if (::stat(folder.constData(), &theFolder) != 0)
            return Failed(outFailure);
        const int theWatch = ::inotify_add_watch(mInotify, folder.constData(), kEvents);
        if (theWatch < 0)
            return Failed(outFailure);
        WatchedFolder& theWatched = mFolders[theWatch];
        if (theWatched.watches == 0 || theWatched.ended)
            theWatched = WatchedFolder{theFolder.st_dev, theFolder.st_ino, 0, false, {}};
        ++theWatched.watches;
        return theWatch;
    }

    void Remove(int watch)
    {
        std::lock_guard<std::mutex> theLock(mMutex);
        const auto theFound = mFolders.find(watch);
        if (theFound == mFolders.end() || --theFound->second.watches > 0)
            return;
        if (!theFound->second.ended)
            ::inotify_rm_watch(mInotify, watch);
        mFolders.erase(theFound);
    }

    bool AnyHeld(const QByteArray& folder)
    {
        struct stat theFolder {};
        if (::stat(folder.constData(), &theFolder) != 0)
            return false;
        std::lock_guard<std::mutex> theLock(mMutex);
        if (mInotify < 0)
            return false;
        ReadEvents();
        for (const auto& [theWatch, theWatched] : mFolders) {
            if (theWatched.device != theFolder.st_dev || theWatched.inode != theFolder.st_ino)
                continue;
            for (const std::string& theName : theWatched.held) {
                // A file that the user named so is judged as the folder's other files are.
                struct stat theNamed {};
                if (::lstat((folder + '/' + theName.c_str()).constData(), &theNamed) != 0 && errno == ENOENT)
                    return true;
            }
        }
        return false;
    }

private:
    int Failed(QString& outFailure)
    {
        outFailure = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }

    // Under mMutex.
    void ReadEvents()
    {
        alignas(inotify_event) char theBuffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t theRead = ::read(mInotify, theBuffer, sizeof theBuffer);
            if (theRead <= 0)
                return;
            for (ssize_t theOffset = 0; theOffset < theRead;) {
                const auto* theEvent = reinterpret_cast<const inotify_event*>(theBuffer + theOffset);
                Take(*theEvent);
                theOffset += ssize_t(sizeof(inotify_event) + theEvent->len);
            }
        }
    }

    void Take(const inotify_event& event)
    {
        // Events were lost: what is held is not known any more.
        if (event.mask & IN_Q_OVERFLOW) {
            for (auto& [theWatch, theWatched] : mFolders)
                theWatched.held.clear();
            return;
        }
        const auto theFound = mFolders.find(event.wd);
        if (theFound == mFolders.end())
            return;
        WatchedFolder& theWatched = theFound->second;
        if (event.mask & IN_IGNORED) {
            theWatched.ended = true;
            theWatched.held.clear();
            return;
        }
        if (event.len == 0 || (event.mask & IN_ISDIR) || !IsUnnamedFileName(event.name))
            return;
        if (event.mask & IN_CLOSE_WRITE)
            theWatched.held.erase(event.name);
        else if (event.mask & (IN_OPEN | IN_MODIFY))
            theWatched.held.insert(event.name);
    }

    std::mutex mMutex;
    int mInotify = -1;
    std::map<int, WatchedFolder> mFolders;
};

}  // namespace

Watch::Watch(const QString& folder) : mWatch(Watcher::Instance().Add(QFile::encodeName(folder), mFailure)) {}

Watch::~Watch()
{
    if (mWatch >= 0)
        Watcher::Instance().Remove(mWatch);
}

bool AnyHeld(const QByteArray& folder)
{
    return Watcher::Instance().AnyHeld(folder);
}

}  // namespace UnnamedFiles
