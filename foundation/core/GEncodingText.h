#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GTypes.h"

#include <cstring>

// Raw access to encoded text for the conversions. UTF-16 units are read and
// written with memcpy: the bytes of a buffer carry no alignment promise.
namespace GEncodingText {

inline const uint8* Bytes(const GBuffer& inText)
{
    return reinterpret_cast<const uint8*>(inText.GetData());
}

inline uint16 UnitAt(const uint8* inBytes, int32 inIndex)
{
    uint16 unit;
    std::memcpy(&unit, inBytes + 2 * inIndex, 2);
    return unit;
}

inline void PutUnit(uint8* outBytes, int32 inIndex, uint16 inUnit)
{
    std::memcpy(outBytes + 2 * inIndex, &inUnit, 2);
}

// Sizes the buffer to inLength bytes and returns its storage for writing.
inline uint8* Prepare(GBuffer& ioText, int32 inLength)
{
    ioText.SetLength(inLength);
    return inLength == 0 ? nullptr : reinterpret_cast<uint8*>(ioText.GetOwnedCString());
}

// The replacement character as one UTF-16 unit: the byte widened with its sign.
inline uint16 ReplacementUnit(int32 inReplacement)
{
    return static_cast<uint16>(static_cast<int16>(static_cast<int8>(inReplacement)));
}

}  // namespace GEncodingText
