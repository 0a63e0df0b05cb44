/*
 * Clears, at startup, what killed earlier runs left behind, and reports each item through the
 * broadcast log under one context. PMacHiddenParts removes the hidden parts and hands back a line
 * for each item it handled, filling a list with those it could not remove. RequestFolder clears
 * the request folders the same way. Each item that went becomes an info line, and each one that
 * stayed becomes an error line.
 */
#include "helper/files/EarlierRunLeftovers.h"

#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacHiddenParts.h"
#include "network/support/ILogInterface.h"
#include "network/webservice/RequestFolder.h"

#include <QFile>

#include <string>
#include <vector>

namespace Velmora {

namespace {

// Every line these clear-ups log carries this context, so they read as one start-up step.
const QString kLeftoversContext = QStringLiteral("Start");

void ClearLeftoversIn(const QString& inFolder, PMacHiddenParts::Depth inDepth,
                      const std::vector<std::string>& inPrefixes)
{
    std::vector<std::string> remained;
    // The folder goes to the byte layer through Qt's file-name encoding, so its name matches the
    // file system's own bytes.
    for (const std::string& line : PMacHiddenParts::RemoveLeftoversIn(
             QFile::encodeName(inFolder).toStdString(), inDepth, inPrefixes, remained))
        ILogInterface::BroadcastInfo(QString::fromStdString(line), kLeftoversContext);
    for (const std::string& item : remained)
        ILogInterface::BroadcastError(
            QStringLiteral("Could not remove %1, left by an operation that was interrupted.")
                .arg(QString::fromStdString(PMacFileSupport::EscapedText(item))),
            kLeftoversContext);
}

}  // namespace

void ClearEarlierRunLeftovers(const QString& inDataFolder, const QString& inDownloadFolder)
{
    // The data folder belongs to the helper, so its whole tree is searched, and the handler's
    // removal parts go as well.
    ClearLeftoversIn(
        inDataFolder, PMacHiddenParts::Depth::kWholeTree,
        {PMacHiddenParts::kHandlerPrefix, PMacHiddenParts::kDownloadPrefix, PMacHiddenParts::kUploadPrefix});
    // The user's folder: there the helper makes only the folders of its downloads and uploads.
    ClearLeftoversIn(inDownloadFolder, PMacHiddenParts::Depth::kFolderOnly,
                     {PMacHiddenParts::kDownloadPrefix, PMacHiddenParts::kUploadPrefix});
}

void ClearEarlierRequestFolders(const QString& inProgramName)
{
    QStringList remained;
    for (const QString& folder : RequestFolder::RemoveLeftovers(inProgramName, remained))
        ILogInterface::BroadcastInfo(
            QStringLiteral("Removed %1, the temporary folder of a web-service request of an earlier run.")
                .arg(folder),
            kLeftoversContext);
    for (const QString& folder : remained)
        ILogInterface::BroadcastError(
            QStringLiteral(
                "Could not remove %1, the temporary folder of a web-service request of an earlier run.")
                .arg(folder),
            kLeftoversContext);
}

}  // namespace Velmora
