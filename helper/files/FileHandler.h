#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegExp>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace Velmora {

struct FolderEntry;

// The process's file-operations service. Copies appear under their final names only when complete
// (they are made under a hidden ".~#~" name first), refusals that pass after a while are retried,
// a file's "._" companion travels with it, and missing user read and write permissions are added
// before a change. Operations never throw: failures are logged through ILogInterface with the
// context "FileHandler::<operation>" and answered with false, 0 or an empty result.
//
// Every operation is virtual and the operations call one another through the object, so a derived
// handler takes part through the hooks (confirmFileTarget, confirmFolderTarget, beginChange,
// endChange, mapPath) and the three logging operations. The context pointer, the aux text and the
// extra text are never read here; they are handed on to the hooks and to the operations called in
// turn. A null context is replaced by the default context.
class FileHandler {
public:
    // Pauses between retries, in milliseconds; QThread::msleep unless replaced (tests do).
    using Sleeper = std::function<void(unsigned long inMilliseconds)>;

    static FileHandler* instance();
    virtual ~FileHandler();
    FileHandler(const FileHandler&) = delete;
    FileHandler& operator=(const FileHandler&) = delete;

    // Copying: destination is the full target path; resultPath receives the target's absolute path.
    virtual bool copy(const QString& inSource, const QString& inDestination, QString& outResultPath,
                      QString& ioAux, void* inContext = nullptr, QString* ioExtra = nullptr);
    virtual bool copy(const QString& inSource, const QString& inDestination, void* inContext = nullptr,
                      QString* ioExtra = nullptr);
    // Renames the item to inNewName inside its own folder.
    virtual bool renameAddPrefix(const QString& inPath, const QString& inNewName, void* inContext = nullptr);
    // Copies the item to inNewName, a destination path as given; the item stays where it is.
    virtual bool renameAddPrefixByCopy(const QString& inPath, const QString& inNewName,
                                       void* inContext = nullptr);
    virtual bool remove(const QString& inPath, bool inFlag = true);
    virtual bool removeCompanion(const QString& inPath);
    // Renaming or moving: destination is the full target path. With inCopyAcrossVolumes a move between
    // volumes becomes a copy followed by the removal of the source.
    virtual bool rename(const QString& inSource, const QString& inDestination, QString& outResultPath,
                        QString& ioAux, int inFlag, void* inContext, bool inCopyAcrossVolumes,
                        QString* ioExtra = nullptr);
    virtual bool rename(const QString& inSource, const QString& inDestination, int inFlag = 1,
                        void* inContext = nullptr, bool inCopyAcrossVolumes = false,
                        QString* ioExtra = nullptr);
    virtual bool removeFile(const QString& inPath);
    virtual bool removeFolder(const QString& inPath);
    // Removes everything inside the folder (or only the entries whose names match); the folder stays.
    virtual bool cleanupFolder(const QString& inFolder);
    virtual bool cleanupFolder(const QString& inFolder, const QRegExp& inExpression);
    virtual QByteArray readFile(const QString& inPath, bool& outOk);
    virtual bool renameSameVolume(const QString& inSource, const QString& inDestination);
    virtual int countItems(const QString& inPath);
    virtual bool hasNoLockedFiles(const QString& inPath);
    virtual int countFiles(const QString& inPath);
    virtual QStringList listEntries(const QString& inPath, bool inFiles, bool inFolders, bool inRelative);
    virtual int countTopEntries(const QString& inPath);
    virtual qint64 freeSpace(const QString& inPath);
    // Data and resource-fork bytes of a file, or of every file below a folder, hidden ones included.
    virtual qint64 sizeWithResourceFork(const QString& inPath, bool inFlag = false);
    virtual qint64 companionSize(const QString& inPath);
    virtual QString createTempFolderFor(const QString& inPath, const QString& inFolder);
    virtual void setDefaultContext(void* inContext);
    virtual QString uniqueTempPath(const QString& inBase, const QString& inFolder);
    virtual QString findByName(const QString& inFolder, const QString& inName);
    virtual QString findFirstMatching(const QString& inFolder, const QString& inPattern);
    virtual QStringList findAllMatching(const QString& inFolder, const QString& inPattern);
    // Depth-first; inMaxDepth below 1 means no limit.
    virtual QString findFile(const QString& inFolder, const QString& inName, int inMaxDepth, int inDepth = 0);
    virtual QString normalizePath(const QString& inText, bool inStripLeading, bool inStripTrailing,
                                  bool inForwardSlashes);
    virtual QString formatSize(qint64 inBytes);
    virtual bool isOnSameVolume(const QString& inPath1, const QString& inPath2);
    virtual bool makeWritable(const QString& inPath);
    virtual QString suffixOf(const QString& inPath);
    virtual void applyDefaultContext(void*& ioContext);
    virtual bool copyFile(const QString& inSource, const QString& inDestination, QString& outResultPath,
                          QString& ioAux, void* inContext, QString* ioExtra);
    virtual bool copyFolder(const QString& inSource, const QString& inDestination, QString& outResultPath,
                            QString& ioAux, void* inContext);
    // Whole folder: one copy of the folder. Entry by entry: the folder is made and each entry goes
    // through copy (files first, then folders, which are copied whole).
    enum class FolderCopy { kWholeFolder, kEntryByEntry };
    bool copyFolder(const QString& inSource, const QString& inDestination, QString& outResultPath,
                    QString& ioAux, void* inContext, FolderCopy inMode);
    virtual bool renameFile(const QString& inSource, const QString& inDestination, QString& outResultPath,
                            QString& ioAux, void* inContext, bool inCopyAcrossVolumes, QString* ioExtra);
    virtual bool renameFolder(const QString& inSource, const QString& inDestination, QString& outResultPath,
                              QString& ioAux, void* inContext, bool inCopyAcrossVolumes, QString* ioExtra);
    // The first free name "<base><separator><n><.suffix>" for n = 2, 3, ... in the path's folder.
    virtual QString uniqueNumberedName(const QString& inPath, const QString& inSeparator, int inWidth);

