// The freedesktop Trash of the job folders: "files" holds the items, "info" a note per item saying
// where it came from and when, so that the desktop can put it back.
#include "helper/jobs/JobFolders.h"

#include "foundation/core/PMacFileSystemSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace JobFolders {

namespace {

std::string TrashPathBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A folder of a Trash, made for the user alone when it is missing. False when it is anything but a
// folder of the user's own (a link, a file, another user's folder, which could take the user's files).
bool IsOwnTrashFolder(const QString& path)
{
    const std::string theBytes = TrashPathBytes(path);
    if (::mkdir(theBytes.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat theStatus {};
    return ::lstat(theBytes.c_str(), &theStatus) == 0 && S_ISDIR(theStatus.st_mode)
           && theStatus.st_uid == ::getuid();
}

bool IsUsableTrash(const QString& trash)
{
    return IsOwnTrashFolder(trash) && IsOwnTrashFolder(trash + QStringLiteral("/files"))
           && IsOwnTrashFolder(trash + QStringLiteral("/info"));
}

QString DataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// "$XDG_DATA_HOME/Trash" with its folders; empty when it cannot be made.
QString HomeTrash()
{
    const QString theTrash = DataHome() + QStringLiteral("/Trash");
    return QDir().mkpath(DataHome()) && IsUsableTrash(theTrash) ? theTrash : QString();
}

// The Trash at the top of another file system: "$topdir/.Trash/$uid" where an administrator made
// "$topdir/.Trash" (a sticky folder, no link), else "$topdir/.Trash-$uid". Empty when neither can be
// used.
QString TopFolderTrash(const QString& topFolder)
{
    const QString theTop = topFolder == QLatin1String("/") ? QString() : topFolder;
    const QString theUser = QString::number(::getuid());
    const QString theShared = theTop + QStringLiteral("/.Trash");
    struct stat theStatus {};
    if (::lstat(TrashPathBytes(theShared).c_str(), &theStatus) == 0 && S_ISDIR(theStatus.st_mode)
        && (theStatus.st_mode & S_ISVTX) && IsUsableTrash(theShared + QLatin1Char('/') + theUser))
        return theShared + QLatin1Char('/') + theUser;
    const QString theOwn = theTop + QStringLiteral("/.Trash-") + theUser;
    return IsUsableTrash(theOwn) ? theOwn : QString();
}

bool DeviceOf(const QString& path, dev_t& outDevice)
{
    struct stat theStatus {};
    if (::stat(TrashPathBytes(path).c_str(), &theStatus) != 0)
        return false;
    outDevice = theStatus.st_dev;
    return true;
}

// The top folder of the file system that holds the folder: the highest folder above it on its device.
// Found by the devices, not the mount table, which a thread in a mount namespace of its own would not
// see as its own.
QString TopFolderOf(const QString& folder, dev_t device)
{
    QString theTop = QFileInfo(folder).canonicalFilePath();
    while (!theTop.isEmpty() && theTop != QLatin1String("/")) {
        const QString theParent = QFileInfo(theTop).absolutePath();
        dev_t theDevice = 0;
        if (!DeviceOf(theParent, theDevice) || theDevice != device)
            break;
        theTop = theParent;
    }
    return theTop;
}

// The Trash that takes the item by a rename: the home Trash for an item on the file system of the
// user's data, else the one at the top of the item's own. Empty when there is none.
QString TrashFor(const QString& path)
{
    const QString theFolder = QFileInfo(path).absolutePath();
    const QString theHome = HomeTrash();
    dev_t theItemDevice = 0;
    dev_t theHomeDevice = 0;
    if (!DeviceOf(theFolder, theItemDevice) || !DeviceOf(DataHome(), theHomeDevice))
        return QString();
    if (theItemDevice == theHomeDevice)
        return theHome;
    const QString theTop = TopFolderOf(theFolder, theItemDevice);
    return theTop.isEmpty() ? QString() : TopFolderTrash(theTop);
}

// A note "<name>.trashinfo" beside the item's name must fit a file name too.
constexpr int kNoteSuffixBytes = 10;
// "-" and eight hexadecimal digits.
constexpr int kUniqueSuffixBytes = 9;

// The item's own name first, then random ones: a name in use costs one more try, never a search
// through the names taken before (thousands of one name would make each move slow).
QString TrashName(const QString& itemName, int attempt)
{
    if (attempt == 0)
        return FittingFileName(itemName, kFileNameBytes - kNoteSuffixBytes);
    const QString theUnique =
        QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, QLatin1Char('0'));
    return FittingFileName(itemName, kFileNameBytes - kNoteSuffixBytes - kUniqueSuffixBytes)
           + QLatin1Char('-') + theUnique;
}

// Readers of the note take Path as a URL's path: its bytes percent-encoded, "/" as it stands.
QByteArray TrashNote(const QString& path)
{
    return QByteArrayLiteral("[Trash Info]\nPath=")
           + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), QByteArrayLiteral("/"))
           + QByteArrayLiteral("\nDeletionDate=")
           + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8()
           + QByteArrayLiteral("\n");
}

