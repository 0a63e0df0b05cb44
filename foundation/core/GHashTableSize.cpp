#include "foundation/core/GHashTable.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

// Primes chosen so that a table keeps its load below three quarters.
constexpr int64 kCapacities[] = {13,    23,    41,    67,     89,     127,    173,     263,     307,    389,
                                 467,   587,   751,   937,    1091,   1367,   1709,    2131,    2663,   3329,
                                 4177,  5471,  8219,  10949,  13691,  16433,  19181,   21911,   27407,  32887,
                                 38371, 43853, 87701, 175433, 350843, 701653, 1403309, 2806597, 5613217};

constexpr int32 kSmallestCapacity = 7;
constexpr int32 kLargestSmallCount = 5;

}  // namespace

int32 GHashTableSize(int32 inCount)
{
    if (inCount <= kLargestSmallCount)
        return kSmallestCapacity;
    const int64 needed = int64(inCount) * 4 / 3;
    for (int64 capacity : kCapacities) {
        if (capacity > needed)
            return int32(capacity);
    }
    // Past the list the last value keeps doubling; no table can get near 2^31 slots.
    int64 capacity = kCapacities[std::size(kCapacities) - 1];
    while (capacity <= needed)
        capacity *= 2;
    return int32(std::min<int64>(capacity, std::numeric_limits<int32>::max()));
}