    // Hooks. A confirmation may change the name; false cancels the operation.
    virtual bool confirmFileTarget(QString& ioName, QFileInfo& ioTarget, QDir& ioFolder, QString& ioAux,
                                   void* inContext, QString* ioExtra);
    virtual bool confirmFolderTarget(QString& ioName, QDir& ioParent, const QString& inDestination,
                                     QString& ioAux, void* inContext);
    virtual void beginChange(const QString& inPath);
    virtual void endChange(const QString& inPath);
    virtual QString mapPath(const QString& inPath);

    virtual void logError(const QString& inMessage, const QString& inContext);
    virtual void logWarning(const QString& inMessage, const QString& inContext);
    virtual void logDetail(const QString& inMessage, const QString& inContext);

    // base + "_" + at least 5 hexadecimal digits of a random number, free in the folder.
    static QString uniqueName(const QString& inBase, const QDir& inFolder);
    QString uniqueNameLocked(const QString& inBase, const QDir& inFolder);
    // A free path in the folder (the temporary folder when empty), created as a folder when asked.
    QString makeUniqueTempPath(const QString& inBase, const QString& inFolder, bool inCreate);

    void setSleeper(Sleeper inSleeper);

protected:
    FileHandler();

    // Waits between two attempts of a retry loop.
    void pause(unsigned long inMilliseconds);

private:
    enum class Access { kRead, kReadWrite, kReadWriteLinksToo };
    enum class Item { kFile, kFolder, kFolderEntries };
    // A copy follows the links inside a folder; a move by copying keeps the tree as it stands.
    enum class Copy { kFollowingLinks, kForMove };