bool WriteWholeNote(int file, const QByteArray& note)
{
    qsizetype theWritten = 0;
    while (theWritten < note.size()) {
        const ssize_t theCount = ::write(file, note.constData() + theWritten, note.size() - theWritten);
        if (theCount < 0 && errno == EINTR)
            continue;
        if (theCount <= 0)
            return false;
        theWritten += theCount;
    }
    return true;
}

enum class Placing { kMoved, kNameTaken, kFailed };

// The note first, under a name nobody else has (created exclusively) and written whole; then the
// item, never over another. What fails leaves no note behind.
Placing PlaceInTrash(const QString& path, const QString& trash, const QString& name)
{
    const std::string theNote =
        TrashPathBytes(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    const int theFile = ::open(theNote.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (theFile < 0)
        return errno == EEXIST ? Placing::kNameTaken : Placing::kFailed;
    const bool theWhole = WriteWholeNote(theFile, TrashNote(path));
    if (::close(theFile) != 0 || !theWhole) {
        ::unlink(theNote.c_str());
        return Placing::kFailed;
    }
    if (PMacFileSupport::RenameNoReplace(TrashPathBytes(path),
                                         TrashPathBytes(trash + QStringLiteral("/files/") + name)))
        return Placing::kMoved;
    const int theError = errno;
    ::unlink(theNote.c_str());
    return theError == EEXIST ? Placing::kNameTaken : Placing::kFailed;
}

constexpr int kTrashNameAttempts = 8;

// "<Trash>/files/<name>" has its note in "<Trash>/info/<name>.trashinfo".
QString TrashNoteOf(const QString& pathInTrash)
{
    const QFileInfo theTrashed(pathInTrash);
    return QFileInfo(theTrashed.absolutePath()).absolutePath() + QStringLiteral("/info/")
           + theTrashed.fileName() + QStringLiteral(".trashinfo");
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
    const QString theTrash = TrashFor(path);
    if (theTrash.isEmpty())
        return false;
    for (int theAttempt = 0; theAttempt < kTrashNameAttempts; ++theAttempt) {
        const QString theName = TrashName(theInfo.fileName(), theAttempt);
        if (theName.isEmpty())
            continue;
        switch (PlaceInTrash(path, theTrash, theName)) {
        case Placing::kMoved:
            if (outPathInTrash)
                *outPathInTrash = theTrash + QStringLiteral("/files/") + theName;
            return true;
        case Placing::kNameTaken:
            continue;
        case Placing::kFailed:
            return false;
        }
    }
    return false;
}

bool TakeBackFromTrash(const QString& pathInTrash, const QString& path)
{
    if (!PMacFileSupport::RenameNoReplace(TrashPathBytes(pathInTrash), TrashPathBytes(path)))
        return false;
    QFile::remove(TrashNoteOf(pathInTrash));
    return true;
}

}  // namespace JobFolders
