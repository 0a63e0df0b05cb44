#include "helper/jobs/JobFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace JobFolders {

QString DownloadFolder()
{
    // The XDG documents folder stands for the user's Documents.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
           + QStringLiteral("/VelmoraTravokDocuments");
}

QString NameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("it is empty");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("it names a folder itself");
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return QStringLiteral("it holds a path separator");
        if (c.unicode() == 0 || c.category() == QChar::Other_Control)
            return QStringLiteral("it holds a control character");
    }
    return QString();
}

void CheckName(const QString& what, const QString& name)
{
    const QString theProblem = NameProblem(name);
    if (theProblem.isEmpty())
        return;
    QString thePrintable = name;
    for (QChar& c : thePrintable) {
        if (c.unicode() == 0 || c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    throw std::runtime_error(
        QStringLiteral("Invalid job %1 \"%2\": %3").arg(what, thePrintable, theProblem).toStdString());
}

namespace {

QString Absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool IsTextBelow(const QString& path, const QString& folder)
{
    const QString theFolder = Absolute(folder) + QLatin1Char('/');
    const QString thePath = Absolute(path);
    return thePath.startsWith(theFolder) && thePath.size() > theFolder.size();
}

// The path with its longest existing leading part resolved through symbolic links.
QString Resolved(const QString& path)
{
    QString theExisting = Absolute(path);
    QString theRest;
    // A link counts as there even when what it names is not: writing through it would create that.
    while (!theExisting.isEmpty() && !QFileInfo::exists(theExisting) && !QFileInfo(theExisting).isSymLink()) {
        const int theSlash = theExisting.lastIndexOf(QLatin1Char('/'));
        if (theSlash <= 0)
            return Absolute(path);
        theRest = theExisting.mid(theSlash) + theRest;
        theExisting.truncate(theSlash);
    }
    // A dangling link has no canonical path: nothing is below it.
    const QString theCanonical = QFileInfo(theExisting).canonicalFilePath();
    return theCanonical.isEmpty() ? QString() : theCanonical + theRest;
}

}  // namespace

bool IsBelow(const QString& path, const QString& folder)
{
    if (!IsTextBelow(path, folder))
        return false;
    // A link inside may lead elsewhere; the folder itself may be reached through a link.
    return IsTextBelow(Resolved(path), Resolved(folder));
}

void CheckBelowDownloadFolder(const QString& path)
{
    if (!IsBelow(path, DownloadFolder()))
        throw std::runtime_error(QStringLiteral("Refused to use %1: it is not inside the download folder")
                                     .arg(path)
                                     .toStdString());
}

namespace {

// Qt 5.15 moves an item into "files" below the working folder when it cannot make the home Trash:
// the home Trash is made first, as Qt makes it, and nothing is moved without it.
bool HomeTrashAtHand()
{
    const QString theData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString theTrash = theData + QStringLiteral("/Trash");
    if (QDir().mkpath(theData) && QDir(theData).mkdir(QStringLiteral("Trash")))
        QFile::setPermissions(theTrash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QFileInfo(theTrash).isDir();
}

}  // namespace

bool MoveToTrash(const QString& path)
{
    const QFileInfo theInfo(path);
    if (!theInfo.exists() && !theInfo.isSymLink())
        return true;
    if (theInfo.isDir() && !theInfo.isSymLink()
        && QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return QDir().rmdir(path);
    return HomeTrashAtHand() && QFile::moveToTrash(path);
}

}  // namespace JobFolders