    // Adds the missing user permissions (not through symbolic links unless asked); a failure is
    // logged and the work goes on.
    void repairPermissions(const QString& inPath, Access inAccess, const QString& inMessage,
                           const QString& inContext);
    // Copying or renaming an item onto itself (another link to it, another name of the same file)
    // would first remove the very item it is about: such a request is refused and logged.
    bool refuseSameItem(const QString& inSource, const QString& inTarget, const QString& inWhat,
                        const QString& inContext);
    // A folder copied or moved into itself would have to hold itself: refused and logged at once.
    bool refuseIntoItself(const QString& inFolder, const QString& inTarget, const QString& inWhat,
                          const QString& inContext);
    // A relative path would name an item in whatever folder the process works in: refused and logged.
    bool refuseRelativePaths(const QString& inSource, const QString& inDestination, const QString& inContext);
    // Removes an entry of a folder's listing: by its path, or by its bytes when its name is no text.
    bool removeEntry(const FolderEntry& inEntry);
    // Removes what the folder holds, files first; false when something stayed (each named in a line).
    bool removeEntries(const QString& inFolder);
    // A free hidden name in the folder for a folder's removal: ".~#~_del_", the end of the item's name and
    // the digits that tell it as the handler's (PMacHiddenParts::HandlerRemovalName).
    QString hiddenNameFor(const QString& inName, const QDir& inFolder);
    // Moves what stands at the target aside under a hidden name in its folder, so that it can come
    // back when the new item does not take its place; outAside stays empty when nothing stood there.
    // False when it could not move.
    bool setAside(const QString& inTarget, QString& outAside);
    // Once the new item has taken the target's name the old one goes; otherwise it comes back.
    void settleAside(const QString& inAside, const QString& inTarget, bool inPlaced,
                     const QString& inContext);
    // Removes a copy under its hidden name that failed to take its name; false when it is not there (taken
    // away meanwhile).
    bool removeCopy(const QString& inHiddenPath);
    bool placeCopy(Item inItem, const QString& inSource, QDir& ioFolder, const QString& inName,
                   const QString& inResultPath, QString& ioAux, void* inContext);
    bool makeHiddenCopy(Item inItem, Copy inCopy, const QString& inSource, const QDir& inFolder,
                        const QString& inHidden, void* inContext);
    // The entries one by one into a hidden folder of their own, which then gets the source's permissions.
    bool copyEntries(const QString& inSource, const QDir& inFolder, const QString& inHidden, void* inContext);
    bool copyEntriesInto(const QString& inSource, const QDir& inTarget, void* inContext);
    // The "._" companion follows its item to "._" + the new name; the one of a file that was replaced
    // goes with that file.
    void copyCompanion(const QString& inSource, const QString& inResultPath, bool inReplacedFile,
                       QString& ioAux, void* inContext);
    void renameCompanion(const QString& inSource, const QString& inResultPath, bool inReplacedFile,
                         void* inContext, bool inCopyAcrossVolumes, QString* ioExtra);
    bool renameItem(Item inItem, bool inSameVolume, const QString& inSource, const QString& inDestination,
                    QString& outResultPath, QString& ioAux, void* inContext, bool inCopyAcrossVolumes,
                    QString* ioExtra);
    // The item under another spelling of its name that its file system takes for the same (letter case):
    // one plain rename, never a replacement; the companion follows.
    bool renameSpelling(const QString& inSource, const QString& inTarget, void* inContext,
                        bool inCopyAcrossVolumes, QString* ioExtra, const QString& inLogContext);
    // Up to 20 attempts one second apart: a POSIX rename, or a move through AppleFiles. A refusal that
    // cannot pass by waiting (another mount, a read-only file system) ends them at once.
    bool renameWithRetries(Item inItem, bool inPosixRename, const QString& inSource, const QString& inTarget);
    // Whether the rename of inSource to inTarget cannot pass by waiting; the line that says why is logged.
    bool refusalCannotPass(const QString& inSource, const QString& inTarget, const QString& inContext);
    // The source of a folder moved by copying goes from inAside, where it was set aside (or its own place on
    // a read-only file system), all but what the copy left out, which comes back under its name with each
    // item that stayed, named in an error line; false when nothing could go.
    bool removeMovedFolder(const QString& inFolder, const std::string& inAside, const QString& inContext);
    // The source of a file moved by copying goes from inAside, its companion too; one that its read-only file
    // system keeps remains, named in an error line, and one that cannot go comes back (false).
    bool removeMovedFile(const QString& inFile, const std::string& inAside, const QString& inContext);
    bool moveByCopying(Item inItem, const QString& inSource, const QString& inDestination,
                       QString& outResultPath, QString& ioAux, void* inContext, QString* ioExtra);

    void* mDefaultContext = nullptr;
    QMutex mRemovalMutex;
    QMutex mTempNameMutex;
    Sleeper mSleeper;
};

}  // namespace Velmora
