#include "helper/jobs/SubmittedFiles.h"

#include "foundation/core/PMacFileSystemSupport.h"
#include "helper/files/FolderWalk.h"
#include "helper/files/MacFileHelpers.h"
#include "network/support/ILogInterface.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

namespace SubmittedFiles {

namespace {

using Velmora::FolderEntry;
using Velmora::FolderWalk;

const QString kLogContext = QStringLiteral("SubmittedFiles");

[[noreturn]] void Refuse(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

[[noreturn]] void RefuseShownNameThatIsNoText(const QString& shownPath)
{
    Refuse(QStringLiteral(
               "The file %1 cannot be uploaded: its name is no valid UTF-8 text. Rename it and select "
               "it again.")
               .arg(shownPath));
}

// Where a link leads, for a message.
QString ShownRealPath(const FolderEntry& entry)
{
    const std::unique_ptr<char, void (*)(void*)> real(::realpath(entry.bytes.constData(), nullptr),
                                                      &std::free);
    return real ? QString::fromStdString(PMacFileSupport::EscapedText(real.get())) : entry.shownPath();
}

void LogLeftOut(const FolderEntry& entry)
{
    Velmora::ILogInterface::BroadcastError(
        QStringLiteral("Not uploaded: %1 is %2.")
            .arg(entry.shownPath(), entry.isSpecial() ? QStringLiteral("a pipe, socket or device")
                                                      : QStringLiteral("a link that leads nowhere")),
        kLogContext);
}

// Whether the walk takes the entry for the upload; what it leaves out is said in an error line.
bool IsTaken(const FolderEntry& entry)
{
    if (entry.isDir())
        return false;
    if (!entry.isFile()) {
        LogLeftOut(entry);
        return false;
    }
    if (!entry.hasTextPath())
        RefuseShownNameThatIsNoText(entry.shownPath());
    return true;
}

// What lies behind a link to a folder was not picked: the link is said in a warning and in the log.
void LeaveOutLink(const FolderEntry& link, QStringList& warnings)
{
    warnings << QStringLiteral(
                    "The link %1 is not uploaded: it leads to the folder %2, and links to folders are not "
                    "followed.")
                    .arg(link.shownPath(), ShownRealPath(link));
    Velmora::ILogInterface::BroadcastWarning(warnings.back(), kLogContext);
}

// A folder inside the picked one, unless it is a folder on the way to it (mounted inside itself: its
// files would never end), or one a walk of the submit entered already.
void Enter(FolderWalk& walk, const FolderEntry& folder, const QString& pick, EnteredFolders& entered)
{
    if (!walk.enter(folder))
        Refuse(
            QStringLiteral("The folder %1 cannot be uploaded: it is a folder that holds it, mounted inside "
                           "itself.")
                .arg(folder.shownPath()));
    FolderWalk::Identity theFolder;
    if (FolderWalk::identify(folder.bytes, theFolder))
        entered.Enter(theFolder.device, theFolder.inode, folder.shownPath(), pick);
}

}  // namespace

void EnteredFolders::Enter(dev_t device, ino_t inode, const QString& path, const QString& pick)
{
    const auto [theFirst, theNew] = mEntered.emplace(std::make_pair(device, inode), Entered{path, pick});
    if (theNew)
        return;
    if (theFirst->second.pick != pick)
        Refuse(QStringLiteral("The picks %1 and %2 both hold the folder %3: it would be sent twice. Select "
                              "only one of them.")
                   .arg(theFirst->second.pick, pick, theFirst->second.path));
    const QString theEarlier = std::min(theFirst->second.path, path);
    const QString theLater = std::max(theFirst->second.path, path);
    Refuse(QStringLiteral("%1 and %2 are one folder, mounted at both places: it would be sent twice.")
               .arg(theEarlier, theLater));
}

void RefuseNameThatIsNoText(const QByteArray& path)
{
    RefuseShownNameThatIsNoText(QString::fromStdString(PMacFileSupport::EscapedText(path.toStdString())));
}

bool IsUploadedFile(const QString& path)
{
    const FolderEntry theEntry = FolderEntry::of(QFile::encodeName(path));
    if (theEntry.isSpecial()) {
        LogLeftOut(theEntry);
        return false;
    }
    if (theEntry.leadsSomewhere)
        return theEntry.isFile();
    // A picked name that is no text reaches the helper with U+FFFD for its odd bytes and names nothing.
    if (!theEntry.present && path.contains(QChar(0xFFFD)))
        RefuseShownNameThatIsNoText(path);
    if (theEntry.present || theEntry.isGone())
        Refuse(QStringLiteral("Cannot upload %1: it is not there any more (moved or deleted after it was "
                              "picked). Select it again.")
                   .arg(path));
    Refuse(QStringLiteral("Can't examine %1 (%2): it cannot be uploaded.")
               .arg(theEntry.shownPath(), QString::fromLocal8Bit(std::strerror(theEntry.examineError))));
}

namespace {

// Every entry below the folder, hidden ones included, but the helper's own; folders are entered, links
// to folders are not: each is added to warnings. Each file uploaded goes to take as the walk finds it;
// inDetail says whether take needs its status or its kind alone.
void WalkFolder(const QString& folder, FolderWalk::Detail inDetail, EnteredFolders& entered,
                const std::function<void(const FolderEntry&)>& take, QStringList& warnings)
{
    FolderWalk::Identity thePicked;
    if (FolderWalk::identify(folder, thePicked))
        entered.Enter(thePicked.device, thePicked.inode, folder, folder);
    FolderWalk theWalk(folder, FolderWalk::Listing::kUserItems, FolderWalk::Start::kBelowPath, inDetail);
    FolderEntry theEntry;
    while (theWalk.next(theEntry)) {
        if (IsTaken(theEntry))
            take(theEntry);
        else if (theEntry.isRealFolder())
            Enter(theWalk, theEntry, folder, entered);
        else if (theEntry.isDir())
            LeaveOutLink(theEntry, warnings);
    }
    if (!theWalk.failure().isEmpty())
        Refuse(theWalk.failure() + QStringLiteral(": it cannot be uploaded."));
}

}  // namespace

FolderFiles InFolder(const QString& folder)
{
    EnteredFolders theEntered;
    return InFolder(folder, theEntered);
}

FolderFiles InFolder(const QString& folder, EnteredFolders& ioEntered)
{
    FolderFiles theFiles;
    WalkFolder(
        folder, FolderWalk::Detail::kKind, ioEntered,
        [&](const FolderEntry& entry) { theFiles.files << entry.path(); }, theFiles.warnings);
    return theFiles;
}

Measure MeasurePicked(const QString& path)
{
    EnteredFolders theEntered;
    return MeasurePicked(path, theEntered);
}

Measure MeasurePicked(const QString& path, EnteredFolders& ioEntered)
{
    Measure theMeasure;
    if (QFileInfo(path).isDir()) {
        WalkFolder(
            path, FolderWalk::Detail::kSizes, ioEntered,
            [&](const FolderEntry& entry) {
                ++theMeasure.files;
                theMeasure.size += qint64(entry.target.st_size) + entry.forkSize;
            },
            theMeasure.warnings);
    } else if (IsUploadedFile(path)) {
        theMeasure.files = 1;
        theMeasure.size = FileSizeWithResourceFork(path);
    }
    return theMeasure;
}

}  // namespace SubmittedFiles
