#include "helper/jobs/UnnamedFiles.h"

#include "base/ThreadSignalStack.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>

namespace UnnamedFiles {

namespace {

// An unnamed file is opened for writing when it is made (O_TMPFILE takes no other mode) and held until
// that open is closed; others may read it meanwhile.
constexpr uint32_t kEvents = IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_ONLYDIR;

bool IsDigits(const char* text)
{
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text) {
        if (!std::isdigit(static_cast<unsigned char>(*text)))
            return false;
    }
    return true;
}

// The kernel names an unnamed file to its folder's watchers "#<inode>".
bool IsUnnamedFileName(const char* name)
{
    return name[0] == '#' && IsDigits(name + 1);
}

// The look through /proc, for a folder that no watch tells.

using Folder = std::unique_ptr<DIR, int (*)(DIR*)>;

// The kernel names an unnamed file in a descriptor's link "<its folder>/#<inode> (deleted)".
bool NamesUnnamedFileIn(const std::string& link, const std::string& folderPrefix)
{
    static const std::string kDeleted = " (deleted)";
    if (link.size() <= folderPrefix.size() + kDeleted.size()
        || link.compare(0, folderPrefix.size(), folderPrefix) != 0
        || link.compare(link.size() - kDeleted.size(), kDeleted.size(), kDeleted) != 0)
        return false;
    return IsDigits(
        link.substr(folderPrefix.size(), link.size() - folderPrefix.size() - kDeleted.size()).c_str());
}

// The number that follows the key at the start of a line of a file of /proc ("flags:" of a descriptor's
// fdinfo, in octal; "Uid:" of a process's status), read in that base; none when the file has no such
// line (the process ended, or closed the descriptor).
std::optional<unsigned long> NumberAfter(const std::string& file, const std::string& key,
                                         std::ios_base& (*base)(std::ios_base&))
{
    std::ifstream theFile(file);
    std::string theKey;
    while (theFile >> theKey) {
        if (theKey == key) {
            unsigned long theNumber = 0;
            theFile >> base >> theNumber;
            return theFile ? std::optional<unsigned long>(theNumber) : std::nullopt;
        }
        theFile.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return std::nullopt;
}

// Whether the process's descriptor was opened for writing, as its fdinfo says.
bool IsOpenForWriting(const std::string& process, const std::string& descriptor)
{
    const std::optional<unsigned long> theFlags =
        NumberAfter("/proc/" + process + "/fdinfo/" + descriptor, "flags:", std::oct);
    return theFlags && (*theFlags & O_ACCMODE) != O_RDONLY;
}

// A process that ended meanwhile, or a descriptor that it closed, is gone; one whose descriptors this
// user may not see (not dumpable) refuses.
bool IsRefused(int error)
{
    return error == EACCES || error == EPERM;
}

Held ProcessHoldsOne(const std::string& process, const std::string& folderPrefix, dev_t device)
{
    const Folder theDescriptors(::opendir(("/proc/" + process + "/fd").c_str()), &::closedir);
    if (!theDescriptors)
        return IsRefused(errno) ? Held::kUnknown : Held::kNone;
    Held theHeld = Held::kNone;
    while (const dirent* theItem = ::readdir(theDescriptors.get())) {
        if (!IsDigits(theItem->d_name))
            continue;
        char theLink[PATH_MAX];
        const ssize_t theLength =
            ::readlinkat(::dirfd(theDescriptors.get()), theItem->d_name, theLink, sizeof theLink);
        if (theLength < 0 && IsRefused(errno))
            theHeld = Held::kUnknown;
        if (theLength <= 0 || !NamesUnnamedFileIn(std::string(theLink, std::size_t(theLength)), folderPrefix))
            continue;
        struct stat theFile {};
        if (::fstatat(::dirfd(theDescriptors.get()), theItem->d_name, &theFile, 0) == 0
            && S_ISREG(theFile.st_mode) && theFile.st_nlink == 0 && theFile.st_dev == device
            && IsOpenForWriting(process, theItem->d_name))
            return Held::kSome;
    }
    return theHeld;
}

// Whether the process is one of this user's. The kernel gives the folder of a process that is not
// dumpable (one that made itself so, as key agents do, or changed its credentials) to root: the
// process's real user tells then.
bool IsThisUsers(int processes, const char* process)
{
    struct stat theOwner {};
    if (::fstatat(processes, process, &theOwner, 0) != 0)
        return false;
    return theOwner.st_uid == ::geteuid()
           || (theOwner.st_uid == 0
               && NumberAfter("/proc/" + std::string(process) + "/status", "Uid:", std::dec) == ::geteuid());
}

// Whether another process of this user holds an unnamed file in the folder open for writing; not
// known when none that the look sees does and it cannot see into some of them.
Held AnyHeldByProcesses(const QByteArray& folder)
{
    // The kernel names the folder by its real path.
    char theReal[PATH_MAX];
    struct stat theFolder {};
    if (!::realpath(folder.constData(), theReal) || ::stat(theReal, &theFolder) != 0)
        return Held::kNone;
    const std::string thePrefix = std::string(theReal) == "/" ? "/#" : std::string(theReal) + "/#";
    const Folder theProcesses(::opendir("/proc"), &::closedir);
    if (!theProcesses)
        return Held::kUnknown;
    const std::string theSelf = std::to_string(::getpid());
    Held theHeld = Held::kNone;
    while (const dirent* theItem = ::readdir(theProcesses.get())) {
        if (!IsDigits(theItem->d_name) || theItem->d_name == theSelf
            || !IsThisUsers(::dirfd(theProcesses.get()), theItem->d_name))
            continue;
        const Held theProcess = ProcessHoldsOne(theItem->d_name, thePrefix, theFolder.st_dev);
        if (theProcess == Held::kSome)
            return Held::kSome;
        if (theProcess == Held::kUnknown)
            theHeld = Held::kUnknown;
    }
    return theHeld;
}

// What the watches of one folder heard.
struct WatchedFolder {
    dev_t device = 0;
    ino_t inode = 0;
    int watches = 0;
    // The kernel ended the watch itself (the folder went).
    bool ended = false;
    // Events were lost, or the folder could not be watched: what is held there is not known.
    bool unknown = false;
    std::set<std::string> held;
};

// The process's inotify instance, the thread that reads its events as they come, and what its watches
// heard. Events are read all the time, so that those of one busy folder do not fill the kernel's queue
// (fs.inotify.max_queued_events) while nobody asks; one that overflows all the same leaves every folder
// watched then not known until its watches end.
class Watcher {
public:
    static Watcher& Instance()
    {
        // Never destroyed: a watch may end after the statics have gone, and the reading thread runs on.
        static Watcher& theWatcher = *new Watcher;
        return theWatcher;
    }

    // A watch of the folder: its inotify watch descriptor, or for a folder that cannot be watched, a
    // number below -1 of its own, with outFailure saying why; -1 for a folder that cannot be examined.
    int Add(const QByteArray& folder, QString& outFailure)
    {
        struct stat theFolder {};
        if (::stat(folder.constData(), &theFolder) != 0)
            return Failed(outFailure);
        std::lock_guard<std::mutex> theLock(mMutex);
        if (mInotify < 0)
            Start();
        const int theWatch = mInotify < 0 ? -1 : ::inotify_add_watch(mInotify, folder.constData(), kEvents);
        if (theWatch < 0) {
            Failed(outFailure);
            mFolders[--mLastUnwatched] =
                WatchedFolder{theFolder.st_dev, theFolder.st_ino, 1, false, true, {}};
            return mLastUnwatched;
        }
        WatchedFolder& theWatched = mFolders[theWatch];
        if (theWatched.watches == 0 || theWatched.ended)
            theWatched = WatchedFolder{theFolder.st_dev, theFolder.st_ino, 0, false, false, {}};
        ++theWatched.watches;
        return theWatch;
    }

    void Remove(int watch)
    {
        std::lock_guard<std::mutex> theLock(mMutex);
        const auto theFound = mFolders.find(watch);
        if (theFound == mFolders.end() || --theFound->second.watches > 0)
            return;
        if (watch >= 0 && !theFound->second.ended)
            ::inotify_rm_watch(mInotify, watch);
        mFolders.erase(theFound);
    }

    Held AnyHeld(const QByteArray& folder)
    {
        struct stat theFolder {};
        if (::stat(folder.constData(), &theFolder) != 0)
            return Held::kNone;
        bool theUnknown = false;
        {
            std::lock_guard<std::mutex> theLock(mMutex);
            // What came up to now.
            ReadEvents();
            for (const auto& [theWatch, theWatched] : mFolders) {
                if (theWatched.device != theFolder.st_dev || theWatched.inode != theFolder.st_ino
                    || theWatched.ended)
                    continue;
                theUnknown = theUnknown || theWatched.unknown;
                for (const std::string& theName : theWatched.held) {
                    // A file that the user named so is judged as the folder's other files are.
                    struct stat theNamed {};
                    if (::lstat((folder + '/' + theName.c_str()).constData(), &theNamed) != 0
                        && errno == ENOENT)
                        return Held::kSome;
                }
            }
        }
        return theUnknown ? AnyHeldByProcesses(folder) : Held::kNone;
    }

private:
    int Failed(QString& outFailure)
    {
        outFailure = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }

    // Under mMutex. Without an instance (the kernel's limit of them) or a reading thread, watches fail or
    // their events wait until asked for.
    void Start()
    {
        mInotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (mInotify < 0)
            return;
        try {
            std::thread([this] { ReadAsTheyCome(); }).detach();
        } catch (const std::system_error&) {
        }
    }

    void ReadAsTheyCome()
    {
        const travok::ThreadSignalStack theSignalStack;
        for (;;) {
            pollfd theQueue{mInotify, POLLIN, 0};
            if (::poll(&theQueue, 1, -1) > 0) {
                std::lock_guard<std::mutex> theLock(mMutex);
                ReadEvents();
            }
        }
    }

    // Under mMutex.
    void ReadEvents()
    {
        if (mInotify < 0)
            return;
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
        if (event.mask & IN_Q_OVERFLOW) {
            for (auto& [theWatch, theWatched] : mFolders) {
                theWatched.unknown = true;
                theWatched.held.clear();
            }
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
        if (theWatched.unknown || event.len == 0 || (event.mask & IN_ISDIR) || !IsUnnamedFileName(event.name))
            return;
        if (event.mask & IN_CLOSE_WRITE)
            theWatched.held.erase(event.name);
        else if (event.mask & (IN_OPEN | IN_MODIFY))
            theWatched.held.insert(event.name);
    }

    std::mutex mMutex;
    int mInotify = -1;
    // By watch descriptor; the folders that could not be watched below -1.
    std::map<int, WatchedFolder> mFolders;
    int mLastUnwatched = -1;
};

}  // namespace

Watch::Watch(const QString& folder) : mWatch(Watcher::Instance().Add(QFile::encodeName(folder), mFailure)) {}

Watch::~Watch()
{
    if (mWatch != -1)
        Watcher::Instance().Remove(mWatch);
}

Held AnyHeld(const QByteArray& folder)
{
    return Watcher::Instance().AnyHeld(folder);
}

}  // namespace UnnamedFiles
