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
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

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

// A mount point as /proc lists it: a blank, a tab, a line end and a backslash are written as octal
// escapes ("\040").
std::string UnescapedMountPath(const std::string& field)
{
    std::string thePath;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string theDigits = field.substr(i + 1, 3);
            if (theDigits.find_first_not_of("01234567") == std::string::npos) {
                thePath += char(std::stoi(theDigits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        thePath += field[i];
    }
    return thePath;
}

// Whether the path is the folder or lies inside it.
bool IsAtOrBelow(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return true;
    return path.compare(0, folder.size(), folder) == 0
           && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The mount point of the mount that holds the folder (links resolved), from the calling thread's mount
// table: a bind mount of a folder of the same file system has a device of its own in no sense that stat
// tells, and yet no rename crosses it. Empty when it cannot be found.
QString MountPointOf(const QString& folder)
{
    const std::unique_ptr<char, void (*)(void*)> theReal(::realpath(TrashPathBytes(folder).c_str(), nullptr),
                                                         &std::free);
    std::ifstream theTable("/proc/thread-self/mountinfo");
    if (!theReal || !theTable)
        return QString();
    std::string theBest;
    std::string theLine;
    while (std::getline(theTable, theLine)) {
        // "<id> <parent> <major:minor> <root> <mount point> ...": the last of equal ones is on top.
        std::istringstream theFields(theLine);
        std::string theId, theParent, theDevice, theRoot, theMountPoint;
        if (!(theFields >> theId >> theParent >> theDevice >> theRoot >> theMountPoint))
            continue;
        const std::string thePoint = UnescapedMountPath(theMountPoint);
        if (IsAtOrBelow(theReal.get(), thePoint) && thePoint.size() >= theBest.size())
            theBest = thePoint;
    }
    return QFile::decodeName(QByteArray::fromStdString(theBest));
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

enum class Placing { kMoved, kNameTaken, kOtherMount, kFailed };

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
    if (theError == EXDEV)
        return Placing::kOtherMount;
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

namespace {

// The item under its own name in the Trash, or under another where that is taken.
Placing PlaceUnderFreeName(const QString& path, const QString& trash, QString* outPathInTrash)
{
    const QString theItemName = QFileInfo(path).fileName();
    for (int theAttempt = 0; theAttempt < kTrashNameAttempts; ++theAttempt) {
        const QString theName = TrashName(theItemName, theAttempt);
        if (theName.isEmpty())
            continue;
        const Placing thePlacing = PlaceInTrash(path, trash, theName);
        if (thePlacing == Placing::kNameTaken)
            continue;
        if (thePlacing == Placing::kMoved && outPathInTrash)
            *outPathInTrash = trash + QStringLiteral("/files/") + theName;
        return thePlacing;
    }
    return Placing::kFailed;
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
    Placing thePlacing = PlaceUnderFreeName(path, theTrash, outPathInTrash);
    if (thePlacing == Placing::kOtherMount) {
        // On the Trash's file system but on another mount of it (Documents bind-mounted from elsewhere):
        // the Trash at the top of the item's mount takes it, as it would for another file system.
        const QString theMountPoint = MountPointOf(theInfo.absolutePath());
        const QString theMountTrash = theMountPoint.isEmpty() ? QString() : TopFolderTrash(theMountPoint);
        if (!theMountTrash.isEmpty() && theMountTrash != theTrash)
            thePlacing = PlaceUnderFreeName(path, theMountTrash, outPathInTrash);
    }
    return thePlacing == Placing::kMoved;
}

bool TakeBackFromTrash(const QString& pathInTrash, const QString& path)
{
    if (!PMacFileSupport::RenameNoReplace(TrashPathBytes(pathInTrash), TrashPathBytes(path)))
        return false;
    QFile::remove(TrashNoteOf(pathInTrash));
    return true;
}

}  // namespace JobFolders
