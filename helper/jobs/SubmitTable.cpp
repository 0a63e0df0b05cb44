#include "helper/jobs/SubmitTable.h"

QStringList SubmitTable::Paths(int submitId) const
{
    const auto theSubmit = mSubmits.find(submitId);
    return theSubmit == mSubmits.end() ? QStringList() : theSubmit->second.paths;
}

void SubmitTable::Store(int submitId, const QStringList& paths)
{
    Remove(submitId);
    const std::uint64_t theStored = mNextStored++;
    mSubmits[submitId] = Submit{paths, theStored};
    mByAge[theStored] = submitId;
}

QStringList SubmitTable::Take(int submitId)
{
    QStringList thePaths = Paths(submitId);
    Remove(submitId);
    return thePaths;
}

void SubmitTable::Remove(int submitId)
{
    const auto theSubmit = mSubmits.find(submitId);
    if (theSubmit == mSubmits.end())
        return;
    mByAge.erase(theSubmit->second.stored);
    mSubmits.erase(theSubmit);
}

void SubmitTable::RemovePath(int submitId, const QString& path)
{
    const auto theSubmit = mSubmits.find(submitId);
    if (theSubmit != mSubmits.end())
        theSubmit->second.paths.removeOne(path);
}

std::vector<int> SubmitTable::ForgetOldest(const std::function<bool(int)>& keep)
{
    std::vector<int> theForgotten;
    for (auto theOldest = mByAge.begin(); Size() > mCapacity && theOldest != mByAge.end();) {
        const int theId = theOldest->second;
        if (keep(theId)) {
            ++theOldest;
            continue;
        }
        theOldest = mByAge.erase(theOldest);
        mSubmits.erase(theId);
        theForgotten.push_back(theId);
    }
    return theForgotten;
}
