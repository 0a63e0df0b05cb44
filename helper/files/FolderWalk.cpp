#include "helper/files/FolderWalk.h"

#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacHiddenParts.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Velmora {

namespace {

// From this many names on, a walk gives the memory it used back when it ends.
constexpr size_t kLargeWalk = 5000;

QString SystemReason(int inError)
{
    return QString::fromLocal8Bit(std::strerror(inError));
}

bool IsListed(const FolderEntry& inEntry, FolderWalk::Listing inListing)
{
    switch (inListing) {
    case FolderWalk::Listing::kComplete:
        return true;
    case FolderWalk::Listing::kUserItems:
        return !PMacHiddenParts::IsHiddenPart(inEntry.name().toStdString());
    case FolderWalk::Listing::kVisible:
        break;
    }
    return !inEntry.isHidden() && (inEntry.isDir() || inEntry.isFile());
}

}  // namespace

namespace {

// Examines the entry inName of the folder inFolder (AT_FDCWD: inName is its path).
void Examine(FolderEntry& ioEntry, int inFolder, const char* inName)
{
    ioEntry.present = ::fstatat(inFolder, inName, &ioEntry.own, AT_SYMLINK_NOFOLLOW) == 0;
    if (!ioEntry.present)
        ioEntry.examineError = errno;
    // Only a link leads elsewhere than to the item itself.
    if (ioEntry.present && !S_ISLNK(ioEntry.own.st_mode))
        ioEntry.target = ioEntry.own;
    ioEntry.leadsSomewhere =
        ioEntry.present
        && (!S_ISLNK(ioEntry.own.st_mode) || ::fstatat(inFolder, inName, &ioEntry.target, 0) == 0);
    if (!ioEntry.leadsSomewhere)
        ioEntry.target = {};
}

}  // namespace

FolderEntry FolderEntry::of(const QByteArray& inBytes)
{
    FolderEntry entry;
    entry.bytes = inBytes;
    if (PMacFileSupport::IsUTF8Text(inBytes.toStdString()))
        entry.path = QFile::decodeName(inBytes);
    Examine(entry, AT_FDCWD, inBytes.constData());
    return entry;
}

FolderEntry FolderEntry::in(int inFolder, const QByteArray& inPrefix, const QString& inTextPrefix,
                            const std::string& inName)
{
    FolderEntry entry;
    const QByteArray name(inName.data(), int(inName.size()));
    entry.bytes = inPrefix + name;
    if (!inTextPrefix.isEmpty() && PMacFileSupport::IsUTF8Text(inName))
        entry.path = inTextPrefix + QFile::decodeName(name);
    Examine(entry, inFolder, inFolder == AT_FDCWD ? entry.bytes.constData() : inName.c_str());
    return entry;
}

bool FolderEntry::isSpecial() const
{
    const mode_t type = target.st_mode;
    return leadsSomewhere && (S_ISFIFO(type) || S_ISSOCK(type) || S_ISCHR(type) || S_ISBLK(type));
}

QByteArray FolderEntry::name() const
{
    return bytes.mid(bytes.lastIndexOf('/') + 1);
}

bool FolderEntry::isHidden() const
{
    return name().startsWith('.');
}

QString FolderEntry::shownPath() const
{
    return QString::fromStdString(PMacFileSupport::EscapedText(bytes.toStdString()));
}

QString FolderEntry::notTextMessage() const
{
    return QString::fromStdString(PMacFileSupport::NotTextMessage(bytes.toStdString()));
}

FolderWalk::FolderWalk(const QString& inPath, Listing inListing, Start inStart)
    : mListing(inListing), mCurrent(foldersAbove(QFile::encodeName(inPath)))
{
    const FolderEntry path = FolderEntry::of(QFile::encodeName(inPath));
    if (inStart == Start::kWithPath)
        mStart = std::make_unique<FolderEntry>(path);
    else
        enter(path);
}

