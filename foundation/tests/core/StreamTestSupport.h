#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GInStream.h"

#include "foundation/tests/TestBytes.h"

#include <string>

namespace streamtest {

using foundationtest::Bytes;
using foundationtest::Text;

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
