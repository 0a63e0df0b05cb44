#include "foundation/core/GHexEncode.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GHexBuffer.h"

#include <algorithm>

GHexEncode::GHexEncode(GInStream& source, bool closingMark)
    : mSource(&source), mOwnsSource(false), mClosingMark(closingMark)
{}

GHexEncode::GHexEncode(GInStream* source, bool closingMark)
    : mSource(source), mOwnsSource(true), mClosingMark(closingMark)
{}

GHexEncode::~GHexEncode()
{
    if (mOwnsSource)
        delete mSource;
}

GInStream* GHexEncode::Clone()
{
    GInStream* sourceClone = mSource->Clone();
    if (!sourceClone)
        return nullptr;
    auto* clone = new GHexEncode(sourceClone, mClosingMark);
    clone->mHeldDigit = mHeldDigit;
    clone->mEnded = mEnded;
    return clone;
}

int32 GHexEncode::BytesToAsk(int32 count) const
{
    if (count % 2 == 0)
        return count / 2;
    return mHeldDigit ? (count - 1) / 2 : (count + 1) / 2;
}

int32 GHexEncode::Read(GBuffer& out, int32 count)
{
    out.SetLength(0);
    if (mEnded)
        return -1;
    const int32 asked = BytesToAsk(count);
    GBuffer bytes;
    int32 got = 0;
    bool shortRead = false;
    if (asked >= 1) {
        got = std::max(0, mSource->Read(bytes, asked));
        shortRead = got < asked;
    }
    const int32 available = 2 * got + (mHeldDigit ? 1 : 0);
    int32 written = std::max(0, std::min(available, count));
    int32 left = written;
    if (mHeldDigit && left > 0) {
        out.AppendByte(mHeldDigit);
        mHeldDigit = 0;
        --left;
    }
    const uint8* data = bytes.GetData();
    for (int32 i = 0; left > 0; ++i) {
        out.AppendByte(kLowerHexDigits[data[i] >> 4]);
        const char low = kLowerHexDigits[data[i] & 0x0F];
        if (--left == 0) {
            mHeldDigit = low;
            break;
        }
        out.AppendByte(low);
        --left;
    }
    if (shortRead) {
        if (mClosingMark) {
            out.AppendByte('>');
            ++written;
        }
        mEnded = true;
    }
    return written == 0 && mEnded ? -1 : written;
}

void GHexEncode::Rewind()
{
    mSource->Rewind();
    mEnded = false;
    mHeldDigit = 0;
}
