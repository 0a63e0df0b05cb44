#pragma once

#include "foundation/core/GAllocator.h"

#include <cstddef>

// Small objects that are created and destroyed often take their blocks from the
// small-block allocator instead of the system heap.
class GFastAllocatable {
public:
    static void* operator new(std::size_t inSize) { return GAllocator::Instance()->Allocate(inSize); }
    static void operator delete(void* inBlock, std::size_t inSize)
    {
        GAllocator::Instance()->Free(inBlock, inSize);
    }

protected:
    GFastAllocatable() = default;
    ~GFastAllocatable() = default;
};
