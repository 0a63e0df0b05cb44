#pragma once

#include "foundation/core/GBuffer.h"

#include <cstring>
#include <vector>

// Reads a buffer as a sequence of bytes or of 16-bit units (machine order) and
// writes such a sequence back, so the text helpers can work on either form alike.
namespace GBufferValues {

template <typename Value>
std::vector<Value> Read(const GBuffer& buffer)
{
    const int count = buffer.GetLength() / static_cast<int>(sizeof(Value));
    std::vector<Value> values(static_cast<size_t>(count));
    if (count > 0)
        std::memcpy(values.data(), buffer.GetData(), values.size() * sizeof(Value));
    return values;
}

template <typename Value>
void Write(GBuffer& buffer, const std::vector<Value>& values)
{
    buffer.SetBytes(values.data(), static_cast<int>(values.size() * sizeof(Value)));
}

inline unsigned short ReadUnit(const GBuffer& buffer, int index)
{
    unsigned short unit;
    std::memcpy(&unit, buffer.GetData() + 2 * index, sizeof unit);
    return unit;
}

inline int UnitCount(const GBuffer& buffer)
{
    return buffer.GetLength() / 2;
}

}  // namespace GBufferValues
