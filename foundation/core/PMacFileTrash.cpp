/*
 * Moves files and folders to the Trash through Qt's QFile::moveToTrash, which follows the
 * freedesktop Trash rules on Linux. On failure, Qt's error text is thrown as a platform file
 * error.
 */
#include "foundation/core/GCustomException.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"

#include <QFile>

void PMacFileSystemImp::MoveFileToTrash(const GPathName& inPath)
{
    MoveToTrash(inPath);
}

void PMacFileSystemImp::MoveFolderToTrash(const GPathName& inPath)
{
    MoveToTrash(inPath);
}

void PMacFileSystemImp::MoveToTrash(const GPathName& inPath)
{
    GExceptionContextGuard context(inPath);
    GPathName trashed;
    // The path in the Trash is filled in but not used here.
    CocoaTrashItem(inPath, trashed);
}

// The freedesktop Trash: the item moves to the Trash of its device with the
// information that lets a file manager put it back.
void PMacFileSystemImp::CocoaTrashItem(const GPathName& inPath, GPathName& outResultingPath)
{
    // UsableText throws for a path that the system cannot take.
    QFile item(QString::fromStdString(PMacFileSupport::UsableText(inPath)));
    if (!item.moveToTrash()) {
        QByteArray reason = item.errorString().toUtf8();
        throw GCustomException(
            GErrorID::kPlatformFileError,
            GString(reason.constData(), reason.size(), GUTF8Encoding::GetDefault(), GString::kToUnicode));
    }
    // After a successful move, QFile reports the item's new place inside the Trash, which becomes
    // the resulting path.
    outResultingPath = FromSystemText(item.fileName().toStdString());
}
