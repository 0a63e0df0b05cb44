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

// The folders a walk entered, each with the path it was entered by.
using EnteredFolders = std::map<std::pair<dev_t, ino_t>, QString>;

// A folder the entry leads to, unless it leads back to a folder on the way to it (its files would
// never end, or lie outside what was picked), or to one the walk entered already: links to one shared
// folder would send its files twice, and nested ones twice as often on each level.
void Enter(FolderWalk& walk, const FolderEntry& entry, EnteredFolders& entered)
{
    if (!walk.enter(entry))
        Refuse(QStringLiteral("The %1 %2 cannot be uploaded: it leads to %3, a folder that holds it. Remove "
                              "the link and select again.")
                   .arg(entry.isLink() ? QStringLiteral("link") : QStringLiteral("folder"), entry.shownPath(),
                        ShownRealPath(entry)));
    FolderWalk::Identity theFolder;
    if (!FolderWalk::identify(entry.bytes, theFolder))
        return;
    const auto [theFirst, theNew] =
        entered.emplace(std::make_pair(theFolder.device, theFolder.inode), entry.shownPath());
    if (theNew)
        return;
    const QString theEarlier = std::min(theFirst->second, entry.shownPath());
    const QString theLater = std::max(theFirst->second, entry.shownPath());
    Refuse(QStringLiteral("%1 and %2 lead to one folder, %3: it would be sent twice. Remove one of the links "
                          "and select again.")
               .arg(theEarlier, theLater, ShownRealPath(entry)));
}

}  // namespace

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

// Every entry below the folder, hidden ones included, but the helper's own; folders are entered, also
// through links. Each file uploaded goes to take as the walk finds it; inDetail says whether take needs
// its sizes or its kind alone.
void WalkFolder(const QString& folder, FolderWalk::Detail inDetail,
                const std::function<void(const FolderEntry&)>& take)
{
    FolderWalk theWalk(folder, FolderWalk::Listing::kUserItems, FolderWalk::Start::kBelowPath, inDetail);
    EnteredFolders theEntered;
    FolderWalk::Identity thePicked;
    if (FolderWalk::identify(folder, thePicked))
        theEntered.emplace(std::make_pair(thePicked.device, thePicked.inode), folder);
    FolderEntry theEntry;
    while (theWalk.next(theEntry)) {
        if (IsTaken(theEntry))
            take(theEntry);
        if (theEntry.isDir())
            Enter(theWalk, theEntry, theEntered);
    }
    if (!theWalk.failure().isEmpty())
        Refuse(theWalk.failure() + QStringLiteral(": it cannot be uploaded."));
}

}  // namespace

QStringList InFolder(const QString& folder)
{
    QStringList theFiles;
    WalkFolder(folder, FolderWalk::Detail::kKind,
               [&](const FolderEntry& entry) { theFiles << entry.path(); });
    return theFiles;
}

Measure MeasurePicked(const QString& path)
{
    Measure theMeasure;
    if (QFileInfo(path).isDir()) {
        WalkFolder(path, FolderWalk::Detail::kSizes, [&](const FolderEntry& entry) {
            ++theMeasure.files;
            theMeasure.size += qint64(entry.target.st_size) + entry.forkSize;
        });
    } else if (IsUploadedFile(path)) {
        theMeasure = {1, FileSizeWithResourceFork(path)};
    }
    return theMeasure;
}

}  // namespace SubmittedFiles
