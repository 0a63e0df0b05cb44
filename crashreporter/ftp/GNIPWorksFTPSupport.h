#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GUTF8Encoding.h"

// Values and small helpers that the sources speaking to the kit's FTP component share.
namespace GNIPWorksFTPSupport {

// The kit's transfer type for binary transfers.
inline constexpr int32 kBinary = 2;
// The kit's error code for a reply the protocol does not allow at that point.
inline constexpr int32 kProtocolError = 141;

inline GBuffer Decimal(int64 inValue)
{
    GBuffer text;
    text.AssignInt64(inValue);
    return text;
}

// The path as the kit takes local file names: the system path in UTF-8.
inline GBuffer SystemPathBytes(const GPathName& inPath)
{
    GBuffer bytes;
    inPath.GetSystemPath().ConvertTo(bytes, GUTF8Encoding::GetDefault());
    return bytes;
}

inline void TrimTrailingBlanks(GBuffer& ioText)
{
    int32 length = ioText.GetLength();
    while (length > 0 && ioText.GetData()[length - 1] == ' ')
        --length;
    ioText.SetLength(length);
}

}  // namespace GNIPWorksFTPSupport
