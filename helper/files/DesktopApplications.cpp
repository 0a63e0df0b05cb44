#include "helper/files/DesktopApplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace {

const QString kDesktopSuffix = QStringLiteral(".desktop");
// The group under which the lists after mimeapps.list are read.
const QString kCandidatesGroup = QStringLiteral("MIME Cache");

using Group = QHash<QString, QString>;
using Groups = QHash<QString, Group>;

// Subfolders of an applications folder deeper than this are not searched, and no more folders than
// kMostFolders in all: a link to "/" must not make a query walk the whole file system.
constexpr int kDeepestFolder = 8;
constexpr int kMostFolders = 1000;

// Groups of an ini-like freedesktop file: "[Group]" lines and "Key=Value" lines; comments skipped.
// Only a regular file is read: a named pipe or device (or a link to one) could block for ever.
Groups ReadGroups(const QString& inPath)
{
    Groups groups;
    const int descriptor =
        ::open(QFile::encodeName(inPath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return groups;
    struct stat status = {};
    QFile file;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)
        || !file.open(descriptor, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return groups;
    }
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QString group;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            groups[group].insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return groups;
}

// A file or folder as it stood when it was read (an entry added, removed or renamed in a folder
// changes its modification time). A change shortly before the reading may share its time stamp with a
// later one, within the same tick of the file system's clock: such a reading is not kept.
struct PathStamp {
    QByteArray path;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified = {};

    explicit PathStamp(const QByteArray& inPath) : path(inPath)
    {
        struct stat status = {};
        exists = ::stat(path.constData(), &status) == 0;
        if (exists) {
            device = status.st_dev;
            inode = status.st_ino;
            size = status.st_size;
            modified = status.st_mtim;
        }
    }

    // Whether the path still stands as it did, and stood so well before inReadAt.
    bool Holds(std::chrono::system_clock::time_point inReadAt) const
    {
        constexpr std::chrono::seconds kClockTick{2};
        const PathStamp now(path);
        return now.exists == exists && now.device == device && now.inode == inode && now.size == size
               && now.modified.tv_sec == modified.tv_sec && now.modified.tv_nsec == modified.tv_nsec
               && modified.tv_sec < std::chrono::system_clock::to_time_t(inReadAt - kClockTick);
    }
};

// The groups of a list file (a mimeapps.list, defaults.list or MIME cache), read again only when it
// changed: every look-up reads them, and a desktop's MIME cache lists all its applications.
Groups ListGroups(const QString& inPath)
{
    struct Reading {
        PathStamp stamp;
        std::chrono::system_clock::time_point readAt;
        Groups groups;
    };
    static std::mutex sMutex;
    static QHash<QString, Reading> sReadings;
    std::lock_guard<std::mutex> lock(sMutex);
    const auto kept = sReadings.constFind(inPath);
    if (kept != sReadings.constEnd() && kept->stamp.Holds(kept->readAt))
        return kept->groups;
    Reading reading{PathStamp(QFile::encodeName(inPath)), std::chrono::system_clock::now(),
                    ReadGroups(inPath)};
    sReadings.insert(inPath, reading);
    return reading.groups;
}

QStringList SplitList(const QString& inValue)
{
    return inValue.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QStringList ApplicationFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

// Whether a desktop entry is an application the desktop would start: not hidden, and where it names
// a program to try (TryExec), that program is installed (an executable file at an absolute path, or a
// name found in PATH). The desktop passes over the others, and so must a look-up that has to agree
// with it on what opens a file.
bool IsUsableApplication(const Group& inEntry)
{
    if (inEntry.value(QStringLiteral("Hidden")) == QLatin1String("true")
        || inEntry.value(QStringLiteral("Type"), QStringLiteral("Application"))
               != QLatin1String("Application"))
        return false;
    const QString tryExec = inEntry.value(QStringLiteral("TryExec"));
    return tryExec.isEmpty() || !QStandardPaths::findExecutable(tryExec).isEmpty();
}

// The entry of a desktop file id: "vendor-app.desktop" may also live as vendor/app.desktop.
bool LoadApplication(const QString& inId, DesktopApplication& outApplication)
{
    QStringList relatives = {inId};
    const int dash = inId.indexOf(QLatin1Char('-'));
    if (dash > 0)
        relatives << inId.left(dash) + QLatin1Char('/') + inId.mid(dash + 1);
    for (const QString& folder : ApplicationFolders()) {
        for (const QString& relative : relatives) {
            const QString path = QDir(folder).filePath(relative);
            if (!QFileInfo(path).isFile())
                continue;
            const Group entry = ReadGroups(path).value(QStringLiteral("Desktop Entry"));
            // The first folder that has the id decides, also when it hides the application.
            if (!IsUsableApplication(entry))
                return false;
            outApplication = {inId, path, entry.value(QStringLiteral("Name")),
                              entry.value(QStringLiteral("Exec"))};
            return true;
        }
    }
    return false;
}

// The mimeapps.list files in the order the freedesktop specification gives them: desktop-specific
// before general, configuration before data folders, the user's before the system's.
QStringList MimeAppsLists()
{
    QStringList desktops;
    for (const QString& desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << desktop.toLower() + QStringLiteral("-mimeapps.list");
    desktops << QStringLiteral("mimeapps.list");
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders << ApplicationFolders();
    QStringList lists;
    for (const QString& folder : folders)
        for (const QString& name : desktops)
            lists << QDir(folder).filePath(name);
    return lists;
}

// Every candidate id for the MIME type, best first, without the removed associations.
QStringList CandidatesFor(const QString& inMimeType, const QList<Groups>& inLists,
                          const QList<Groups>& inCaches)
{
    QStringList candidates;
    QSet<QString> removed;
    for (const Groups& list : inLists)
        for (const QString& id :
             SplitList(list.value(QStringLiteral("Removed Associations")).value(inMimeType)))
            removed.insert(id);
    auto add = [&](const QList<Groups>& inFiles, const QString& inGroup) {
        for (const Groups& file : inFiles)
            for (const QString& id : SplitList(file.value(inGroup).value(inMimeType)))
                if (!removed.contains(id) && !candidates.contains(id))
                    candidates << id;
    };
    add(inLists, QStringLiteral("Default Applications"));
    add(inLists, QStringLiteral("Added Associations"));
    add(inCaches, kCandidatesGroup);
    return candidates;
}

// The lists of defaults that come after mimeapps.list, in each applications folder: the old
// defaults.list, then the MIME cache (read as one group of candidates each).
QList<Groups> LegacyLists()
{
    QList<Groups> lists;
    for (const QString& folder : ApplicationFolders()) {
        Groups defaults;
        defaults.insert(kCandidatesGroup, ListGroups(QDir(folder).filePath(QStringLiteral("defaults.list")))
                                              .value(QStringLiteral("Default Applications")));
        lists << defaults;
        Groups cache;
        cache.insert(kCandidatesGroup, ListGroups(QDir(folder).filePath(QStringLiteral("mimeinfo.cache")))
                                           .value(QStringLiteral("MIME Cache")));
        lists << cache;
    }
    return lists;
}

using EntryVisit = std::function<void(const QString& id, const QString& path)>;

// The desktop entries below one applications folder. Linked folders are followed, each real folder
// (device and inode) once and none that holds the applications folder ("." or "/"), as find -L
// passes over a loop; the depth and count are bounded.
class EntryWalk {
public:
    EntryWalk(const QString& inTop, const EntryVisit& inVisit, std::vector<PathStamp>& outRead)
        : mTop(inTop), mVisit(inVisit), mRead(outRead)
    {
        QDir above(QDir(inTop).canonicalPath());
        while (!above.isRoot() && above.cdUp())
            firstVisit(above.path());
    }

    // The entries of the folder (files first, by name), then those of its subfolders, each with the id
    // its path below the top gives ("vendor/app.desktop" is "vendor-app.desktop").
    void visit(const QString& inFolder, int inDepth)
    {
        if (inDepth > kDeepestFolder || mFolders.size() >= kMostFolders || !firstVisit(inFolder))
            return;
        mRead.emplace_back(QFile::encodeName(inFolder));
        const QDir dir(inFolder);
        for (const QString& file : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            const QString path = dir.filePath(file);
            mVisit(QDir(mTop).relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-')), path);
        }
        for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            visit(dir.filePath(sub), inDepth + 1);
    }

private:
    // Records the folder as seen; false when it was seen before.
    bool firstVisit(const QString& inFolder)
    {
        struct stat status = {};
        if (::stat(QFile::encodeName(inFolder).constData(), &status) != 0)
            return false;
        return mFolders.insert({status.st_dev, status.st_ino}).second;
    }

    const QString mTop;
    const EntryVisit& mVisit;
    std::vector<PathStamp>& mRead;
    std::set<std::pair<dev_t, ino_t>> mFolders;
};

// The installed applications that list each MIME type, the one of the highest InitialPreference for
// each, the first of equals in the order of the folders (the user's first); an id found in an earlier
// folder hides the same id in later ones. One walk over the entries makes it, and it is kept for as
// long as the applications folders are the same ones and every folder read holds (PathStamp): a
// look-up then reads no entry. An entry rewritten where it stands, which changes no folder, is seen
// at the next change of a folder.
class ListedTypes {
public:
    // The application listing the first of the types that one lists.
    bool Find(const QStringList& inMimeTypes, DesktopApplication& outApplication)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!IsCurrent())
            Walk();
        for (const QString& name : inMimeTypes) {
            const auto listed = mBest.constFind(name);
            if (listed != mBest.constEnd()) {
                outApplication = listed->second;
                return true;
            }
        }
        return false;
    }

private:
    bool IsCurrent() const
    {
        if (mFolders.empty() || ApplicationFolders() != mTops)
            return false;
        return std::all_of(mFolders.begin(), mFolders.end(),
                           [this](const PathStamp& inRead) { return inRead.Holds(mWalkedAt); });
    }

    void Walk()
    {
        mWalkedAt = std::chrono::system_clock::now();
        mTops = ApplicationFolders();
        mFolders.clear();
        mBest.clear();
        QSet<QString> seen;
        for (const QString& folder : mTops) {
            mFolders.emplace_back(QFile::encodeName(folder));
            EntryWalk(
                folder, [&](const QString& id, const QString& path) { Read(id, path, seen); }, mFolders)
                .visit(folder, 0);
        }
    }

    void Read(const QString& inId, const QString& inPath, QSet<QString>& ioSeen)
    {
        if (ioSeen.contains(inId))
            return;
        ioSeen.insert(inId);
        const Group entry = ReadGroups(inPath).value(QStringLiteral("Desktop Entry"));
        if (!IsUsableApplication(entry))
            return;
        const int preference = entry.value(QStringLiteral("InitialPreference")).toInt();
        if (preference < 0)
            return;
        for (const QString& listed : SplitList(entry.value(QStringLiteral("MimeType")))) {
            if (mBest.contains(listed) && mBest[listed].first >= preference)
                continue;
            mBest[listed] = {
                preference,
                {inId, inPath, entry.value(QStringLiteral("Name")), entry.value(QStringLiteral("Exec"))}};
        }
    }

    std::mutex mMutex;
    std::chrono::system_clock::time_point mWalkedAt;
    QStringList mTops;
    std::vector<PathStamp> mFolders;
    QHash<QString, std::pair<int, DesktopApplication>> mBest;
};

// Where no list names an application for the type, the desktop's own fallback (xdg-mime's, as
// xdg-open opens with it without a MIME cache): the installed application that lists the type (or,
// where none does, the first of its other names that one lists), as ListedTypes finds it.
bool FindByListedType(const QStringList& inMimeTypes, DesktopApplication& outApplication)
{
    static ListedTypes sListed;
    return sListed.Find(inMimeTypes, outApplication);
}

bool FindAmongInstalled(const std::function<bool(const DesktopApplication&)>& inMatches,
                        DesktopApplication& outApplication)
{
    for (const QString& folder : ApplicationFolders()) {
        QDir dir(folder);
        for (const QString& file : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            DesktopApplication application;
            if (LoadApplication(file, application) && inMatches(application)) {
                outApplication = application;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool DefaultApplicationForExtension(const QString& inExtension, DesktopApplication& outApplication)
{
    if (inExtension.isEmpty())
        return false;
    const QList<QMimeType> types =
        QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + inExtension);
    return !types.isEmpty() && DefaultApplicationForType(types.first(), outApplication);
}

bool DefaultApplicationForType(const QMimeType& inType, DesktopApplication& outApplication)
{
    if (!inType.isValid())
        return false;
    QList<Groups> lists;
    for (const QString& path : MimeAppsLists())
        lists << ListGroups(path);
    const QList<Groups> caches = LegacyLists();
    const QStringList names = QStringList{inType.name()} + inType.aliases() + inType.allAncestors();
    for (const QString& name : names)
        for (const QString& id : CandidatesFor(name, lists, caches))
            if (LoadApplication(id, outApplication))
                return true;
    // A default chosen for a parent type comes before an application that merely lists the type.
    return FindByListedType(names, outApplication);
}

bool FindDesktopApplication(const QString& inName, const QString& inIdentifier,
                            DesktopApplication& outApplication)
{
    if (!inIdentifier.isEmpty()) {
        const QString id =
            inIdentifier.endsWith(kDesktopSuffix) ? inIdentifier : inIdentifier + kDesktopSuffix;
        if (LoadApplication(id, outApplication))
            return true;
    }
    if (inName.isEmpty())
        return false;
    return FindAmongInstalled(
        [&](const DesktopApplication& inApplication) {
            return inApplication.id.compare(inName + kDesktopSuffix, Qt::CaseInsensitive) == 0
                   || inApplication.name.compare(inName, Qt::CaseInsensitive) == 0;
        },
        outApplication);
}
