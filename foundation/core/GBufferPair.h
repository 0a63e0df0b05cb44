#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GRelocatable.h"

#include <type_traits>

// Two byte strings that belong together: a name and its value, a part name and a file path.
struct GBufferPair {
    GBufferPair() = default;
    GBufferPair(const GBuffer& inFirst, const GBuffer& inSecond) : first(inFirst), second(inSecond) {}

    GBuffer first;
    GBuffer second;
};

template <>
struct GIsRelocatable<GBufferPair> : std::true_type {};
