#include "foundation/core/GBufferedInStreamDecorator.h"

#include <algorithm>

GBufferedInStreamDecorator::GBufferedInStreamDecorator(GInStream& source, int32 blockSize)
    : mBlockSize(blockSize), mSource(&source), mOwnsSource(false)
{}

GBufferedInStreamDecorator::GBufferedInStreamDecorator(GInStream* source, int32 blockSize)
    : mBlockSize(blockSize), mSource(source), mOwnsSource(true)
{}

GBufferedInStreamDecorator::~GBufferedInStreamDecorator()
{
    if (mOwnsSource)
        delete mSource;
}

GInStream* GBufferedInStreamDecorator::Clone()
{
    // Without a clonable source the decorator cannot be cloned either.
    GInStream* sourceClone = mSource->Clone();
    if (!sourceClone)
        return nullptr;
    auto* clone = new GBufferedInStreamDecorator(sourceClone, mBlockSize);
    clone->mCurrent = GBuffer(mCurrent.GetData(), mCurrent.GetLength());
    clone->mPrevious = GBuffer(mPrevious.GetData(), mPrevious.GetLength());
    clone->mSpare = GBuffer(mSpare.GetData(), mSpare.GetLength());
    clone->mSteppedBack = mSteppedBack;
    clone->mCursor = mCursor;
    clone->mBlockEnd = mBlockEnd;
    clone->mMarkCount = mMarkCount;
    return clone;
}

void GBufferedInStreamDecorator::EnterCurrentBlock()
{
    mCursor = 0;
    mBlockEnd = mCurrent.GetLength();
}

void GBufferedInStreamDecorator::StepBackIntoPreviousBlock()
{
    mCurrent.Swap(mPrevious);
    mBlockEnd = mCurrent.GetLength();
    mCursor = mBlockEnd;
    mSteppedBack = true;
}

bool GBufferedInStreamDecorator::FetchNextBlock()
{
    mSpare.SetLength(0);
    if (mSource->Read(mSpare, mBlockSize) < 1)
        return false;
    // Rotate the three blocks: no bytes are copied.
    mPrevious.Swap(mCurrent);
    mCurrent.Swap(mSpare);
    mSpare.SetLength(0);
    return true;
}

int32 GBufferedInStreamDecorator::CopyFromCurrentBlock(GBuffer& out, int32 wanted)
{
    const int32 n = std::min(mBlockEnd - mCursor, wanted);
    if (n <= 0)
        return 0;
    out.Append(mCurrent.GetData() + mCursor, n);
    mCursor += n;
    return n;
}

int32 GBufferedInStreamDecorator::Read(GBuffer& out, int32 count)
{
    out.SetLength(0);
    int32 got = 0;
    if (count > 0) {
        out.Reserve(count);
        int32 wanted = count - CopyFromCurrentBlock(out, count);
        while (wanted > 0) {
            if (mSteppedBack) {
                mSteppedBack = false;
                mCurrent.Swap(mPrevious);
            } else if (!FetchNextBlock()) {
                break;
            }
            EnterCurrentBlock();
            wanted -= CopyFromCurrentBlock(out, wanted);
        }
        got = count - wanted;
    }
    if (mMarkCount != -1)
        mMarkCount += got;
    return got == 0 ? -1 : got;
}

int32 GBufferedInStreamDecorator::Unread(int32 count)
{
    int32 back = std::max(0, std::min(mCursor, count));
    mCursor -= back;
    if (back < count && !mSteppedBack) {
        StepBackIntoPreviousBlock();
        const int32 more = std::min(count - back, mBlockEnd);
        if (more > 0) {
            mCursor -= more;
            back += more;
        }
    }
    if (mMarkCount != -1) {
        mMarkCount -= back;
        if (mMarkCount < 0)
            mMarkCount = -1;
    }
    return back;
}

void GBufferedInStreamDecorator::Mark()
{
    mMarkCount = 0;
}

int32 GBufferedInStreamDecorator::ResetToMark()
{
    const int32 result = mMarkCount > 0 ? Unread(mMarkCount) : mMarkCount;
    mMarkCount = -1;
    return result;
}

void GBufferedInStreamDecorator::Rewind()
{
    mSource->Rewind();
    mCurrent.SetLength(0);
    mPrevious.SetLength(0);
    mSteppedBack = false;
    mCursor = 0;
    mBlockEnd = 0;
    mMarkCount = -1;
}
