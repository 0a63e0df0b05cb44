#include "helper/crashsettings/UserFolders.h"

#include "foundation/core/PMacFileSystemSupport.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStandardPaths>

namespace {

// A name a folder's path is made of, and where it comes from ("HOME", ...).
struct FolderName {
    QByteArray bytes;
    QString source;
};

bool IsText(const QByteArray& inBytes)
{
    return QFile::encodeName(QFile::decodeName(inBytes)) == inBytes;
}

QByteArray Variable(const char* inName)
{
    return qgetenv(inName);
}

FolderName Home()
{
    return {Variable("HOME"), QStringLiteral("HOME")};
}

// Qt's configuration folder, as bytes.
QByteArray ConfigFolder()
{
    const QByteArray config = Variable("XDG_CONFIG_HOME");
    return config.isEmpty() ? Variable("HOME") + "/.config" : config;
}

// The value of XDG_DOCUMENTS_DIR in the user-dirs file as Qt reads it: the last line "XDG_<key>_DIR=<value>"
// whose key is DOCUMENTS, its value's double quotes dropped; empty when there is none.
QByteArray DocumentsSetting(const QByteArray& inFile)
{
    QFile file(QFile::decodeName(inFile));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray value;
    for (QByteArray line : file.read(1 << 20).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const int keyEnd = line.lastIndexOf("_DIR=");
        if (!line.startsWith("XDG_") || keyEnd < 4 || line.mid(4, keyEnd - 4) != "DOCUMENTS")
            continue;
        value = line.mid(keyEnd + 5);
        if (value.size() > 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
    }
    return value;
}

// The names Qt makes the Documents folder of. Qt's own answer shows whether it lost bytes: only then is
// the file's name for it looked at.
QList<FolderName> DocumentsNames()
{
    const QByteArray file = ConfigFolder() + "/user-dirs.dirs";
    const QByteArray setting = DocumentsSetting(file);
    if (setting.isEmpty())
        return {Home()};
    QList<FolderName> names;
    QByteArray path = setting;
    if (path.startsWith("$HOME")) {
        names << Home();
        path = Variable("HOME") + path.mid(5);
    }
    const bool qtLostBytes = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                 .contains(QChar(QChar::ReplacementCharacter));
    if (qtLostBytes)
        names << FolderName{
            path, QStringLiteral("XDG_DOCUMENTS_DIR in \"%1\"")
                      .arg(QString::fromStdString(PMacFileSupport::EscapedText(file.toStdString())))};
    return names;
}

QList<FolderName> NamesOf(UserFolder inFolder)
{
    const char* variable = inFolder == UserFolder::Data    ? "XDG_DATA_HOME"
                           : inFolder == UserFolder::Cache ? "XDG_CACHE_HOME"
                                                           : "XDG_CONFIG_HOME";
    if (inFolder == UserFolder::Documents)
        return DocumentsNames();
    const QByteArray bytes = Variable(variable);
    QList<FolderName> names;
    if (!bytes.isEmpty())
        names << FolderName{bytes, QString::fromLatin1(variable)};
    if (bytes.isEmpty() || (inFolder == UserFolder::Autostart && !bytes.startsWith('/')))
        names << Home();
    return names;
}

}  // namespace

QString UserFolderNameProblem(const std::vector<UserFolder>& inFolders)
{
    for (const UserFolder folder : inFolders)
        for (const FolderName& name : NamesOf(folder))
            if (!IsText(name.bytes))
                return QStringLiteral("the folder \"%1\" (%2) has a name that is no valid UTF-8 text")
                    .arg(QString::fromStdString(PMacFileSupport::EscapedText(name.bytes.toStdString())),
                         name.source);
    return QString();
}
