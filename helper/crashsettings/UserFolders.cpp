#include "helper/crashsettings/UserFolders.h"

#include "foundation/core/PMacFileSystemSupport.h"

#include <QByteArray>
#include <QFile>

namespace {

const char* VariableOf(UserFolder inFolder)
{
    switch (inFolder) {
    case UserFolder::Config:
        return "XDG_CONFIG_HOME";
    case UserFolder::Data:
        return "XDG_DATA_HOME";
    case UserFolder::Cache:
        return "XDG_CACHE_HOME";
    case UserFolder::Documents:
        break;
    }
    return "HOME";
}

}  // namespace

QString UserFolderNameProblem(std::initializer_list<UserFolder> inFolders)
{
    for (const UserFolder folder : inFolders) {
        // Qt takes an XDG variable only when it names an absolute path.
        QByteArray variable = VariableOf(folder);
        QByteArray bytes = qgetenv(variable.constData());
        if (!bytes.startsWith('/')) {
            variable = "HOME";
            bytes = qgetenv(variable.constData());
        }
        if (QFile::encodeName(QFile::decodeName(bytes)) != bytes)
            return QStringLiteral("the folder \"%1\" (%2) has a name that is no valid UTF-8 text")
                .arg(QString::fromStdString(PMacFileSupport::EscapedText(bytes.toStdString())),
                     QString::fromLatin1(variable));
    }
    return QString();
}
