#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

namespace Velmora {

// Holds one start of the foundation library for its lifetime; starts and stops of all such objects
// are serialised by one process-wide mutex.
class BasicFrameworkSafeInitializer {
public:
    BasicFrameworkSafeInitializer();
    virtual ~BasicFrameworkSafeInitializer();
    BasicFrameworkSafeInitializer(const BasicFrameworkSafeInitializer&) = delete;
    BasicFrameworkSafeInitializer& operator=(const BasicFrameworkSafeInitializer&) = delete;

    bool IsStarted() const { return mStarted; }

private:
    bool mStarted = false;
};

}  // namespace Velmora

// A thread that must not be terminated while AppleFiles copies or moves on it.
class ManageableThread : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;
    // Applies to the calling thread.
    using QThread::setTerminationEnabled;
};

// Copying and moving one file or folder through the foundation library's file system. They never
// throw: a failure answers false with a text in ioError ("internal initialization error", "unknown
// system error", "unknown error" or the library's message). With outLeftBehind a folder copy leaves
// out the pipes, sockets and devices in it (and, but for a move, links to them), which a copy never
// reads, and adds a line for each; without it such an item fails the copy.
namespace AppleFiles {

// The name the item gets: control characters, U+FFFD and U+FFFC become '_'.
QString storedName(const QString& inName);

// Copies the source to inName inside the destination folder with its dates and permissions; a link is
// copied as a link, and the links inside a folder are followed. The copy grows under a hidden name
// beside the destination and takes its name only once whole: a folder then replaces a folder of that
// name with all it held, a file a file. A copy onto the source itself, or of a folder into itself, is
// refused.
bool copyFile(const QString& inSource, const QString& inDestinationFolder, const QString& inName,
              QString& outError, QStringList* outLeftBehind = nullptr);
// The same as a move between file systems copies: a folder's tree as it stands, its links kept as links
// (never followed), hard links within it kept, and its folders' user attributes too.
bool copyForMove(const QString& inSource, const QString& inDestinationFolder, const QString& inName,
                 QString& outError, QStringList* outLeftBehind = nullptr);
// Moves the source to inName inside the destination folder; an existing item there is never replaced,
// and a folder is never moved into itself. Between file systems the item is copied as copyForMove does
// (taking its name only once whole) and the source deleted afterwards.
bool move(const QString& inSource, const QString& inDestinationFolder, const QString& inName,
          QString& outError, QStringList* outLeftBehind = nullptr);

}  // namespace AppleFiles
