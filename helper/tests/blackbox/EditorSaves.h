#pragma once

// What editors and other programs do to a file while the helper sends it: a save written in pieces,
// and changes of the file's status that leave its bytes as they are.

#include "testing/ChildProcess.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace helpertest {

// An editor that saves in place in pieces, holding the file open for writing until the last: it
// truncates the file and writes `pieces` pieces of `pieceSize` bytes, `pause` apart. Its thread ends
// with the object (the save is finished first).
class SlowInPlaceSave {
public:
    SlowInPlaceSave(const std::string& path, int pieces = 20, std::size_t pieceSize = 1 << 20,
                    std::chrono::milliseconds pause = std::chrono::milliseconds(150));
    ~SlowInPlaceSave();
    SlowInPlaceSave(const SlowInPlaceSave&) = delete;
    SlowInPlaceSave& operator=(const SlowInPlaceSave&) = delete;

    // Until that many pieces are written; false when the save ended before.
    bool WaitForPieces(int count);
    // Until the save is written whole and the file closed.
    void Finish();
    // What the whole save writes.
    std::string Content() const;

private:
    void Write(const std::string& path);

    const int mPieces;
    const std::size_t mPieceSize;
    const std::chrono::milliseconds mPause;
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mWritten = 0;
    bool mDone = false;
    std::thread mThread;
};

// An application that keeps the document it shows open for writing, writing nothing (LibreOffice
// holds its documents so): a process of its own that holds the file open for reading and writing
// until the object ends.
class DocumentHeldOpen {
public:
    explicit DocumentHeldOpen(const std::string& path);
    // Whether the process holds the file open.
    bool IsOpen() { return mOpen; }

private:
    travok::testing::ChildProcess mHolder;
    bool mOpen = false;
};

// A change of a file's status that leaves its bytes as they were; false when the file system cannot
// take it.
struct StatusChange {
    const char* name;
    std::function<bool(const std::string& path)> change;
};

inline void PrintTo(const StatusChange& change, std::ostream* out)
{
    *out << change.name;
}

// A chmod and an extended attribute.
const StatusChange& ChangedPermissions();
const StatusChange& AddedExtendedAttribute();

}  // namespace helpertest
