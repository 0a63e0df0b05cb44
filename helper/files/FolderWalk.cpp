#include "helper/files/FolderWalk.h"

#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacHiddenParts.h"

#include <QFile>

#include <dirent.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Velmora {

namespace {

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

FolderEntry FolderEntry::of(const QByteArray& inBytes)
{
    FolderEntry entry;
    entry.bytes = inBytes;
    const std::string text = inBytes.toStdString();
    if (PMacFileSupport::IsUTF8Text(text))
        entry.path = QFile::decodeName(inBytes);
    entry.present = ::lstat(inBytes.constData(), &entry.own) == 0;
    if (!entry.present)
        entry.examineError = errno;
    entry.leadsSomewhere = entry.present && ::stat(inBytes.constData(), &entry.target) == 0;
    if (!entry.leadsSomewhere)
        entry.target = {};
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
        mQueue.push_back({path, mCurrent});
    else
        enter(path);
}

bool FolderWalk::next(FolderEntry& outEntry)
{
    if (mQueue.empty())
        return false;
    outEntry = mQueue.front().entry;
    mCurrent = mQueue.front().above;
    mQueue.pop_front();
    return true;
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

bool FolderWalk::list(const QByteArray& inFolder, Listing inListing, std::vector<FolderEntry>& outEntries,
                      QString& outFailure)
{
    outEntries.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(inFolder.constData()), &::closedir);
    const auto fail = [&](int inError) {
        outEntries.clear();
        outFailure = QStringLiteral("Can't list folder: %1 (%2)")
                         .arg(FolderEntry::of(inFolder).shownPath(), SystemReason(inError));
        return false;
    };
    if (!stream)
        return errno == ENOENT || errno == ENOTDIR || fail(errno);
    const QByteArray prefix = inFolder.endsWith('/') ? inFolder : inFolder + '/';
    for (;;) {
        errno = 0;
        const struct dirent* item = ::readdir(stream.get());
        if (!item)
            return errno == 0 || fail(errno);
        const QByteArray name(item->d_name);
        if (name == "." || name == "..")
            continue;
        FolderEntry entry = FolderEntry::of(prefix + name);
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
}

void FolderWalk::listInto(const QByteArray& inFolder, const std::shared_ptr<const Chain>& inAbove)
{
    if (!mFailure.isEmpty())
        return;
    std::vector<FolderEntry> entries;
    if (!list(inFolder, mListing, entries, mFailure)) {
        mQueue.clear();
        return;
    }
    for (FolderEntry& entry : entries)
        mQueue.push_back({std::move(entry), inAbove});
}

}  // namespace Velmora
