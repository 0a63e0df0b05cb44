#include "foundation/core/GHexBuffer.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GHexDigitDecoder.h"

namespace {

int HexValue(uint8 byte)
{
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    return -1;
}
}  // namespace

bool IsHexDigit(uint8 byte)
{
    return HexValue(byte) >= 0;
}

uint8 HexDigitsToByte(uint8 high, uint8 low)
{
    const int h = HexValue(high);
    const int l = HexValue(low);
    return static_cast<uint8>((h < 0 ? 0 : h) * 16 + (l < 0 ? 0 : l));
}

int32 EncodeHexBuffer(const GBuffer& bytes, GBuffer& out)
{
    const int32 length = bytes.GetLength();
    const uint8* data = bytes.GetData();
    for (int32 i = 0; i < length; ++i) {
        out.AppendByte(kLowerHexDigits[data[i] >> 4]);
        out.AppendByte(kLowerHexDigits[data[i] & 0x0F]);
    }
    return length;
}

void DecodeHexBuffer(const GBuffer& hex, GBuffer& out)
{
    GHexDigitDecoder decoder;
    const uint8* data = hex.GetData();
    for (int32 i = 0; i < hex.GetLength() && !decoder.HasEnded(); ++i)
        decoder.Feed(data[i], out);
}
