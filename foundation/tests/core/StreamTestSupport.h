#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GInStream.h"

#include <string>

namespace streamtest {

inline GBuffer MakeBuffer(const std::string& text)
{
    return GBuffer(text.data(), static_cast<int>(text.size()));
}

inline std::string Text(const GBuffer& buffer)
{
    if (buffer.GetLength() == 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(buffer.GetData()),
                       static_cast<size_t>(buffer.GetLength()));
}

// Reads count bytes and gives them as text; "<end>" when the stream reports -1.
inline std::string ReadText(GInStream& stream, int count)
{
    GBuffer out;
    const int got = stream.Read(out, count);
    if (got == -1)
        return "<end>";
    return Text(out);
}

// Reads everything left in slices of the given size.
inline std::string ReadAll(GInStream& stream, int slice)
{
    std::string all;
    GBuffer out;
    while (stream.Read(out, slice) != -1)
        all += Text(out);
    return all;
}

}  // namespace streamtest
