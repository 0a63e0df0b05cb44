#include "helper/jobs/SubmittedFiles.h"

#include "helper/files/FolderWalk.h"
#include "network/support/ILogInterface.h"

#include <QFileInfo>

#include <stdexcept>

namespace SubmittedFiles {

namespace {

using Velmora::FolderEntry;
using Velmora::FolderWalk;

const QString kLogContext = QStringLiteral("SubmittedFiles");

[[noreturn]] void Refuse(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

[[noreturn]] void RefuseNameThatIsNoText(const QString& shownPath)
{
    Refuse(QStringLiteral(
               "The file %1 cannot be uploaded: its name is no valid UTF-8 text. Rename it and select "
               "it again.")
               .arg(shownPath));
}

// Whether the walk takes the entry for the upload; what it leaves out is said in an error line.
bool IsTaken(const FolderEntry& entry)
{
    if (entry.isDir())
        return false;
    if (!entry.isFile()) {
        Velmora::ILogInterface::BroadcastError(
            QStringLiteral("Not uploaded: %1 is %2.")
                .arg(entry.shownPath(), entry.isSpecial() ? QStringLiteral("a pipe, socket or device")
                                                          : QStringLiteral("a link that leads nowhere")),
            kLogContext);
        return false;
    }
    if (!entry.hasTextPath())
        RefuseNameThatIsNoText(entry.shownPath());
    return true;
}

}  // namespace

bool IsUploadedFile(const QString& path)
{
    const QFileInfo theInfo(path);
    // A picked name that is no text reaches the helper with U+FFFD for its odd bytes and names nothing.
    if (!theInfo.exists() && !theInfo.isSymLink() && path.contains(QChar(0xFFFD)))
        RefuseNameThatIsNoText(path);
    return theInfo.isFile();
}

// Every entry below the folder, hidden ones included; subfolders are entered, links to folders are not.
QStringList InFolder(const QString& folder)
{
    QStringList theFiles;
    FolderWalk theWalk(folder, FolderWalk::Listing::kComplete, FolderWalk::Start::kBelowPath);
    FolderEntry theEntry;
    while (theWalk.next(theEntry)) {
        if (IsTaken(theEntry))
            theFiles << theEntry.path;
        if (theEntry.isRealFolder())
            theWalk.enter(theEntry);
    }
    if (!theWalk.failure().isEmpty())
        Refuse(theWalk.failure() + QStringLiteral(": its files cannot be uploaded."));
    return theFiles;
}

// The whole folder is walked, so that the selection fails where the upload would.
bool FolderHasNone(const QString& folder)
{
    return InFolder(folder).isEmpty();
}

}  // namespace SubmittedFiles
