#pragma once

// What editors and other programs do to a file while the helper sends it: a save written in pieces,
// into the file or through a temporary file beside it, and changes of the file's status that leave its
// bytes as they are.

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

// How a writer that holds the file open writes a save in pieces: steadily (an editor), or with pauses
// of 1.5 s between its pieces (an export that computes between its parts, a download over a slow
// line).
struct PiecewiseSave {
    const char* name;
    int pieces;
    std::size_t pieceSize;
    std::chrono::milliseconds pause;
};

inline void PrintTo(const PiecewiseSave& save, std::ostream* out)
{
    *out << save.name;
}

inline const PiecewiseSave kSteadySave{"Steady", 20, 1 << 20, std::chrono::milliseconds(150)};
inline const PiecewiseSave kPausingSave{"Pausing", 3, 200000, std::chrono::milliseconds(1500)};

// A writer that saves in place in pieces, holding the file open for writing until the last: it
// truncates the file and writes the pieces. Its thread ends with the object (the save is finished
// first).
class SlowInPlaceSave {
public:
    explicit SlowInPlaceSave(const std::string& path, const PiecewiseSave& how = kSteadySave);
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

// An editor that saves through a temporary file in the document's folder and puts it in the
// document's place once the save is whole: a named one renamed over the document (LibreOffice's
// "lu<...>.tmp", GIO's ".goutputstream-XXXXXX"), or an unnamed one (O_TMPFILE) linked into the folder
// and renamed over it (Qt's QSaveFile). The object makes the file and writes the first half of the
// save, holding it open for writing; Finish() writes the rest and puts it in place.
class SaveThroughTemporaryFile {
public:
    enum class Kind { kNamed, kUnnamed };

    SaveThroughTemporaryFile(const std::string& document, Kind kind, const std::string& content);
    ~SaveThroughTemporaryFile();
    SaveThroughTemporaryFile(const SaveThroughTemporaryFile&) = delete;
    SaveThroughTemporaryFile& operator=(const SaveThroughTemporaryFile&) = delete;

    // Whether the temporary file is made and held open.
    bool IsWriting() const { return mFile >= 0; }
    // The temporary file's name, as the helper names it: "an unnamed file" for an unnamed one.
    std::string ShownName() const;
    // False when the save could not be finished.
    bool Finish();

private:
    std::string mDocument;
    Kind mKind;
    std::string mRest;
    std::string mTemporary;  // the named file's path, or the name the unnamed one is linked under
    int mFile = -1;
};

inline std::string NameOf(SaveThroughTemporaryFile::Kind kind)
{
    return kind == SaveThroughTemporaryFile::Kind::kNamed ? "Named" : "Unnamed";
}

inline void PrintTo(SaveThroughTemporaryFile::Kind kind, std::ostream* out)
{
    *out << NameOf(kind);
}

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

// A program that keeps a file of its own open for writing and writes into it now and then (a session
// log, a download, Windows' thumbnails, an editor's lock): it appends a line every 200 ms until the
// object ends.
class FileKeptWriting {
public:
    explicit FileKeptWriting(const std::string& path);
    // The same with an unnamed file in the folder (Python's TemporaryFile, tmpfile()).
    struct Unnamed {};
    FileKeptWriting(const std::string& folder, Unnamed);
    ~FileKeptWriting();
    FileKeptWriting(const FileKeptWriting&) = delete;
    FileKeptWriting& operator=(const FileKeptWriting&) = delete;

    bool IsOpen() const { return mFile >= 0; }

private:
    void KeepWriting();

    int mFile = -1;
    std::mutex mMutex;
    std::condition_variable mStop;
    bool mStopping = false;
    std::thread mThread;
};

// A sync client that keeps a file of its own up to date: every 100 ms it writes the file's next
// version beside it ("<name>.sync") and renames that over it, until the object ends.
class SyncClientWriting {
public:
    explicit SyncClientWriting(const std::string& path);
    ~SyncClientWriting();
    SyncClientWriting(const SyncClientWriting&) = delete;
    SyncClientWriting& operator=(const SyncClientWriting&) = delete;

private:
    std::mutex mMutex;
    std::condition_variable mStop;
    bool mStopping = false;
    std::thread mThread;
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
