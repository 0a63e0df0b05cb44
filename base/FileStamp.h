#pragma once

// What tells one save of a file from another: the file at the path (device and inode: a save that
// renames a new file over it makes another one), its size and its modification time (a save in place
// changes them). The change time is kept too, but a change of it alone is none of the content: a
// chmod, an extended attribute or a new hard link moves it and changes no byte. Uploads take a file's
// stamp before they read it and compare its content after, so that nobody receives, as one save,
// bytes of two. Header-only over the C library, so that the networking kit and the helper take stamps
// the same way.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace travok {

struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified = {};
    timespec changed = {};

    FileStamp() = default;
    explicit FileStamp(const struct stat& inStatus)
        : device(inStatus.st_dev),
          inode(inStatus.st_ino),
          size(inStatus.st_size),
          modified(inStatus.st_mtim),
          changed(inStatus.st_ctim)
    {}

    bool operator==(const FileStamp& inOther) const
    {
        return SameContent(inOther) && SameTime(changed, inOther.changed);
    }
    bool operator!=(const FileStamp& inOther) const { return !(*this == inOther); }
    // The same file with the same content, as far as its stamps tell: a rename changes only the
    // change time.
    bool SameContent(const FileStamp& inOther) const
    {
        return device == inOther.device && inode == inOther.inode && size == inOther.size
               && SameTime(modified, inOther.modified);
    }

    // Whether the path still names the stamped file with the same content.
    static bool HoldsSameContent(const char* inPath, const FileStamp& inStamp)
    {
        const std::optional<FileStamp> now = Of(inPath);
        return now && now->SameContent(inStamp);
    }

    // The stamp of what the path names (links followed); empty when it cannot be examined.
    static std::optional<FileStamp> Of(const char* inPath)
    {
        struct stat status {};
        if (stat(inPath, &status) != 0)
            return std::nullopt;
        return FileStamp(status);
    }
    // The same, asked of the file system itself: FUSE and network file systems answer a stat from what
    // they heard within the last second or so, which misses a change made meanwhile through another
    // mount or machine, and statx's AT_STATX_FORCE_SYNC makes them ask again. Elsewhere as Of.
    static std::optional<FileStamp> Fresh(const char* inPath)
    {
        struct statx status {};
        if (statx(AT_FDCWD, inPath, AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &status) != 0)
            return Of(inPath);
        FileStamp stamp;
        stamp.device = makedev(status.stx_dev_major, status.stx_dev_minor);
        stamp.inode = status.stx_ino;
        stamp.size = static_cast<off_t>(status.stx_size);
        stamp.modified = {status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec};
        stamp.changed = {status.stx_ctime.tv_sec, status.stx_ctime.tv_nsec};
        return stamp;
    }
    // The same, taken once any later change is bound to show in it (see SettledStatus).
    static std::optional<FileStamp> Settled(const char* inPath)
    {
        struct stat status {};
        if (!SettledStatus(inPath, status))
            return std::nullopt;
        return FileStamp(status);
    }

    // The status of what the path names (links followed), or of the open file, taken once any later
    // change is bound to show in its stamp; false when it cannot be examined. The kernel stamps a
    // change with a clock that moves in ticks of a few milliseconds, and some file systems keep whole
    // seconds (FAT two): a write within that grain of the file's last change would leave its times as
    // they were. So the status is taken only once the grain has passed: at once for a file that rests,
    // a few milliseconds for one changed just now, up to 2 s on a whole-second file system, where a
    // shorter wait would let a later save in place of the same size pass unseen.
    static bool SettledStatus(const char* inPath, struct stat& outStatus)
    {
        return Settle([inPath](struct stat& outNow) { return stat(inPath, &outNow) == 0; }, outStatus);
    }
    static bool SettledStatus(int inFile, struct stat& outStatus)
    {
        return Settle([inFile](struct stat& outNow) { return fstat(inFile, &outNow) == 0; }, outStatus);
    }

private:
    static bool SameTime(const timespec& inFirst, const timespec& inSecond)
    {
        return inFirst.tv_sec == inSecond.tv_sec && inFirst.tv_nsec == inSecond.tv_nsec;
    }

    static std::chrono::nanoseconds SinceEpoch(const timespec& inTime)
    {
        return std::chrono::seconds(inTime.tv_sec) + std::chrono::nanoseconds(inTime.tv_nsec);
    }

    // How long after a change a later one gets another time. Times without a nanosecond part come
    // from a file system that keeps whole seconds, or two; the others from the clock's tick, which
    // the coarse clock moves in.
    static std::chrono::nanoseconds TimeGrain(const timespec& inChanged)
    {
        return inChanged.tv_nsec == 0 ? std::chrono::nanoseconds(std::chrono::seconds(2))
                                      : std::chrono::nanoseconds(1);
    }

    template <class Examine>
    static bool Settle(const Examine& inExamine, struct stat& outStatus)
    {
        // A change time ahead of the clock (another machine's, over the network) never settles: the
        // status is taken as it is after a while.
        constexpr auto kLongestWait = std::chrono::milliseconds(2500);
        const auto giveUp = std::chrono::steady_clock::now() + kLongestWait;
        for (;;) {
            // The clock the kernel stamps changes with, read before the status: a change after it is
            // stamped with this time or a later one.
            timespec now = {};
            clock_gettime(CLOCK_REALTIME_COARSE, &now);
            if (!inExamine(outStatus))
                return false;
            const auto settled = SinceEpoch(outStatus.st_ctim) + TimeGrain(outStatus.st_ctim);
            if (SinceEpoch(now) >= settled || std::chrono::steady_clock::now() >= giveUp)
                return true;
            std::this_thread::sleep_for(std::clamp<std::chrono::nanoseconds>(
                settled - SinceEpoch(now), std::chrono::milliseconds(1), std::chrono::milliseconds(100)));
        }
    }
};

}  // namespace travok
