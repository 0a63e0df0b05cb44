#include "foundation/core/GInStream.h"

#include "foundation/core/GBuffer.h"

#include <algorithm>

namespace {
// Reading in slices keeps the scratch buffer of a long skip small.
constexpr int64 kSkipSlice = 0x100000;
}  // namespace

int64 GInStream::Skip(int64 count)
{
    GBuffer scratch;
    int64 total = 0;
    while (count > 0) {
        scratch.SetLength(0);
        const int32 got = Read(scratch, static_cast<int32>(std::min(count, kSkipSlice)));
        count -= got;
        if (got < 1)
            break;
        total += got;
    }
    return total;
}
