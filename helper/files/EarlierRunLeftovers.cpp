#include "helper/files/EarlierRunLeftovers.h"

#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacHiddenParts.h"
#include "network/support/ILogInterface.h"

#include <QFile>

#include <string>
#include <vector>

namespace Velmora {

namespace {

const QString kLeftoversContext = QStringLiteral("Start");

void ClearLeftoversIn(const QString& inFolder, PMacHiddenParts::Depth inDepth)
{
    std::vector<std::string> remained;
    for (const std::string& line :
         PMacHiddenParts::RemoveLeftoversIn(QFile::encodeName(inFolder).toStdString(), inDepth, remained))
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
    ClearLeftoversIn(inDataFolder, PMacHiddenParts::Depth::kWholeTree);
    ClearLeftoversIn(inDownloadFolder, PMacHiddenParts::Depth::kFolderOnly);
}

}  // namespace Velmora
