/*
 * Stands in for what other programs do to a file while it is being sent. SlowInPlaceSave,
 * FileKeptWriting and SyncClientWriting each run a thread that writes until the object ends,
 * sharing a mutex and condition variable with the test thread for progress or a stop flag.
 * SaveThroughTemporaryFile writes half a save at construction and the rest in Finish(), then
 * renames it over the document. DocumentHeldOpen keeps the file open from a child process, and the
 * StatusChange functions change permissions or an extended attribute without touching the bytes.
 */
#include "helper/tests/blackbox/EditorSaves.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace helpertest {

// mThread is declared after every other member, so the counters, mutex and condition variable are
// built before the thread starts running Write.
SlowInPlaceSave::SlowInPlaceSave(const std::string& path, const PiecewiseSave& how)
    : mPieces(how.pieces),
      mPieceSize(how.pieceSize),
      mPause(how.pause),
      mThread([this, path] { Write(path); })
{}

SlowInPlaceSave::~SlowInPlaceSave()
{
    Finish();
}

void SlowInPlaceSave::Write(const std::string& path)
{
    // There is no O_CREAT, so the file must already exist; when the open fails the loop is skipped
    // and only mDone is set, so WaitForPieces returns false.
    const int file = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    for (int piece = 0; file >= 0 && piece < mPieces; ++piece) {
        if (piece > 0)
            std::this_thread::sleep_for(mPause);
        // Each piece is one letter repeated mPieceSize times, cycling through the alphabet: piece
        // 0 is 'a', piece 25 'z', piece 26 'a' again; Content() rebuilds the same bytes.
        const std::string bytes(mPieceSize, char('a' + piece % 26));
        if (::write(file, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            break;
        // The count rises only after a whole piece is written, so a waiter woken by it finds those
        // bytes in the file.
        std::lock_guard<std::mutex> lock(mMutex);
        ++mWritten;
        mChanged.notify_all();
    }
    if (file >= 0)
        ::close(file);
    std::lock_guard<std::mutex> lock(mMutex);
    mDone = true;
    mChanged.notify_all();
}

FileKeptWriting::FileKeptWriting(const std::string& path)
    : mFile(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644))
{
    KeepWriting();
}

// O_TMPFILE makes a file with no name in the folder, which disappears once its descriptor is
// closed.
FileKeptWriting::FileKeptWriting(const std::string& folder, Unnamed)
    : mFile(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600))
{
    KeepWriting();
}

void FileKeptWriting::KeepWriting()
{
    if (mFile < 0)
        return;
    mThread = std::thread([this] {
        // The thread holds the mutex while it writes and releases it only inside wait_for, so the
        // destructor's stop flag is caught by the predicate; a short write ends the thread.
        std::unique_lock<std::mutex> lock(mMutex);
        do {
            const std::string line = "a line\n";
            if (::write(mFile, line.data(), line.size()) != ssize_t(line.size()))
                return;
        } while (!mStop.wait_for(lock, std::chrono::milliseconds(200), [this] { return mStopping; }));
    });
}

SyncClientWriting::SyncClientWriting(const std::string& path)
    : mThread([this, path] {
          std::unique_lock<std::mutex> lock(mMutex);
          int version = 0;
          do {
              const std::string next = path + ".sync";
              // Each version goes into a fresh file that replaces the target by rename, so the
              // path names a new inode every 100 ms; versions count from 1.
              const int file = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
              const std::string content = "version " + std::to_string(++version) + "\n";
              const bool written =
                  file >= 0 && ::write(file, content.data(), content.size()) == ssize_t(content.size());
              if (file >= 0)
                  ::close(file);
              // A failed open, a short write or a failed rename ends the thread; the destructor
              // still joins it.
              if (!written || ::rename(next.c_str(), path.c_str()) != 0)
                  return;
          } while (!mStop.wait_for(lock, std::chrono::milliseconds(100), [this] { return mStopping; }));
      })
{}

SyncClientWriting::~SyncClientWriting()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mStop.notify_all();
    mThread.join();
}

