#include "helper/jobs/JobFolders.h"

#include "foundation/core/PMacFileSystemSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QUuid>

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

// NAME_MAX of Linux file systems, in bytes (macOS counts 255 UTF-16 units instead).
constexpr int kFileNameBytes = 255;
// Longer texts after the last dot are no extension a program would know the file by.
constexpr int kExtensionBytes = 32;

int Utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

// The longest start of the text, of whole characters (grapheme clusters), within maxBytes of UTF-8.
QString StartWithin(const QString& text, int maxBytes)
{
    QTextBoundaryFinder theBoundaries(QTextBoundaryFinder::Grapheme, text);
    int theKept = 0;
    for (int theNext = theBoundaries.toNextBoundary(); theNext > 0;
         theNext = theBoundaries.toNextBoundary()) {
        if (Utf8Size(text.left(theNext)) > maxBytes)
            break;
        theKept = theNext;
    }
    return text.left(theKept);
}

// The name's extension with its dot, when it has one short enough to be an extension.
QString ExtensionOf(const QString& name)
{
    const int theDot = name.lastIndexOf(QLatin1Char('.'));
    const QString theExtension = theDot > 0 ? name.mid(theDot) : QString();
    return Utf8Size(theExtension) <= kExtensionBytes ? theExtension : QString();
}

QString CutNameWithin(const QString& name, int maxBytes)
{
    const QString theExtension = ExtensionOf(name);
    if (!theExtension.isEmpty()) {
        const QString theStart =
            StartWithin(name.chopped(theExtension.size()), maxBytes - Utf8Size(theExtension));
        if (!theStart.isEmpty())
            return theStart + theExtension;
    }
    return StartWithin(name, maxBytes);
}

// The name, or its start with its extension, within maxBytes; empty when what fits names no item
// (".", "..": a dot and one character too long for the rest).
QString NameWithin(const QString& name, int maxBytes)
{
    if (Utf8Size(name) <= maxBytes)
        return name;
    const QString theCut = CutNameWithin(name, maxBytes);
    return NameProblem(theCut).isEmpty() ? theCut : QString();
}

// The first download of a job is named by its id, which leaves 8 bytes of a name free (the download's
// hidden name beside it is fitted into a name whatever its length).
constexpr int kJobIdBytes = kFileNameBytes - 8;

}  // namespace

namespace {

void CheckNameWithinJobIdBytes(const QString& what, const QString& name)
{
    CheckName(what, name);
    if (Utf8Size(name) > kJobIdBytes)
        throw std::runtime_error(QStringLiteral("Invalid job %1 \"%2\": it is longer than %3 bytes")
                                     .arg(what, name)
                                     .arg(kJobIdBytes)
                                     .toStdString());
}

}  // namespace

void CheckJobId(const QString& jobId)
{
    CheckNameWithinJobIdBytes(QStringLiteral("id"), jobId);
}

void CheckSubmittedJobName(const QString& jobName)
{
    CheckNameWithinJobIdBytes(QStringLiteral("name"), jobName);
}

QString FittingFileName(const QString& name)
{
    return NameWithin(name, kFileNameBytes);
}

QString UploadName(const QString& jobId, const QString& fileName)
{
    const QString theExtension = ExtensionOf(fileName);
    if (theExtension.size() > 1 && Utf8Size(jobId + theExtension) <= kFileNameBytes)
        return jobId + theExtension;
    return jobId;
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
    // Qt retries the info file under new names for as long as it cannot write one: without a
    // writable "info" folder that would never end.
    const QFileInfo theInfoFolder(theTrash + QStringLiteral("/info"));
    return QFileInfo(theTrash).isDir()
           && (!theInfoFolder.exists() || (theInfoFolder.isDir() && theInfoFolder.isWritable()));
}

// Qt names the info file "<name>.trashinfo", or "<base>-0001.trashinfo" for a name in use, and
// retries for ever when that is too long for a file name.
constexpr int kTrashableNameBytes = kFileNameBytes - 10 - 5;

// The item under a name the Trash can take: a longer one is first shortened in its own folder
// (never over another item). Empty when it could not be renamed.
QString TrashableItem(const QString& path)
{
    const QFileInfo theInfo(path);
    if (Utf8Size(theInfo.fileName()) <= kTrashableNameBytes)
        return path;
    const QString theShorterName = NameWithin(theInfo.fileName(), kTrashableNameBytes);
    if (theShorterName.isEmpty())
        return QString();
    const QString theShorter = theInfo.absolutePath() + QLatin1Char('/') + theShorterName;
    if (!PMacFileSupport::RenameNoReplace(QFile::encodeName(path).toStdString(),
                                          QFile::encodeName(theShorter).toStdString()))
        return QString();
    return theShorter;
}

// "<Trash>/files/<name>" has its note in "<Trash>/info/<name>.trashinfo".
QString TrashInfoOf(const QString& pathInTrash)
{
    const QFileInfo theTrashed(pathInTrash);
    return QFileInfo(theTrashed.absolutePath()).absolutePath() + QStringLiteral("/info/")
           + theTrashed.fileName() + QStringLiteral(".trashinfo");
}

// Whether the note holds what puts the item back: its group, its path and its date, to the end of
// the last line.
bool IsWholeTrashInfo(const QString& infoPath)
{
    QFile theInfo(infoPath);
    if (!theInfo.open(QIODevice::ReadOnly))
        return false;
    const QByteArray theText = theInfo.readAll();
    return theText.startsWith("[Trash Info]\n") && theText.contains("\nPath=")
           && theText.contains("\nDeletionDate=") && theText.endsWith('\n');
}

}  // namespace

bool MoveToTrash(const QString& path, QString* outPathInTrash)
{
    const QFileInfo theInfo(path);
    if (!theInfo.exists() && !theInfo.isSymLink())
        return true;
    if (theInfo.isDir() && !theInfo.isSymLink()
        && QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return QDir().rmdir(path);
    if (!HomeTrashAtHand())
        return false;
    const QString theItem = TrashableItem(path);
    QString theTrashed;
    if (theItem.isEmpty() || !QFile::moveToTrash(theItem, &theTrashed))
        return false;
    // Qt writes the note after the move and does not check the write: on a full disk it stays empty,
    // and nothing could put the item back. Such an item comes back to its path.
    if (!IsWholeTrashInfo(TrashInfoOf(theTrashed)) && TakeBackFromTrash(theTrashed, path))
        return false;
    if (outPathInTrash)
        *outPathInTrash = theTrashed;
    return true;
}

bool TakeBackFromTrash(const QString& pathInTrash, const QString& path)
{
    if (!PMacFileSupport::RenameNoReplace(QFile::encodeName(pathInTrash).toStdString(),
                                          QFile::encodeName(path).toStdString()))
        return false;
    QFile::remove(TrashInfoOf(pathInTrash));
    return true;
}

QString MakeHiddenFolder(const QString& folder, const QString& prefix)
{
    const QString thePath = folder + QLatin1Char('/') + prefix + QUuid::createUuid().toString(QUuid::Id128);
    CheckBelowDownloadFolder(thePath);
    // A random name: mkdir refuses one that is there, so nothing of another's is ever taken.
    if (!QDir().mkpath(folder) || !QDir().mkdir(thePath))
        throw std::runtime_error(QStringLiteral("Failed to create folder %1").arg(thePath).toStdString());
    return thePath;
}

}  // namespace JobFolders
