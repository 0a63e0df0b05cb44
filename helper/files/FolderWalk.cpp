#include "helper/files/FolderWalk.h"

#include "foundation/core/PMacFileSystemSupport.h"

#include <QFile>

#include <dirent.h>
#include <cerrno>
#include <cstring>

namespace Velmora {

namespace {

QString SystemReason(int inError)
{
    return QString::fromLocal8Bit(std::strerror(inError));
}

bool IsListed(const FolderEntry& inEntry, FolderWalk::Listing inListing)
{
    if (inListing == FolderWalk::Listing::kComplete)
        return true;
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

FolderWalk::FolderWalk(const QString& inPath, Listing inListing, Start inStart) : mListing(inListing)
{
    const FolderEntry path = FolderEntry::of(QFile::encodeName(inPath));
    if (inStart == Start::kWithPath)
        mQueue.push_back({path, nullptr});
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

void FolderWalk::enter(const FolderEntry& inEntry)
{
    Identity identity;
    if (!identify(inEntry.bytes, identity)) {
        listInto(inEntry.bytes, mCurrent);
        return;
    }
    if (isOnChain(identity, mCurrent.get()))
        return;
    listInto(inEntry.bytes, std::make_shared<const Chain>(Chain{identity, mCurrent}));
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
        if (entry.present && IsListed(entry, inListing))  // an entry gone meanwhile is no more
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
