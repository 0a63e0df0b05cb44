#pragma once

#include "helper/files/FileHandlerRules.h"

#include <QByteArray>
#include <QString>

// The hidden names under which the helper keeps items that are not the user's: walks that measure or
// send what the user has leave them out.
namespace Velmora::OwnHiddenNames {

// The job manager's folders beside the job folders: a download until it is complete, an edited file
// while it is uploaded.
inline const QString kDownloadPrefix = QStringLiteral(".~download-");
inline const QString kUploadPrefix = QStringLiteral(".~upload-");

// One of them, or a file handler's copy or removal under way.
inline bool IsOwnHiddenName(const QByteArray& inName)
{
    for (const QString& prefix : {FileRules::kHiddenPrefix, kDownloadPrefix, kUploadPrefix})
        if (inName.startsWith(prefix.toUtf8()))
            return true;
    return false;
}

}  // namespace Velmora::OwnHiddenNames
