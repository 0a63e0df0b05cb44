#include "foundation/core/GHexDecode.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GHexDigitDecoder.h"

#include <algorithm>
#include <limits>

namespace {
// Hex characters still needed for the bytes not yet produced.
int32 CharactersWanted(int32 bytesLeft, bool digitPending)
{
    const int64 wanted = 2 * static_cast<int64>(bytesLeft) - (digitPending ? 1 : 0);
    return static_cast<int32>(std::min<int64>(wanted, std::numeric_limits<int32>::max()));
}
}  // namespace

GHexDecode::GHexDecode(GInStream& source) : mSource(&source), mOwnsSource(false) {}

GHexDecode::GHexDecode(GInStream* source) : mSource(source), mOwnsSource(true) {}

GHexDecode::~GHexDecode()
{
    if (mOwnsSource)
        delete mSource;
}

GInStream* GHexDecode::Clone()
{
    GInStream* sourceClone = mSource->Clone();
    if (!sourceClone)
        return nullptr;
    auto* clone = new GHexDecode(sourceClone);
    clone->mEnded = mEnded;
    return clone;
}

int32 GHexDecode::Read(GBuffer& out, int32 count)
{
    out.SetLength(0);
    GHexDigitDecoder decoder;
    GBuffer chunk;
    int32 produced = 0;
    while (produced < count && !mEnded) {
        chunk.SetLength(0);
        const int32 wanted = CharactersWanted(count - produced, decoder.HasPendingDigit());
        const int32 got = mSource->Read(chunk, wanted);
        if (got < 1) {
            mEnded = true;
            break;
        }
        const uint8* characters = chunk.GetData();
        for (int32 i = 0; i < got && !decoder.HasEnded(); ++i) {
            if (decoder.Feed(characters[i], out))
                ++produced;
        }
        mEnded = decoder.HasEnded();
    }
    if (produced != 0)
        return produced;
    return mEnded ? -1 : 0;
}

void GHexDecode::Rewind()
{
    mSource->Rewind();
    mEnded = false;
}
