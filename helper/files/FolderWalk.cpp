#include "helper/files/FolderWalk.h"

#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacHiddenParts.h"
#include "helper/files/MacFileHelpers.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace Velmora {

namespace {

// From this many names on, a walk gives the memory it used back when it ends.
constexpr size_t kLargeWalk = 5000;

QString SystemReason(int inError)
{
    return QString::fromLocal8Bit(std::strerror(inError));
}

// What a listing leaves out by an entry's name alone, before the entry is examined.
bool IsListedName(const std::string& inName, FolderWalk::Listing inListing)
{
    switch (inListing) {
    case FolderWalk::Listing::kComplete:
        return true;
    case FolderWalk::Listing::kUserItems:
        return !PMacHiddenParts::IsHiddenPart(inName);
    case FolderWalk::Listing::kVisible:
        break;
    }
    return inName[0] != '.';
}

// What a listing leaves out by what the entry is.
bool IsListedKind(const FolderEntry& inEntry, FolderWalk::Listing inListing)
{
    return inListing != FolderWalk::Listing::kVisible || inEntry.isDir() || inEntry.isFile();
}

constexpr unsigned char kExamineAll = DT_UNKNOWN;

// A kind the listing gives that needs no examining: a link must be followed to tell what it leads to.
bool IsTellingKind(unsigned char inListedKind)
{
    return inListedKind != DT_UNKNOWN && inListedKind != DT_LNK;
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

// The resource forks of a folder's files, asked on a thread of their own while the walk examines the
// entries: each fork is a call of its own, as costly as the examination, so that measuring a folder takes
// little more than examining its entries. Names whose listing tells a folder are not asked.
class FolderWalk::ForkSizes {
public:
    // From this many names on a folder's forks are asked beside the walk: a thread costs more than a few.
    static constexpr size_t kLeastNames = 64;

    ForkSizes(int inFolder, const QByteArray& inPrefix, const std::vector<Name>& inNames, Listing inListing)
        : mSizes(inNames.size(), 0)
    {
        mThread = std::thread([this, inFolder, inPrefix, &inNames, inListing] {
            for (size_t index = 0; index < inNames.size() && !mStop.load(std::memory_order_relaxed);
                 ++index) {
                const Name& name = inNames[index];
                if (name.type != DT_DIR && IsListedName(name.name, inListing))
                    mSizes[index] = ResourceForkSizeIn(inFolder, inPrefix, name.name);
                mDone.store(index + 1, std::memory_order_release);
            }
        });
    }
    ~ForkSizes()
    {
        mStop.store(true, std::memory_order_relaxed);
        mThread.join();
    }
    ForkSizes(const ForkSizes&) = delete;
    ForkSizes& operator=(const ForkSizes&) = delete;

    // The fork of the name at inIndex, once asked.
    qint64 of(size_t inIndex)
    {
        while (mDone.load(std::memory_order_acquire) <= inIndex)
            std::this_thread::yield();
        return mSizes[inIndex];
    }

private:
    std::vector<qint64> mSizes;
    std::atomic<size_t> mDone{0};
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

FolderEntry FolderEntry::of(const QByteArray& inBytes)
{
    FolderEntry entry;
    entry.bytes = inBytes;
    Examine(entry, AT_FDCWD, inBytes.constData());
    return entry;
}

FolderEntry FolderEntry::in(int inFolder, const QByteArray& inPrefix, const std::string& inName,
                            unsigned char inListedKind)
{
    FolderEntry entry;
    entry.bytes.reserve(inPrefix.size() + int(inName.size()));
    entry.bytes.append(inPrefix).append(inName.data(), int(inName.size()));
    if (IsTellingKind(inListedKind)) {
        entry.present = true;
        entry.leadsSomewhere = true;
        entry.own.st_mode = DTTOIF(inListedKind);
        entry.target.st_mode = entry.own.st_mode;
        return entry;
    }
    Examine(entry, inFolder, inFolder == AT_FDCWD ? entry.bytes.constData() : inName.c_str());
    return entry;
}

QString FolderEntry::path() const
{
    return hasTextPath() ? QFile::decodeName(bytes) : QString();
}

bool FolderEntry::hasTextPath() const
{
    return PMacFileSupport::IsUTF8Text(bytes.toStdString());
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

QString FolderEntry::shownPath() const
{
    return QString::fromStdString(PMacFileSupport::EscapedText(bytes.toStdString()));
}

QString FolderEntry::notTextMessage() const
{
    return QString::fromStdString(PMacFileSupport::NotTextMessage(bytes.toStdString()));
}

FolderWalk::FolderWalk(const QString& inPath, Listing inListing, Start inStart, Detail inDetail)
    : mListing(inListing), mDetail(inDetail), mCurrent(foldersAbove(QFile::encodeName(inPath)))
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
        const Name& name = folder.names[folder.next++];
        if (!IsListedName(name.name, mListing))
            continue;
        // Examined in the open folder: no path is looked up again for each entry.
        if (mFrontFolder < 0) {
            mFrontFolder = ::open(folder.prefix.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (mFrontFolder >= 0 && mDetail == Detail::kSizes
                && folder.names.size() >= ForkSizes::kLeastNames)
                mFrontForks =
                    std::make_unique<ForkSizes>(mFrontFolder, folder.prefix, folder.names, mListing);
        }
        const int in = mFrontFolder < 0 ? AT_FDCWD : mFrontFolder;
        FolderEntry entry =
            FolderEntry::in(in, folder.prefix, name.name, mDetail == Detail::kKind ? name.type : kExamineAll);
        // An entry gone meanwhile is no more; one that is there but cannot be examined is no gone one.
        if (!entry.present && !entry.isGone()) {
            fail(QStringLiteral("Can't examine %1 (%2)")
                     .arg(entry.shownPath(), SystemReason(entry.examineError)));
            return false;
        }
        if (!entry.present || !IsListedKind(entry, mListing))
            continue;
        if (mDetail == Detail::kSizes && entry.isFile())
            entry.forkSize = mFrontForks ? mFrontForks->of(folder.next - 1)
                                         : ResourceForkSize(
                                             in, in == AT_FDCWD ? entry.bytes.constData() : name.name.c_str(),
                                             entry.bytes);
        mCurrent = folder.above;
        outEntry = std::move(entry);
        return true;
    }
    return false;
}

FolderWalk::~FolderWalk()
{
    mFrontForks.reset();
    if (mFrontFolder >= 0)
        ::close(mFrontFolder);
    // What a large walk allocated is free now, but the malloc arena of the thread that walked (each
    // worker of the server has its own) would keep it: it goes back to the system.
    if (mListed >= kLargeWalk)
        ::malloc_trim(0);
}

void FolderWalk::popFront()
{
    mFrontForks.reset();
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
        std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        if (searchError != 0)
            return fail(cannotExamine, prefix + name.c_str(), searchError);
        if (prefix.size() + int(name.size()) >= PATH_MAX)
            return fail(cannotExamine, prefix + name.c_str(), ENAMETOOLONG);
        outNames.push_back({std::move(name), item->d_type});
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
    for (const Name& name : names) {
        if (!IsListedName(name.name, inListing))
            continue;
        FolderEntry entry = FolderEntry::in(AT_FDCWD, prefix, name.name);
        // An entry gone meanwhile is no more; one that is there but cannot be examined is no gone one.
        if (!entry.present && !entry.isGone()) {
            outEntries.clear();
            outFailure = QStringLiteral("Can't examine %1 (%2)")
                             .arg(entry.shownPath(), SystemReason(entry.examineError));
            return false;
        }
        if (entry.present && IsListedKind(entry, inListing))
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
    mListed += names.size();
    mQueue.push_back({prefix, std::move(names), 0, inAbove});
}

}  // namespace Velmora
