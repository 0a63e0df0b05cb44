#pragma once

#include "foundation/core/GTypes.h"
#include "foundation/core/PUNIXMutexImp.h"

// The process-wide small-block allocator behind the foundation's value types.
// Requests of 1..128 bytes come from fixed-size cells in 1 MiB chunks, 129..2048
// bytes from per-size lists of recycled blocks, larger ones from the system heap.
// Callers free a block with the size they asked for; no block carries a header.
// Freed memory stays cached until Compact runs. Each thread keeps a few freed blocks
// of each size in a cache of its own, which goes back to the pools and lists when it
// overflows, when the thread calls Compact and when the thread ends.
class GAllocator {
public:
    static constexpr uint64 kChunkSize = 1048576;
    static constexpr uint64 kLargestCell = 128;
    static constexpr uint64 kLargestMedium = 2048;
    static constexpr uint64 kReserveSize = 10485760;
    static constexpr int32 kIdleCompactLimit = 1000;
    static constexpr int32 kFreesBetweenCompactions = 10000000;

    // The one instance, created on first use.
    static GAllocator* Instance();

    // Never returns null: an exhausted heap goes through the out-of-memory policy.
    void* Allocate(uint64 inSize);
    // inSize must round to the same class as the size the block was allocated with.
    void Free(void* inBlock, uint64 inSize);
    // Releases cached memory, largest medium blocks first, then empty chunks;
    // inMaxBlocks below 1 means no limit. Returns the number of bytes released.
    int64 Compact(int32 inMaxBlocks);
    void Idle();

    // For receivers of the low-memory message: true lets the failed allocation retry.
    void SetRetryAllocation(bool inRetry);
    bool GetRetryAllocation() const;

    GAllocator(const GAllocator&) = delete;
    GAllocator& operator=(const GAllocator&) = delete;

private:
    struct Chunk;
    struct Pool;
    static constexpr int kPoolCount = 16;

    GAllocator();
    ~GAllocator() = delete;  // lives until the process ends

    struct ThreadCache;
    friend struct ThreadCache;

    static uint64 RoundedSize(uint64 inSize);
    void* AllocateCell(Pool& inPool);
    void FreeCell(Pool& inPool, void* inBlock);
    Chunk* NewChunk(Pool& inPool);
    int64 ReleaseFreeLists(int32 inMaxBlocks, bool& outLimitReached);
    int64 ReleaseEmptyChunks();
    int64 CompactLocked(int32 inMaxBlocks);

    // The per-thread cache in front of the pools and lists (see GAllocator.cpp).
    void* RefillAndAllocate(ThreadCache& ioCache, uint64 inRounded);
    void FlushClass(ThreadCache& ioCache, uint64 inRounded, uint32 inKeep);
    void FlushCache(ThreadCache& ioCache);
    void CountFrees(ThreadCache& ioCache);
    void ReturnBlock(void* inBlock, uint64 inRounded);

    PUNIXMutexImp mLock;
    Pool* mPools[kLargestCell + 1];
    void* mFreeLists[kLargestMedium + 1];
    bool mRetry;
    int32 mFreeCount;
};

// While one lives on a thread, an allocation failure on that thread throws
// std::bad_alloc at once instead of running the out-of-memory policy, so the
// memory reserve is kept for real shortages (used where giving up is harmless).
class GAllocationFailFastScope {
public:
    GAllocationFailFastScope();
    ~GAllocationFailFastScope();
    GAllocationFailFastScope(const GAllocationFailFastScope&) = delete;
    GAllocationFailFastScope& operator=(const GAllocationFailFastScope&) = delete;

    static bool IsActive();
};
