#include "foundation/core/GMurmurHash2.h"

#include <cstring>

uint32 GMurmurHash2(const void* inBytes, int32 inLength, uint32 inSeed)
{
    constexpr uint32 kMultiplier = 0x5bd1e995;
    constexpr int kShift = 24;

    const auto* bytes = static_cast<const uint8*>(inBytes);
    int32 remaining = inLength > 0 ? inLength : 0;
    uint32 hash = inSeed ^ uint32(remaining);
    for (; remaining >= 4; remaining -= 4, bytes += 4) {
        uint32 block;
        std::memcpy(&block, bytes, sizeof block);
        block *= kMultiplier;
        block ^= block >> kShift;
        block *= kMultiplier;
        hash *= kMultiplier;
        hash ^= block;
    }
    switch (remaining) {
    case 3:
        hash ^= uint32(bytes[2]) << 16;
        [[fallthrough]];
    case 2:
        hash ^= uint32(bytes[1]) << 8;
        [[fallthrough]];
    case 1:
        hash ^= uint32(bytes[0]);
        hash *= kMultiplier;
        break;
    default:
        break;
    }
    hash ^= hash >> 13;
    hash *= kMultiplier;
    hash ^= hash >> 15;
    return hash;
}
