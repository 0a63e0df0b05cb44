#include "helper/tests/blackbox/EditorSaves.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace helpertest {

SlowInPlaceSave::SlowInPlaceSave(const std::string& path, int pieces, std::size_t pieceSize,
                                 std::chrono::milliseconds pause)
    : mPieces(pieces), mPieceSize(pieceSize), mPause(pause), mThread([this, path] { Write(path); })
{}

SlowInPlaceSave::~SlowInPlaceSave()
{
    Finish();
}

void SlowInPlaceSave::Write(const std::string& path)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    for (int piece = 0; file >= 0 && piece < mPieces; ++piece) {
        if (piece > 0)
            std::this_thread::sleep_for(mPause);
        const std::string bytes(mPieceSize, char('a' + piece % 26));
        if (::write(file, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            break;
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

bool SlowInPlaceSave::WaitForPieces(int count)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [&] { return mWritten >= count || mDone; });
    return mWritten >= count && !mDone;
}

void SlowInPlaceSave::Finish()
{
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

DocumentHeldOpen::DocumentHeldOpen(const std::string& path)
    : mHolder([path](travok::testing::ChildProcess::Side& holder) {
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
    static const StatusChange change{
        "Permissions", [](const std::string& path) { return ::chmod(path.c_str(), 0600) == 0; }};
    return change;
}

const StatusChange& AddedExtendedAttribute()
{
    static const StatusChange change{"ExtendedAttribute", [](const std::string& path) {
                                         return ::setxattr(path.c_str(), "user.comment", "seen", 4, 0) == 0;
                                     }};
    return change;
}

}  // namespace helpertest
