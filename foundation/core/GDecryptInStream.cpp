#include "foundation/core/GDecryptInStream.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GByteScrambler.h"

GDecryptInStream::GDecryptInStream(GInStream& source) : mSource(&source), mOwnsSource(false) {}

GDecryptInStream::GDecryptInStream(GInStream* source) : mSource(source), mOwnsSource(true) {}

GDecryptInStream::~GDecryptInStream()
{
    if (mOwnsSource)
        delete mSource;
}

GInStream* GDecryptInStream::Clone()
{
    return nullptr;
}

int32 GDecryptInStream::Read(GBuffer& out, int32 count)
{
    const int32 got = mSource->Read(out, count);
    if (got >= 1)
        GByteScrambler::UnscrambleBytes(out.GetOwnedCString(), out.GetLength());
    return got;
}

void GDecryptInStream::Rewind() {}
