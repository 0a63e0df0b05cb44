#include "helper/files/FolderWalk.h"

#include <QFile>

#include <sys/stat.h>

namespace Velmora {

FolderWalk::FolderWalk(const QString& inPath, QDir::Filters inFilters, Start inStart) : mFilters(inFilters)
{
    const QFileInfo path(inPath);
    if (inStart == Start::kWithPath)
        mQueue.push_back({path, nullptr});
    else
        enter(path);
}

bool FolderWalk::next(QFileInfo& outEntry)
{
    if (mQueue.empty())
        return false;
    outEntry = mQueue.front().entry;
    mCurrent = mQueue.front().above;
    mQueue.pop_front();
    return true;
}

void FolderWalk::enter(const QFileInfo& inEntry)
{
    Identity identity;
    if (!identify(inEntry.absoluteFilePath(), identity)) {
        list(inEntry.absoluteFilePath(), mCurrent);
        return;
    }
    if (isOnChain(identity, mCurrent.get()))
        return;
    list(inEntry.absoluteFilePath(), std::make_shared<const Chain>(Chain{identity, mCurrent}));
}

bool FolderWalk::identify(const QString& inPath, Identity& outIdentity)
{
    struct stat status;
    if (::stat(QFile::encodeName(inPath).constData(), &status) != 0)
        return false;
    outIdentity = {status.st_dev, status.st_ino};
    return true;
}

bool FolderWalk::isOnChain(const Identity& inIdentity, const Chain* inChain)
{
    for (; inChain; inChain = inChain->outer.get())
        if (inChain->folder == inIdentity)
            return true;
    return false;
}

void FolderWalk::list(const QString& inFolder, const std::shared_ptr<const Chain>& inAbove)
{
    const QFileInfoList entries = QDir(inFolder).entryInfoList(mFilters, QDir::NoSort);
    for (const QFileInfo& entry : entries)
        mQueue.push_back({entry, inAbove});
}

}  // namespace Velmora
