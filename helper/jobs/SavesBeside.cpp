#include "helper/jobs/SavesBeside.h"

#include "foundation/core/PMacFileSystemSupport.h"
#include "helper/files/FolderWalk.h"
#include "helper/jobs/ProgramsOwnFiles.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace SavesBeside {

namespace {

// A save is a regular file: a pipe a viewer listens on, or a folder, is none.
bool IsRegularFile(const QByteArray& folderPrefix, const Velmora::FolderWalk::Name& name)
{
    if (name.type != DT_UNKNOWN)
        return name.type == DT_REG;
    struct stat theStatus {};
    return ::lstat((folderPrefix + QByteArray::fromStdString(name.name)).constData(), &theStatus) == 0
           && S_ISREG(theStatus.st_mode);
}

}  // namespace

QStringList Of(const QString& file)
{
    const QFileInfo theFile(file);
    // By the names the file system gives: QDir leaves out a name that is no UTF-8 text, and a "Save
    // As" under such a name would go unseen.
    std::vector<Velmora::FolderWalk::Name> theNames;
    QString theFailure;
    const QByteArray theFolder = QFile::encodeName(theFile.absolutePath());
    Velmora::FolderWalk::listNames(theFolder, theNames, theFailure);
    const QByteArray thePrefix = theFolder.endsWith('/') ? theFolder : theFolder + '/';
    const std::string theOwnName = QFile::encodeName(theFile.fileName()).toStdString();
    QStringList theSaves;
    for (const Velmora::FolderWalk::Name& theName : theNames) {
        const QString theShown = QString::fromStdString(PMacFileSupport::EscapedText(theName.name));
        if (theName.name != theOwnName && !ProgramsOwnFiles::IsOwnFile(theShown)
            && IsRegularFile(thePrefix, theName))
            theSaves.append(theShown);
    }
    theSaves.sort();
    return theSaves;
}

QString NamesInText(const QStringList& names)
{
    if (names.size() <= 1)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

}  // namespace SavesBeside
