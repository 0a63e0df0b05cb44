#include "helper/jobs/SaveInProgress.h"

#include "base/FileStamp.h"

#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace SaveInProgress {

namespace {

// A writer that opens the file while the lease is held breaks it, and the kernel then signals the
// lease's holder with SIGIO, whose default action would end the helper.
void KeepLeaseBreaksHarmless()
{
    static std::once_flag theOnce;
    std::call_once(theOnce, [] {
        struct sigaction theCurrent {};
        if (sigaction(SIGIO, nullptr, &theCurrent) != 0 || (theCurrent.sa_flags & SA_SIGINFO)
            || theCurrent.sa_handler != SIG_DFL)
            return;
        struct sigaction theIgnore {};
        theIgnore.sa_handler = SIG_IGN;
        sigemptyset(&theIgnore.sa_mask);
        sigaction(SIGIO, &theIgnore, nullptr);
    });
}

using Clock = std::chrono::system_clock;

// How long a file that may have writers must rest to count as saved.
constexpr auto kQuietTime = std::chrono::seconds(1);

Clock::time_point TimeOf(const timespec& time)
{
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec)));
}

// A file watched for changes, and when it will have rested long enough.
struct WatchedFile {
    QString path;
    travok::FileStamp stamp;
    Clock::time_point quietAt;
};

std::optional<WatchedFile> StartWatching(const QString& file)
{
    const std::optional<travok::FileStamp> theStamp =
        travok::FileStamp::Of(QFile::encodeName(file).constData());
    if (!theStamp)
        return std::nullopt;
    // A modification time ahead of the clock (another machine's) counts from now.
    const Clock::time_point theNow = Clock::now();
    return WatchedFile{file, *theStamp, std::min(TimeOf(theStamp->modified), theNow) + kQuietTime};
}

// The first watched file that changed before it had rested; empty when none did.
QString FirstRestless(const std::vector<WatchedFile>& watched)
{
    const Clock::time_point theNow = Clock::now();
    Clock::time_point theLatest = theNow;
    for (const WatchedFile& theFile : watched)
        theLatest = std::max(theLatest, theFile.quietAt);
    // A clock set back meanwhile never makes the wait longer.
    std::this_thread::sleep_for(std::min<Clock::duration>(theLatest - theNow, kQuietTime));
    for (const WatchedFile& theFile : watched) {
        if (!travok::FileStamp::HoldsSameContent(QFile::encodeName(theFile.path).constData(), theFile.stamp))
            return theFile.path;
    }
    return QString();
}

}  // namespace

Writers WritersOf(const QString& file)
{
    KeepLeaseBreaksHarmless();
    // Without waiting: an open may wait for another holder's lease to be given back.
    const int theFile =
        ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (theFile < 0)
        return Writers::kUnknown;
    const bool theLeased = ::fcntl(theFile, F_SETLEASE, F_RDLCK) == 0;
    const int theError = errno;
    if (theLeased)
        ::fcntl(theFile, F_SETLEASE, F_UNLCK);
    ::close(theFile);
    if (theLeased)
        return Writers::kNone;
    // Other refusals: not the file's owner, a file system without leases, no regular file.
    return theError == EAGAIN ? Writers::kSome : Writers::kUnknown;
}

QString FirstStillBeingSaved(const QStringList& files)
{
    std::vector<WatchedFile> theWatched;
    for (const QString& theFile : files) {
        // A writer that holds the file open is no save by itself: an office suite keeps its document
        // open for writing for as long as it shows it. Such a file, like one whose writers cannot be
        // told, is being saved only while it changes.
        if (WritersOf(theFile) == Writers::kNone)
            continue;
        if (std::optional<WatchedFile> theWatch = StartWatching(theFile))
            theWatched.push_back(*theWatch);
    }
    return theWatched.empty() ? QString() : FirstRestless(theWatched);
}

}  // namespace SaveInProgress
