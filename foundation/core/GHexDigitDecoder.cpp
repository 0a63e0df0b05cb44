#include "foundation/core/GHexDigitDecoder.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GHexBuffer.h"
#include "foundation/core/GWhiteSpace.h"

bool GHexDigitDecoder::Feed(uint8 c, GBuffer& out)
{
    if (IsWhiteSpace(static_cast<char>(c)))
        return false;
    if (c == '>') {
        mEnded = true;
        if (mPending == 0)
            return false;
        out.AppendByte(HexDigitsToByte(mPending, '0'));
        mPending = 0;
        return true;
    }
    if (!IsHexDigit(c))
        throw GSimpleException(GErrorID::kInvalidDataToDecode);
    if (mPending == 0) {
        mPending = c;
        return false;
    }
    out.AppendByte(HexDigitsToByte(mPending, c));
    mPending = 0;
    return true;
}
