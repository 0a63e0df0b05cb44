#include "foundation/core/GMemoryOutStream.h"

#include "foundation/core/GBuffer.h"

GMemoryOutStream::GMemoryOutStream(GBuffer& target) : mTarget(&target), mOwned(false) {}

GMemoryOutStream::GMemoryOutStream(GBuffer* target) : mTarget(target), mOwned(true) {}

GMemoryOutStream::~GMemoryOutStream()
{
    if (mOwned)
        delete mTarget;
}

int32 GMemoryOutStream::Write(const GBuffer& data)
{
    *mTarget += data;
    return data.GetLength();
}
