#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "foundation/core/GStringEncodings.h"

#include <cstring>

// Helpers for UTF-16 text held in a buffer as 16-bit units in machine order.
namespace GUnitText {

using GStringEncodings::Unicode;

// The text converted to UTF-16 for comparison; the string itself is not changed.
inline GBuffer UnitsOf(const GString& text)
{
    return text.ToBuffer(Unicode());
}

inline int32 UnitCount(const GBuffer& units)
{
    return units.GetLength() / 2;
}

inline uint16 UnitAt(const GBuffer& units, int32 index)
{
    uint16 unit;
    std::memcpy(&unit, units.GetData() + 2 * index, sizeof unit);
    return unit;
}

// Units [start, start + count) as a new buffer.
inline GBuffer UnitRange(const GBuffer& units, int32 start, int32 count)
{
    return GBuffer(units.GetData() + 2 * start, 2 * count);
}

// Stores UTF-16 units in a string, composed to normalisation form C.
inline void StoreUnits(GString& text, const GBuffer& units)
{
    text.AssignBuffer(units, Unicode(), GString::kKeepEncoding);
}

}  // namespace GUnitText