bool FolderWalk::next(FolderEntry& outEntry)
{
    if (mStart) {
        outEntry = std::move(*mStart);
        mStart.reset();
        return true;
    }
    while (!mQueue.empty()) {
        Listed& folder = mQueue.front();
        if (folder.next == folder.names.size()) {
            popFront();
            continue;
        }
        // Examined in the open folder: no path is looked up again for each entry.
        if (mFrontFolder < 0)
            mFrontFolder = ::open(folder.prefix.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        FolderEntry entry = FolderEntry::in(mFrontFolder < 0 ? AT_FDCWD : mFrontFolder, folder.prefix,
                                            folder.textPrefix, folder.names[folder.next++].name);
        // An entry gone meanwhile is no more; one that is there but cannot be examined is no gone one.
        if (!entry.present && !entry.isGone()) {
            fail(QStringLiteral("Can't examine %1 (%2)")
                     .arg(entry.shownPath(), SystemReason(entry.examineError)));
            return false;
        }
        if (!entry.present || !IsListed(entry, mListing))
            continue;
        mCurrent = folder.above;
        outEntry = std::move(entry);
        return true;
    }
    return false;
}

FolderWalk::~FolderWalk()
{
    if (mFrontFolder >= 0)
        ::close(mFrontFolder);
    // What a large walk allocated is free now, but the malloc arena of the thread that walked (each
    // worker of the server has its own) would keep it: it goes back to the system.
    if (mListed >= kLargeWalk)
        ::malloc_trim(0);
}

void FolderWalk::popFront()
{
    mQueue.pop_front();
    if (mFrontFolder >= 0)
        ::close(mFrontFolder);
    mFrontFolder = -1;
}

void FolderWalk::fail(const QString& inFailure)
{
    mFailure = inFailure;
    while (!mQueue.empty())
        popFront();
}

bool FolderWalk::enter(const FolderEntry& inEntry)
{
    Identity identity;
    if (!identify(inEntry.bytes, identity)) {
        listInto(inEntry.bytes, mCurrent);
        return true;
    }
    if (isOnChain(identity, mCurrent.get()))
        return false;
    listInto(inEntry.bytes, std::make_shared<const Chain>(Chain{identity, mCurrent}));
    return true;
}

bool FolderWalk::identify(const QByteArray& inPath, Identity& outIdentity)
{
    struct stat status;
    if (::stat(inPath.constData(), &status) != 0)
        return false;
    outIdentity = {status.st_dev, status.st_ino};
    return true;
}

bool FolderWalk::identify(const QString& inPath, Identity& outIdentity)
{
    return identify(QFile::encodeName(inPath), outIdentity);
}

bool FolderWalk::isOnChain(const Identity& inIdentity, const Chain* inChain)
{
    for (; inChain; inChain = inChain->outer.get())
        if (inChain->folder == inIdentity)
            return true;
    return false;
}

std::shared_ptr<const FolderWalk::Chain> FolderWalk::foldersAbove(const QByteArray& inPath)
{
    const std::unique_ptr<char, void (*)(void*)> real(::realpath(inPath.constData(), nullptr), &std::free);
    std::shared_ptr<const Chain> chain;
    if (!real)
        return chain;
    const QByteArray place(real.get());
    const int last = place == "/" ? -1 : place.lastIndexOf('/');
    for (int slash = last; slash >= 0; slash = place.lastIndexOf('/', slash - 1)) {
        Identity identity;
        if (identify(slash == 0 ? QByteArray("/") : place.left(slash), identity))
            chain = std::make_shared<const Chain>(Chain{identity, chain});
        if (slash == 0)
            break;
    }
    return chain;
}

bool FolderWalk::listNames(const QByteArray& inFolder, std::vector<Name>& outNames, QString& outFailure)
{
    outNames.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(inFolder.constData()), &::closedir);
    const auto fail = [&](const QString& inWhat, const QByteArray& inItem, int inError) {
        outNames.clear();
        outFailure = inWhat.arg(FolderEntry::of(inItem).shownPath(), SystemReason(inError));
        return false;
    };
    const QString cannotList = QStringLiteral("Can't list folder: %1 (%2)");
    const QString cannotExamine = QStringLiteral("Can't examine %1 (%2)");
    if (!stream)
        return errno == ENOENT || errno == ENOTDIR || fail(cannotList, inFolder, errno);
    const QByteArray prefix = inFolder.endsWith('/') ? inFolder : inFolder + '/';
    // Without search permission no entry can be examined: the first one fails the listing.
    struct stat status;
    const int searchError = ::fstatat(::dirfd(stream.get()), ".", &status, 0) == 0 ? 0 : errno;
    for (;;) {
        errno = 0;
        const struct dirent* item = ::readdir(stream.get());
        if (!item)
            return errno == 0 || fail(cannotList, inFolder, errno);
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        if (searchError != 0)
            return fail(cannotExamine, prefix + name.c_str(), searchError);
        if (prefix.size() + int(name.size()) >= PATH_MAX)
            return fail(cannotExamine, prefix + name.c_str(), ENAMETOOLONG);
        outNames.push_back({name, item->d_type});
    }
}

bool FolderWalk::list(const QByteArray& inFolder, Listing inListing, std::vector<FolderEntry>& outEntries,
                      QString& outFailure)
{
    outEntries.clear();
    std::vector<Name> names;
    if (!listNames(inFolder, names, outFailure))
        return false;
    const QByteArray prefix = inFolder.endsWith('/') ? inFolder : inFolder + '/';
    const QString textPrefix =
        PMacFileSupport::IsUTF8Text(prefix.toStdString()) ? QFile::decodeName(prefix) : QString();
    for (const Name& name : names) {
        FolderEntry entry = FolderEntry::in(AT_FDCWD, prefix, textPrefix, name.name);
        // An entry gone meanwhile is no more; one that is there but cannot be examined is no gone one.
        if (!entry.present && !entry.isGone()) {
            outEntries.clear();
            outFailure = QStringLiteral("Can't examine %1 (%2)")
                             .arg(entry.shownPath(), SystemReason(entry.examineError));
            return false;
        }
        if (entry.present && IsListed(entry, inListing))
            outEntries.push_back(std::move(entry));
    }
    return true;
}

void FolderWalk::listInto(const QByteArray& inFolder, const std::shared_ptr<const Chain>& inAbove)
{
    if (!mFailure.isEmpty())
        return;
    std::vector<Name> names;
    QString failure;
    if (!listNames(inFolder, names, failure)) {
        fail(failure);
        return;
    }
    if (names.empty())
        return;
    const QByteArray prefix = inFolder.endsWith('/') ? inFolder : inFolder + '/';
    const QString textPrefix =
        PMacFileSupport::IsUTF8Text(prefix.toStdString()) ? QFile::decodeName(prefix) : QString();
    mListed += names.size();
    mQueue.push_back({prefix, textPrefix, std::move(names), 0, inAbove});
}

}  // namespace Velmora
