#include "foundation/core/GEncryptOutStream.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GByteScrambler.h"

GEncryptOutStream::GEncryptOutStream(GOutStream& target) : mTarget(&target), mOwnsTarget(false) {}

GEncryptOutStream::GEncryptOutStream(GOutStream* target) : mTarget(target), mOwnsTarget(true) {}

GEncryptOutStream::~GEncryptOutStream()
{
    if (mOwnsTarget)
        delete mTarget;
}

int32 GEncryptOutStream::Write(const GBuffer& data)
{
    GBuffer scrambled(data.GetData(), data.GetLength());
    if (scrambled.GetLength() > 0)
        GByteScrambler::ScrambleBytes(scrambled.GetOwnedCString(), scrambled.GetLength());
    return mTarget->Write(scrambled);
}
