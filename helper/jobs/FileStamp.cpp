#include "helper/jobs/FileStamp.h"

#include <QFile>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::chrono::nanoseconds SinceEpoch(const timespec& time)
{
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

// How long after a change a later one gets another time. Times without a nanosecond part come from
// a file system that keeps whole seconds, or two (FAT); the others from the clock's tick, which the
// coarse clock below moves in.
std::chrono::nanoseconds TimeGrain(const timespec& changed)
{
    return changed.tv_nsec == 0 ? std::chrono::seconds(2) : std::chrono::nanoseconds(1);
}

// The clock the kernel stamps changes with.
std::chrono::nanoseconds StampClockNow()
{
    timespec theNow = {};
    clock_gettime(CLOCK_REALTIME_COARSE, &theNow);
    return SinceEpoch(theNow);
}

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const
{
    return SameContent(other) && SameTime(changed, other.changed);
}

bool FileStamp::SameContent(const FileStamp& other) const
{
    return device == other.device && inode == other.inode && size == other.size
           && SameTime(modified, other.modified);
}

std::optional<FileStamp> FileStamp::Of(const QString& path)
{
    struct stat theStatus = {};
    if (stat(QFile::encodeName(path).constData(), &theStatus) != 0)
        return std::nullopt;
    FileStamp theStamp;
    theStamp.device = theStatus.st_dev;
    theStamp.inode = theStatus.st_ino;
    theStamp.size = theStatus.st_size;
    theStamp.modified = theStatus.st_mtim;
    theStamp.changed = theStatus.st_ctim;
    return theStamp;
}

std::optional<FileStamp> FileStamp::Settled(const QString& path)
{
    // A change time ahead of the clock (another machine's, over the network) never settles: the
    // stamp is taken as it is then.
    constexpr auto kLongestWait = std::chrono::milliseconds(2500);
    const auto theGiveUp = std::chrono::steady_clock::now() + kLongestWait;
    for (;;) {
        // Read before the stamp: a change after it is stamped with this time or a later one.
        const auto theNow = StampClockNow();
        const std::optional<FileStamp> theStamp = Of(path);
        if (!theStamp)
            return std::nullopt;
        const auto theSettled = SinceEpoch(theStamp->changed) + TimeGrain(theStamp->changed);
        if (theNow >= theSettled || std::chrono::steady_clock::now() >= theGiveUp)
            return theStamp;
        std::this_thread::sleep_for(std::clamp<std::chrono::nanoseconds>(
            theSettled - theNow, std::chrono::milliseconds(1), std::chrono::milliseconds(100)));
    }
}
