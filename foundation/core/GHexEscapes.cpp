#include "foundation/core/GBuffer.h"
#include "foundation/core/GBufferUtilities.h"
#include "foundation/core/GHexBuffer.h"

namespace {

// A non-hex character counts as 0xFF: as the high digit it gives the high half F,
// as the low digit it makes the whole byte 0xFF.
uint8 DecodePair(uint8 high, uint8 low)
{
    if (!IsHexDigit(low))
        return 0xFF;
    if (!IsHexDigit(high))
        return static_cast<uint8>(0xF0 | HexDigitsToByte('0', low));
    return HexDigitsToByte(high, low);
}

}  // namespace

void DecodeHexWithEscapes(const char* bytes, int32 length, GBuffer& out)
{
    out.SetLength(0);
    const GBuffer lineEnd = GLineEndBytes();
    uint8 previous = 0;
    for (int32 i = 0; i + 1 < length; i += 2) {
        const uint8 byte = DecodePair(static_cast<uint8>(bytes[i]), static_cast<uint8>(bytes[i + 1]));
        const bool escaped = i > 0 && GIsEscapeLead(previous);
        if (escaped && byte == 't') {
            out.GetData()[out.GetLength() - 1] = '\t';
        } else if (escaped && byte == 'n') {
            out.SetLength(out.GetLength() - 1);
            out += lineEnd;
        } else {
            out.AppendByte(byte);
        }
        previous = byte;
    }
}
