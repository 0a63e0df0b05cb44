#include "foundation/core/GFileBase.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PUNIXFileImp.h"

template <class Imp>
GFileBase<Imp>::GFileBase(const GPathName& inPath, bool inDeleteOnClose)
    : mPath(inPath), mDeleteOnClose(inDeleteOnClose)
{}

template <class Imp>
GFileBase<Imp>::~GFileBase()
{
    try {
        Imp::Close();
        if (mDeleteOnClose) {
            PMacFileSystemImp::CheckPath(mPath);
            PMacFileSystemImp::DeleteFile(mPath);
        }
    } catch (const GException&) {
        // Nobody to tell: the file object is going away.
    }
}

template <class Imp>
int64 GFileBase<Imp>::GetFilePosition()
{
    if (mLogicalPosition < 0)
        mLogicalPosition = Imp::GetPosition();
    return mLogicalPosition;
}

template <class Imp>
void GFileBase<Imp>::Open(int32 inFlags)
{
    if (mOpen)
        return;
    GExceptionContextGuard context(mPath);
    mOpenFlags = inFlags;
    mReopenPending = false;
    Imp::Open(inFlags);
    mOpen = true;
}

template <class Imp>
int32 GFileBase<Imp>::Read(GBuffer& out, int32 inCount)
{
    out.SetLength(0);
    if (inCount < 1)
        return 0;
    GExceptionContextGuard context(mPath);
    DoPendingSeek();
    return Imp::Read(out, inCount);
}

template <class Imp>
int32 GFileBase<Imp>::Write(const GBuffer& inData)
{
    GExceptionContextGuard context(mPath);
    if (mReopenPending) {
        mSeekPending = mLogicalPosition != 0;
        mReopenPending = false;
        Imp::Reopen(mOpenFlags);
    }
    if (inData.IsEmpty())
        return 0;
    DoPendingSeek();
    return Imp::Write(inData);
}

template <class Imp>
void GFileBase<Imp>::SetPendingPosition(int64 inPosition)
{
    mLogicalPosition = inPosition;
    mSeekPending = true;
}

template <class Imp>
void GFileBase<Imp>::DoPendingSeek()
{
    if (!mSeekPending)
        return;
    Imp::SeekToPosition();
    mSeekPending = false;
}

template class GFileBase<PUNIXFileImp>;