FileKeptWriting::~FileKeptWriting()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mStop.notify_all();
    // The thread exists only if the open succeeded, and it is joined before the descriptor is
    // closed so no write runs on a closed descriptor.
    if (mThread.joinable())
        mThread.join();
    if (mFile >= 0)
        ::close(mFile);
}

bool SlowInPlaceSave::WaitForPieces(int count)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // True only if count pieces were reached while the writer still ran; once mDone is set it
    // returns false even when every piece was written.
    mChanged.wait(lock, [&] { return mWritten >= count || mDone; });
    return mWritten >= count && !mDone;
}

void SlowInPlaceSave::Finish()
{
    // Joinable only the first time, so the destructor's call after an explicit Finish() does
    // nothing.
    if (mThread.joinable())
        mThread.join();
}

std::string SlowInPlaceSave::Content() const
{
    std::string content;
    for (int piece = 0; piece < mPieces; ++piece)
        content += std::string(mPieceSize, char('a' + piece % 26));
    return content;
}

SaveThroughTemporaryFile::SaveThroughTemporaryFile(const std::string& document, Kind kind,
                                                   const std::string& content)
    : mDocument(document), mKind(kind), mRest(content.substr(content.size() / 2))
{
    const std::string folder = document.substr(0, document.rfind('/'));
    if (kind == Kind::kNamed) {
        mTemporary = folder + "/lu" + std::to_string(::getpid()) + "x7q2.tmp";
        // O_EXCL makes the open fail if a file of that name is left over.
        mFile = ::open(mTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    } else {
        mTemporary = folder + "/.saving-" + std::to_string(::getpid());
        mFile = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    }
    // The first half is written now and the second kept in mRest: for 5 bytes, 2 here and 3 in
    // Finish().
    const std::string first = content.substr(0, content.size() / 2);
    // After a short write mFile is reset, so IsWriting() is false and Finish() returns false.
    if (mFile >= 0 && ::write(mFile, first.data(), first.size()) != ssize_t(first.size())) {
        ::close(mFile);
        mFile = -1;
    }
}

SaveThroughTemporaryFile::~SaveThroughTemporaryFile()
{
    Finish();
}

std::string SaveThroughTemporaryFile::ShownName() const
{
    return mKind == Kind::kNamed ? mTemporary.substr(mTemporary.rfind('/') + 1) : "an unnamed file";
}

bool SaveThroughTemporaryFile::Finish()
{
    // A second call, such as the destructor's after an explicit Finish(), returns false here.
    if (mFile < 0)
        return false;
    bool whole = ::write(mFile, mRest.data(), mRest.size()) == ssize_t(mRest.size());
    // An unnamed file gets a name once it is whole.
    if (whole && mKind == Kind::kUnnamed) {
        const std::string descriptor = "/proc/self/fd/" + std::to_string(mFile);
        // Linking through /proc/self/fd with AT_SYMLINK_FOLLOW gives the open unnamed file the
        // name in mTemporary.
        whole = ::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, mTemporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    ::close(mFile);
    mFile = -1;
    // The descriptor is closed before the rename, so the document is replaced only by a complete
    // file.
    return whole && ::rename(mTemporary.c_str(), mDocument.c_str()) == 0;
}

DocumentHeldOpen::DocumentHeldOpen(const std::string& path)
    : mHolder([path](travok::testing::ChildProcess::Side& holder) {
          // The child opens the file itself; when the open fails it returns 1 without calling
          // ReadyAndWait.
          const int file = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
          if (file < 0)
              return 1;
          holder.ReadyAndWait();
          ::close(file);
          return 0;
      })
{
    mOpen = mHolder.AwaitReady();
}

const StatusChange& ChangedPermissions()
{
    // Built once on the first call; the returned reference stays valid for the rest of the
    // program.
    static const StatusChange change{
        "Permissions", [](const std::string& path) { return ::chmod(path.c_str(), 0600) == 0; }};
    return change;
}

const StatusChange& AddedExtendedAttribute()
{
    static const StatusChange change{"ExtendedAttribute", [](const std::string& path) {
                                         // Four bytes of the value with flags 0: the attribute is
                                         // created or replaced.
                                         return ::setxattr(path.c_str(), "user.comment", "seen", 4, 0) == 0;
                                     }};
    return change;
}

}  // namespace helpertest
