#include "foundation/services/GFileSystemIterator.h"
#include "foundation/core/GException.h"

GFileSystemIterator::GFileSystemIterator(const GPathName& inFolder, int32 inReportMask, int32 inRecurseMask)
{
    if (!Open(inFolder, inReportMask, inRecurseMask))
        return;
    mCurrent = new GPathName;
    mOwnsCurrent = true;
    try {
        if (!PMacFileSystemIteratorImp::Next(*mCurrent))
            Finish();
    } catch (...) {
        Finish();
        throw;
    }
}

GFileSystemIterator::~GFileSystemIterator()
{
    SetDone();
    if (mOwnsCurrent)
        delete mCurrent;
}

void GFileSystemIterator::Finish()
{
    if (mOwnsCurrent)
        delete mCurrent;
    mCurrent = nullptr;
    mOwnsCurrent = false;
    SetDone();
}

GFileSystemIterator& GFileSystemIterator::Next()
{
    if (mCurrent != nullptr && !PMacFileSystemIteratorImp::Next(*mCurrent))
        Finish();
    return *this;
}

bool GFileSystemIterator::operator==(const GFileSystemIterator& inOther) const
{
    if (mCurrent == nullptr || inOther.mCurrent == nullptr)
        return mCurrent == inOther.mCurrent;
    return *mCurrent == *inOther.mCurrent && GetState() == inOther.GetState();
}

const GFileSystemIterator& GFileSystemIterator::End()
{
    static const GFileSystemIterator sEnd;
    return sEnd;
}
