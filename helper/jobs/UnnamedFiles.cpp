#include "helper/jobs/UnnamedFiles.h"

#include "base/ThreadSignalStack.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include <utility>
#include <vector>

namespace UnnamedFiles {

namespace {

using Clock = std::chrono::steady_clock;

// An unnamed file is opened for writing when it is made (O_TMPFILE takes no other mode) and held until
// that open is closed; others may read it meanwhile. A name "#<digits>" removed or renamed away was a
// named file's: no unnamed file has a name in the folder.
constexpr uint32_t kEvents = IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR;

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

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why no inotify instance could be made. EMFILE says so of the user's instances (fs.inotify's limit, 128 by
// default, which IDEs, browsers and sync clients use up) as of the process's descriptors: a descriptor
// that can still be opened tells them apart.
QString InstanceFailure(int error)
{
    if (error == EMFILE) {
        const int theProbe = ::open("/", O_PATH | O_CLOEXEC);
        if (theProbe >= 0) {
            ::close(theProbe);
            return QStringLiteral("this user's inotify instances are used up: fs.inotify.max_user_instances");
        }
    }
    return ErrorText(error);
}

QString WatchFailure(int error)
{
    return error == ENOSPC
               ? QStringLiteral("this user's inotify watches are used up: fs.inotify.max_user_watches")
               : ErrorText(error);
}

// The look through /proc, for a folder whose watch could not hear everything.

using Folder = std::unique_ptr<DIR, int (*)(DIR*)>;

// An unnamed file that a process holds open for writing in the folder, and when it last changed.
struct Found {
    std::string name;
    Clock::time_point changed;
};

struct Look {
    std::vector<Found> files;
    // Some of this user's processes could not be looked into.
    bool hidden = false;
};

// The kernel names an unnamed file in a descriptor's link "<its folder>/#<inode> (deleted)", by the path
// through which it was made: its folder's path there, and its name "#<inode>"; empty for another link.
struct UnnamedLink {
    std::string folder;
    std::string name;
};

UnnamedLink UnnamedLinkOf(const std::string& link)
{
    static const std::string kDeleted = " (deleted)";
    const std::size_t theSlash = link.rfind('/');
    if (theSlash == std::string::npos || link.size() <= theSlash + 1 + kDeleted.size()
        || link.compare(link.size() - kDeleted.size(), kDeleted.size(), kDeleted) != 0)
        return UnnamedLink();
    std::string theName = link.substr(theSlash + 1, link.size() - theSlash - 1 - kDeleted.size());
    if (!IsUnnamedFileName(theName.c_str()))
        return UnnamedLink();
    return UnnamedLink{theSlash == 0 ? std::string("/") : link.substr(0, theSlash), std::move(theName)};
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

// The steady clock's time of a modification time; one ahead of the clock (another machine's) is now.
Clock::time_point SteadyTimeOf(const timespec& time)
{
    const auto theAge = std::chrono::system_clock::now().time_since_epoch()
                        - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec));
    return Clock::now()
           - std::chrono::duration_cast<Clock::duration>(std::max(theAge, decltype(theAge)::zero()));
}

// The folders that had the watched path, by device and inode: an unnamed file is made in a folder, and
// its writer links it in at the path, through whatever path it reached the folder by (one renamed aside
// since, a bind mount of it).
using FolderId = std::pair<dev_t, ino_t>;
using FolderIds = std::set<FolderId>;

// The name of the unnamed file that the descriptor's link names when it was made in one of the folders
// (outDevice: the folder's device), else empty: the folder is looked at only for a link of that form.
std::string UnnamedFileIn(const std::string& link, const FolderIds& folders, dev_t& outDevice)
{
    UnnamedLink theLink = UnnamedLinkOf(link);
    struct stat theFolder {};
    if (theLink.name.empty() || ::stat(theLink.folder.c_str(), &theFolder) != 0
        || folders.count({theFolder.st_dev, theFolder.st_ino}) == 0)
        return std::string();
    outDevice = theFolder.st_dev;
    return std::move(theLink.name);
}

void LookInto(const std::string& process, const FolderIds& folders, Look& ioLook)
{
    const Folder theDescriptors(::opendir(("/proc/" + process + "/fd").c_str()), &::closedir);
    if (!theDescriptors) {
        ioLook.hidden = ioLook.hidden || IsRefused(errno);
        return;
    }
    while (const dirent* theItem = ::readdir(theDescriptors.get())) {
        if (!IsDigits(theItem->d_name))
            continue;
        char theLink[PATH_MAX];
        const ssize_t theLength =
            ::readlinkat(::dirfd(theDescriptors.get()), theItem->d_name, theLink, sizeof theLink);
        if (theLength < 0 && IsRefused(errno))
            ioLook.hidden = true;
        if (theLength <= 0)
            continue;
        dev_t theDevice = 0;
        const std::string theName =
            UnnamedFileIn(std::string(theLink, std::size_t(theLength)), folders, theDevice);
        struct stat theFile {};
        if (!theName.empty() && ::fstatat(::dirfd(theDescriptors.get()), theItem->d_name, &theFile, 0) == 0
            && S_ISREG(theFile.st_mode) && theFile.st_nlink == 0 && theFile.st_dev == theDevice
            && IsOpenForWriting(process, theItem->d_name))
            ioLook.files.push_back(Found{theName, SteadyTimeOf(theFile.st_mtim)});
    }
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

// The unnamed files made in the folders that this user's other processes hold open for writing, with
// their own modification times.
Look LookThroughProcesses(const FolderIds& folders)
{
    Look theLook;
    if (folders.empty())
        return theLook;
    const Folder theProcesses(::opendir("/proc"), &::closedir);
    if (!theProcesses) {
        theLook.hidden = true;
        return theLook;
    }
    const std::string theSelf = std::to_string(::getpid());
    while (const dirent* theItem = ::readdir(theProcesses.get())) {
        if (IsDigits(theItem->d_name) && theItem->d_name != theSelf
            && IsThisUsers(::dirfd(theProcesses.get()), theItem->d_name))
            LookInto(theItem->d_name, folders, theLook);
    }
    return theLook;
}

// Whether one of the unnamed files heard of in the folder still has no name there. A file that the user
// named "#<digits>" is judged as the folder's other files are, and one that its writer linked into the
// folder (a document saved through it, which its program keeps open) is that named file.
bool AnyStillUnnamed(const QByteArray& folder, const std::vector<std::string>& names)
{
    std::vector<ino_t> theUnnamed;
    for (const std::string& theName : names) {
        struct stat theNamed {};
        if (::lstat((folder + '/' + theName.c_str()).constData(), &theNamed) != 0 && errno == ENOENT)
            theUnnamed.push_back(ino_t(std::strtoull(theName.c_str() + 1, nullptr, 10)));
    }
    if (theUnnamed.empty())
        return false;
    std::set<ino_t> theLinked;
    if (const Folder theItems{::opendir(folder.constData()), &::closedir}) {
        while (const dirent* theItem = ::readdir(theItems.get()))
            theLinked.insert(theItem->d_ino);
    }
    return std::any_of(theUnnamed.begin(), theUnnamed.end(),
                       [&](ino_t theInode) { return theLinked.count(theInode) == 0; });
}

// One inotify watch: its instance and its descriptor there.
using WatchKey = std::pair<int, int>;
constexpr WatchKey kNoWatch{-1, -1};

// What one Watch heard of the folders at its path.
struct WatchedFolder {
    QByteArray path;
    // The watch of the folder that the path names now, and that folder's device and inode.
    WatchKey current = kNoWatch;
    FolderId folder{};
    // Every folder that the path was seen to name, watched or not: the look through /proc looks for
    // unnamed files made in them.
    FolderIds had;
    // The watches of folders that had the path before: an unnamed file made there is linked in at the
    // path. They last as long as the Watch.
    std::vector<WatchKey> earlier;
    // Its events flooded the instance of the others: it is watched by an instance of its own.
    bool busy = false;
    // Why it could not be watched, when that was not said yet.
    QString unsaid;
    // The unnamed files heard of, each with when it was last opened or written.
    std::map<std::string, Clock::time_point> held;
    // Names "#<digits>" removed from the folder: what is written under one then is the named file that
    // a program holds open, until an unnamed file is opened under it.
    std::set<std::string> removed;
    // Events may have been missed: the next question looks through /proc. Losses are counted, so that
    // one during a look is not taken as looked at.
    bool lost = false;
    unsigned losses = 0;
    // A look could not see into every process: until then, an unnamed file that it missed may still be
    // written.
    Clock::time_point unknownUntil{};
};

// The process's inotify instances, the thread that reads their events as they come, and what the watches
// heard. Events are read all the time, so that those of one busy folder do not fill the kernel's queue
// (fs.inotify.max_queued_events) while nobody asks; the folder whose events overflow it all the same
// goes to an instance of its own, where its floods lose none of the others' events.
class Watcher {
public:
    static Watcher& Instance()
    {
        // Never destroyed: a watch may end after the statics have gone, and the reading thread runs on.
        static Watcher& theWatcher = *new Watcher;
        return theWatcher;
    }

    // A watch of the folder at its path.
    int Add(const QByteArray& folder)
    {
        std::lock_guard<std::mutex> theLock(mMutex);
        ReadQueued();
        RenewUnwatched(-1);
        const int theId = mNextId++;
        mFolders[theId].path = folder;
        // Nothing was opened in a folder that was just made: only one that cannot be watched is lost.
        if (!Renew(theId, false).isEmpty())
            Lose(mFolders[theId]);
        return theId;
    }

    QString NewFailure(int id)
    {
        std::lock_guard<std::mutex> theLock(mMutex);
        const auto theFound = mFolders.find(id);
        return theFound == mFolders.end() ? QString() : std::exchange(theFound->second.unsaid, QString());
    }

    void Remove(int id)
    {
        std::lock_guard<std::mutex> theLock(mMutex);
        const auto theFound = mFolders.find(id);
        if (theFound == mFolders.end())
            return;
        Unlisten(theFound->second.current, id);
        for (const WatchKey& theEarlier : theFound->second.earlier)
            Unlisten(theEarlier, id);
        mFolders.erase(theFound);
    }

    Held AnyHeld(const QByteArray& folder, Clock::duration rest)
    {
        std::unique_lock<std::mutex> theLock(mMutex);
        ReadQueued();
        const int theId = NewestAt(folder);
        RenewUnwatched(theId);
        if (theId < 0)
            return Held::kNone;
        const bool theLost = mFolders[theId].lost;
        const unsigned theLosses = mFolders[theId].losses;
        const FolderIds theHad = mFolders[theId].had;
        // The look takes a while on a busy desktop: events are read meanwhile.
        theLock.unlock();
        const Look theLook = theLost ? LookThroughProcesses(theHad) : Look();
        theLock.lock();
        const auto theFound = mFolders.find(theId);
        if (theFound == mFolders.end())
            return Held::kNone;
        WatchedFolder& theWatched = theFound->second;
        const Clock::time_point theNow = Clock::now();
        if (theLost)
            TakeLook(theWatched, theLook, theLosses, theNow + rest);
        std::vector<std::string> theRecent;
        for (auto theFile = theWatched.held.begin(); theFile != theWatched.held.end();) {
            // An unnamed file left alone for the rest is no save in progress.
            if (theFile->second + rest <= theNow) {
                theFile = theWatched.held.erase(theFile);
            } else {
                theRecent.push_back(theFile->first);
                ++theFile;
            }
        }
        const bool theUnknown = theNow < theWatched.unknownUntil;
        theLock.unlock();
        if (AnyStillUnnamed(folder, theRecent))
            return Held::kSome;
        return theUnknown ? Held::kUnknown : Held::kNone;
    }

private:
    // Under mMutex. The latest watch of the path, -1 when none.
    int NewestAt(const QByteArray& folder) const
    {
        int theNewest = -1;
        for (const auto& [theId, theWatched] : mFolders) {
            if (theWatched.path == folder)
                theNewest = theId;
        }
        return theNewest;
    }

    // Under mMutex. As soon as the system allows, at every question: the folders that could not be
    // watched are watched now, and the one asked about by what its path names now.
    void RenewUnwatched(int asked)
    {
        for (auto& [theId, theWatched] : mFolders) {
            if (theId == asked || theWatched.current == kNoWatch)
                Renew(theId, true);
        }
    }

    // Under mMutex. What the look found is heard of from now on; the watch tells again once a look was
    // made after the last loss.
    static void TakeLook(WatchedFolder& watched, const Look& look, unsigned losses,
                         Clock::time_point unknownUntil)
    {
        for (const Found& theFile : look.files) {
            Clock::time_point& theChanged = watched.held[theFile.name];
            theChanged = std::max(theChanged, theFile.changed);
        }
        if (look.hidden)
            watched.unknownUntil = unknownUntil;
        if (watched.current != kNoWatch && watched.losses == losses)
            watched.lost = false;
    }

    static void Lose(WatchedFolder& watched)
    {
        watched.lost = true;
        ++watched.losses;
    }

    // Under mMutex. Watches what the folder's path names now, on its instance, unless it is watched so:
    // a folder that another took the place of keeps its watch among the earlier ones, and what the new
    // one held before is not known (lost) when asked; so is what a new one that cannot be watched holds,
    // until it can. Why it is not watched, empty when it is; a cause not said since the last watch was
    // made waits to be said (NewFailure).
    QString Renew(int id, bool asked)
    {
        WatchedFolder& theWatched = mFolders[id];
        const QString theFailure = Rewatch(id, theWatched, asked);
        if (!theFailure.isEmpty() && mSaid.insert(theFailure).second)
            theWatched.unsaid = theFailure;
        return theFailure;
    }

    // Under mMutex.
    QString Rewatch(int id, WatchedFolder& watched, bool asked)
    {
        // Watched through the folder it examined: one put at the path in between is found next time.
        const int theOpened = ::open(watched.path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat theStatus {};
        if (theOpened < 0 || ::fstat(theOpened, &theStatus) != 0) {
            const QString theFailure = ErrorText(errno);
            if (theOpened >= 0)
                ::close(theOpened);
            return theFailure;
        }
        const FolderId theFolder{theStatus.st_dev, theStatus.st_ino};
        watched.had.insert(theFolder);
        QString theFailure;
        const int theInstance = InstanceOf(watched, theFailure);
        if (theInstance >= 0 && watched.current.first == theInstance && watched.folder == theFolder) {
            ::close(theOpened);
            return QString();
        }
        const int theWatch =
            theInstance < 0 ? -1
                            : ::inotify_add_watch(
                                theInstance, ("/proc/self/fd/" + std::to_string(theOpened)).c_str(), kEvents);
        const int theError = errno;
        ::close(theOpened);
        if (theWatch < 0) {
            // The watch of the folder before hears only that one.
            if (watched.current != kNoWatch && watched.folder != theFolder) {
                watched.earlier.push_back(watched.current);
                watched.current = kNoWatch;
                Lose(watched);
            }
            return theInstance < 0 ? theFailure : WatchFailure(theError);
        }
        if (watched.current != kNoWatch && watched.folder == theFolder)
            Unlisten(watched.current, id);
        else if (watched.current != kNoWatch)
            watched.earlier.push_back(watched.current);
        const bool theWasWatched = watched.current != kNoWatch || watched.lost;
        watched.current = {theInstance, theWatch};
        watched.folder = theFolder;
        std::vector<int>& theListeners = mListeners[watched.current];
        if (std::find(theListeners.begin(), theListeners.end(), id) == theListeners.end())
            theListeners.push_back(id);
        if (asked && theWasWatched)
            Lose(watched);
        // The limits allow watches again: a later failure is said again.
        mSaid.clear();
        return QString();
    }

    // Under mMutex. The instance that watches the folder, made when there is none yet (the user's
    // instances may have been used up at the last try); -1 with outFailure when none can be made.
    int InstanceOf(const WatchedFolder& watched, QString& outFailure)
    {
        if (mQuiet < 0)
            mQuiet = Open(outFailure);
        if (watched.busy && mBusy < 0 && mQuiet >= 0) {
            QString theIgnored;
            mBusy = Open(theIgnored);
        }
        return watched.busy && mBusy >= 0 ? mBusy : mQuiet;
    }

    // Under mMutex. A new instance whose events the reading thread reads as they come; where no thread or
    // poll can be had, they wait until asked for.
    int Open(QString& outFailure)
    {
        const int theInstance = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (theInstance < 0) {
            outFailure = InstanceFailure(errno);
            return -1;
        }
        if (mPoll < 0) {
            mPoll = ::epoll_create1(EPOLL_CLOEXEC);
            try {
                if (mPoll >= 0)
                    std::thread([this] { ReadAsTheyCome(); }).detach();
            } catch (const std::system_error&) {
            }
        }
        epoll_event theReadable{};
        theReadable.events = EPOLLIN;
        theReadable.data.fd = theInstance;
        if (mPoll >= 0)
            ::epoll_ctl(mPoll, EPOLL_CTL_ADD, theInstance, &theReadable);
        return theInstance;
    }

    // Under mMutex. The watch goes with its last listener.
    void Unlisten(const WatchKey& key, int id)
    {
        const auto theListeners = mListeners.find(key);
        if (theListeners == mListeners.end())
            return;
        std::vector<int>& theIds = theListeners->second;
        theIds.erase(std::remove(theIds.begin(), theIds.end(), id), theIds.end());
        if (!theIds.empty())
            return;
        ::inotify_rm_watch(key.first, key.second);
        mListeners.erase(theListeners);
        mHeardSinceOverflow.erase(key);
    }

    void ReadAsTheyCome()
    {
        const travok::ThreadSignalStack theSignalStack;
        for (;;) {
            epoll_event theReady[2];
            const int theCount = ::epoll_wait(mPoll, theReady, 2, -1);
            for (int i = 0; i < theCount; ++i) {
                // A buffer at a time: a question waits for no more than that.
                std::lock_guard<std::mutex> theLock(mMutex);
                ReadOnce(theReady[i].data.fd);
            }
        }
    }

    // Under mMutex. The events queued up to now, however fast a flood adds to them.
    void ReadQueued()
    {
        for (const int theInstance : {mQuiet, mBusy}) {
            int theQueued = 0;
            if (theInstance < 0 || ::ioctl(theInstance, FIONREAD, &theQueued) != 0)
                continue;
            for (long theRead = 0; theRead < theQueued;) {
                const ssize_t theBytes = ReadOnce(theInstance);
                if (theBytes <= 0)
                    break;
                theRead += theBytes;
            }
        }
    }

    // Under mMutex.
    ssize_t ReadOnce(int instance)
    {
        alignas(inotify_event) char theBuffer[32 * 1024];
        const ssize_t theRead = ::read(instance, theBuffer, sizeof theBuffer);
        for (ssize_t theOffset = 0; theOffset < theRead;) {
            const auto* theEvent = reinterpret_cast<const inotify_event*>(theBuffer + theOffset);
            Take(instance, *theEvent);
            theOffset += ssize_t(sizeof(inotify_event) + theEvent->len);
        }
        return theRead;
    }

    void Take(int instance, const inotify_event& event)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            Overflowed(instance);
            return;
        }
        const WatchKey theKey{instance, event.wd};
        const auto theListeners = mListeners.find(theKey);
        if (theListeners == mListeners.end())
            return;
        if (instance == mQuiet)
            ++mHeardSinceOverflow[theKey];
        if (event.mask & IN_IGNORED) {
            Ended(theKey);
            return;
        }
        if (event.len == 0 || (event.mask & IN_ISDIR) || !IsUnnamedFileName(event.name))
            return;
        for (const int theId : theListeners->second) {
            WatchedFolder& theWatched = mFolders[theId];
            if (event.mask & (IN_DELETE | IN_MOVED_FROM))
                theWatched.removed.insert(event.name);
            else if (event.mask & IN_OPEN)
                theWatched.removed.erase(event.name);
            if (event.mask & (IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM))
                theWatched.held.erase(event.name);
            else if (theWatched.removed.count(event.name) == 0)
                theWatched.held[event.name] = Clock::now();
        }
    }

    // The kernel ended the watch (its folder went): the folder at the path is watched at the next
    // question, what happened there meanwhile not known, and the unnamed files heard of before rest as
    // they are.
    void Ended(const WatchKey& key)
    {
        for (const int theId : mListeners[key]) {
            WatchedFolder& theWatched = mFolders[theId];
            if (theWatched.current == key) {
                theWatched.current = kNoWatch;
                Lose(theWatched);
            }
            theWatched.earlier.erase(std::remove(theWatched.earlier.begin(), theWatched.earlier.end(), key),
                                     theWatched.earlier.end());
        }
        mListeners.erase(key);
        mHeardSinceOverflow.erase(key);
    }

    // Every folder that the instance watches lost events. The one that was heard of most since the last
    // overflow of the shared instance floods it: it goes to an instance of its own.
    void Overflowed(int instance)
    {
        for (auto& [theId, theWatched] : mFolders) {
            const auto& theEarlier = theWatched.earlier;
            if (theWatched.current.first == instance
                || std::any_of(theEarlier.begin(), theEarlier.end(),
                               [&](const WatchKey& theKey) { return theKey.first == instance; }))
                Lose(theWatched);
        }
        if (instance != mQuiet || mHeardSinceOverflow.empty())
            return;
        const WatchKey theBusiest = std::max_element(mHeardSinceOverflow.begin(), mHeardSinceOverflow.end(),
                                                     [](const auto& theOne, const auto& theOther) {
                                                         return theOne.second < theOther.second;
                                                     })
                                        ->first;
        mHeardSinceOverflow.clear();
        const std::vector<int> theIds = mListeners[theBusiest];
        for (const int theId : theIds) {
            if (mFolders[theId].current == theBusiest) {
                mFolders[theId].busy = true;
                Renew(theId, false);
            }
        }
    }

    std::mutex mMutex;
    // The instance that watches the folders, and the one for those whose events flood it; the poll that
    // the reading thread waits on.
    int mQuiet = -1;
    int mBusy = -1;
    int mPoll = -1;
    // By the number that the Watch holds.
    std::map<int, WatchedFolder> mFolders;
    int mNextId = 0;
    // The Watches that hear each watch's events.
    std::map<WatchKey, std::vector<int>> mListeners;
    // Events of each watch of the shared instance since its last overflow.
    std::map<WatchKey, unsigned long> mHeardSinceOverflow;
    // The failures said since the last watch was made.
    std::set<QString> mSaid;
};

}  // namespace

Watch::Watch(const QString& folder) : mWatch(Watcher::Instance().Add(QFile::encodeName(folder))) {}

Watch::~Watch()
{
    Watcher::Instance().Remove(mWatch);
}

QString Watch::NewFailure()
{
    return Watcher::Instance().NewFailure(mWatch);
}

Held AnyHeld(const QByteArray& folder, std::chrono::steady_clock::duration rest)
{
    return Watcher::Instance().AnyHeld(folder, rest);
}

}  // namespace UnnamedFiles
