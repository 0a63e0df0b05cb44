#pragma once

#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacHiddenParts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Rules every file-handler operation shares.
namespace Velmora::FileRules {

// Copies and folders on their way out live under names with this prefix until they are done.
inline const QString kHiddenPrefix = QString::fromLatin1(PMacHiddenParts::kHandlerPrefix);
// A file's AppleDouble companion is "._" + its name in the same folder.
inline const QString kCompanionPrefix = QStringLiteral("._");

// A dangling symbolic link is present too.
inline bool isPresent(const QFileInfo& inInfo)
{
    return inInfo.exists() || inInfo.isSymLink();
}

inline bool isPresent(const QString& inPath)
{
    return isPresent(QFileInfo(inPath));
}

// A symbolic link to a folder is handled like a file.
inline bool isFolder(const QFileInfo& inInfo)
{
    return inInfo.isDir() && !inInfo.isSymLink();
}

// The link the path names, also when written with trailing slashes (with which the system would follow
// it); empty when the path names no symbolic link. Removals take the link, never what it leads to.
inline QString linkNamedBy(const QString& inPath)
{
    QString path = inPath;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QFileInfo(path).isSymLink() ? path : QString();
}

inline bool isCompanionName(const QString& inName)
{
    return inName.startsWith(kCompanionPrefix);
}

// "._" + the item's name, in the item's folder, as an absolute path.
inline QString companionPathFor(const QString& inPath)
{
    const QFileInfo info(inPath);
    return info.absoluteDir().absoluteFilePath(kCompanionPrefix + info.fileName());
}

// The companion of the item when it has one that is present; empty otherwise (a companion has none).
inline QString existingCompanionOf(const QString& inPath)
{
    if (isCompanionName(QFileInfo(inPath).fileName()))
        return QString();
    const QString companion = companionPathFor(inPath);
    return isPresent(companion) ? companion : QString();
}

// rename(2) that never replaces what stands at the destination (file systems without no-replace
// renames are asked first).
inline bool RenameKeeping(const QString& inFrom, const QString& inTo)
{
    return PMacFileSupport::RenameNoReplace(QFile::encodeName(inFrom).toStdString(),
                                            QFile::encodeName(inTo).toStdString());
}

}  // namespace Velmora::FileRules
