#include "foundation/core/GMemoryInStream.h"

#include "foundation/core/GBuffer.h"

#include <algorithm>

GMemoryInStream::GMemoryInStream(const GBuffer& data) : mBorrowed(&data) {}

GMemoryInStream::GMemoryInStream(GBuffer* data) : mShared(new SharedHolder{data, 1}) {}

GMemoryInStream::GMemoryInStream(const GMemoryInStream& other)
    : GBufferedInStream(other), mPosition(other.mPosition), mMark(other.mMark)
{
    if (other.mBorrowed) {
        mShared = new SharedHolder{new GBuffer(*other.mBorrowed), 1};
    } else {
        mShared = other.mShared;
        ++mShared->references;
    }
}

GMemoryInStream::~GMemoryInStream()
{
    if (mShared && --mShared->references == 0) {
        delete mShared->buffer;
        delete mShared;
    }
}

const GBuffer& GMemoryInStream::Data() const
{
    return mBorrowed ? *mBorrowed : *mShared->buffer;
}

int32 GMemoryInStream::GetLength() const
{
    return Data().GetLength();
}

GInStream* GMemoryInStream::Clone()
{
    return new GMemoryInStream(*this);
}

int32 GMemoryInStream::Read(GBuffer& out, int32 count)
{
    const GBuffer& data = Data();
    const int32 n = std::min(count, data.GetLength() - mPosition);
    if (n <= 0) {
        out.SetLength(0);
        return -1;
    }
    out.SetBytes(data.GetData() + mPosition, n);
    mPosition += n;
    return n;
}

int64 GMemoryInStream::Skip(int64 count)
{
    const int64 left = std::max(0, GetLength() - mPosition);
    const int64 n = std::clamp<int64>(count, 0, left);
    mPosition += static_cast<int32>(n);
    return n;
}

void GMemoryInStream::Rewind()
{
    mPosition = 0;
    mMark = -1;
}

int32 GMemoryInStream::Unread(int32 count)
{
    if (count <= 0)
        return 0;
    if (count > mPosition) {
        const int32 moved = mPosition;
        mPosition = 0;
        return moved;
    }
    mPosition -= count;
    return count;
}

void GMemoryInStream::Mark()
{
    mMark = mPosition;
}

int32 GMemoryInStream::ResetToMark()
{
    if (mMark < 0)
        return -1;
    const int32 moved = mPosition - mMark;
    mPosition = mMark;
    mMark = -1;
    return moved;
}
