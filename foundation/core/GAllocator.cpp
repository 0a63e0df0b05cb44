#include "foundation/core/GAllocator.h"

#include "foundation/core/GAllocatorOutOfMemory.h"

#include <algorithm>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TRAVOK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRAVOK_ADDRESS_SANITIZER 1
#endif
#endif

#if TRAVOK_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
// The allocator itself keeps its links in free (poisoned) blocks.
#define TRAVOK_NO_ADDRESS_CHECKS __attribute__((no_sanitize_address))

// Freed blocks wait on lists linked through the blocks themselves, which stay poisoned; the leak
// checker skips poisoned words unless told otherwise, and would take every cached block for a leak.
extern "C" const char* __lsan_default_options()
{
    return "use_poisoned=1";
}
#else
#define ASAN_POISON_MEMORY_REGION(inAddress, inSize) ((void)(inAddress), (void)(inSize))
#define ASAN_UNPOISON_MEMORY_REGION(inAddress, inSize) ((void)(inAddress), (void)(inSize))
#define TRAVOK_NO_ADDRESS_CHECKS
#endif

struct GAllocator::Chunk {
    uint8* mMemory;
    void* mFreeCells;
    uint64 mCellSize;
    uint32 mFreeCount;  // cells on the list and cells never threaded yet
    uint32 mCellCount;
    Chunk* mNext;
    uint32 mThreaded;  // cells from the start that have been threaded onto the list

    // Cells on mFreeCells.
    uint32 Listed() const { return mFreeCount - (mCellCount - mThreaded); }

    // Makes at least inWanted cells available on the list (fewer when the chunk has no more):
    // the next untouched cells, in ascending address order at its head. A new chunk is threaded
    // as it is used, so that starting up does not write to every cell of every chunk.
    void ThreadCells(uint32 inWanted);

    bool Contains(const void* inBlock) const
    {
        const auto* theBlock = static_cast<const uint8*>(inBlock);
        return theBlock >= mMemory && theBlock < mMemory + kChunkSize;
    }
};

struct GAllocator::Pool {
    uint64 mCellSize;
    Chunk* mFirstChunk;
    Chunk* mAllocationChunk;
    Chunk* mLookupChunk;
};

namespace {

// A free cell or cached medium block holds the address of the next one.
TRAVOK_NO_ADDRESS_CHECKS void* LoadNext(void* inBlock)
{
    return *static_cast<void**>(inBlock);
}

TRAVOK_NO_ADDRESS_CHECKS void StoreNext(void* inBlock, void* inNext)
{
    *static_cast<void**>(inBlock) = inNext;
}

void* PopBlock(void*& ioHead)
{
    void* theBlock = ioHead;
    ioHead = LoadNext(theBlock);
    return theBlock;
}

void PushBlock(void*& ioHead, void* inBlock)
{
    StoreNext(inBlock, ioHead);
    ioHead = inBlock;
}

// Under AddressSanitizer a block is poisoned from its free until it is handed out again, so any
// use of a freed cell or medium block is reported; elsewhere these do nothing.
void MarkFree(void* inBlock, uint64 inSize)
{
    ASAN_POISON_MEMORY_REGION(inBlock, inSize);
}

void MarkInUse(void* inBlock, uint64 inSize)
{
    ASAN_UNPOISON_MEMORY_REGION(inBlock, inSize);
}

}  // namespace

// Threading a new chunk as it is used: a page of cells at a time.
constexpr uint64 kThreadBytes = 4096;

void GAllocator::Chunk::ThreadCells(uint32 inWanted)
{
    const uint32 theListed = Listed();
    if (theListed >= inWanted || mThreaded == mCellCount)
        return;
    const uint32 theBatch = std::max<uint32>(
        inWanted - theListed, static_cast<uint32>(std::max<uint64>(1, kThreadBytes / mCellSize)));
    const uint32 theEnd = std::min(mCellCount, mThreaded + theBatch);
    for (uint32 theIndex = theEnd; theIndex > mThreaded; --theIndex)
        PushBlock(mFreeCells, mMemory + (theIndex - 1) * mCellSize);
    mThreaded = theEnd;
}

GAllocator* GAllocator::Instance()
{
    static GAllocator* sInstance = new GAllocator();
    return sInstance;
}

GAllocator::GAllocator() : mPools(), mFreeLists(), mRetry(false), mFreeCount(0)
{
    try {
        for (uint64 theSize = 8; theSize <= kLargestCell; theSize += 8)
            mPools[theSize] = new Pool{theSize, nullptr, nullptr, nullptr};
        GAllocatorOutOfMemory::Install();
    } catch (...) {
        for (Pool* thePool : mPools)
            delete thePool;
        throw;
    }
}

uint64 GAllocator::RoundedSize(uint64 inSize)
{
    // Zero-byte requests are served as the smallest cell.
    return inSize == 0 ? 8 : (inSize + 7) & ~uint64(7);
}

#if TRAVOK_ALLOCATOR_PASSTHROUGH

// Under sanitizers every block goes to the system heap so that misuse is caught.
void* GAllocator::Allocate(uint64 inSize)
{
    return ::operator new[](RoundedSize(inSize));
}

void GAllocator::Free(void* inBlock, uint64)
{
    ::operator delete[](inBlock);
}

int64 GAllocator::Compact(int32)
{
    return 0;
}

#else

// Freed blocks of up to kLargestMedium bytes first go to a cache of the freeing thread, one list
// per rounded size, and are handed out from there again without the lock. A list that overflows
// gives its older half back to the pools and lists; an empty one takes a batch from them. Compact
// and Idle return the calling thread's cache first, and a thread's cache goes back when it ends.
// Frees are counted per thread and added to the free counter under the lock; a thread adds them
// at the latest when its own count would reach the next full compaction.
struct GAllocator::ThreadCache {
    static constexpr uint32 kClasses = kLargestMedium / 8 + 1;

    void* mHeads[kClasses];
    uint32 mCounts[kClasses];
    int32 mPendingFrees;
    // Frees this thread may count before the next full compaction can be due.
    int32 mFreeBudget;
    // Registered to be returned when the thread ends.
    bool mRegistered;
    // The thread is ending: blocks go straight back to the pools and lists.
    bool mClosed;

    static ThreadCache& Local()
    {
        static thread_local ThreadCache sCache;  // zero-initialised, no destructor
        return sCache;
    }

    // Blocks a list holds at most: more of the small ones, about 16 KiB of the larger ones.
    static uint32 Limit(uint64 inRounded)
    {
        return inRounded <= kLargestCell ? 64 : std::max<uint32>(4, static_cast<uint32>(16384 / inRounded));
    }

    struct Returner {
        ~Returner()
        {
            GAllocator* theAllocator = GAllocator::Instance();
            ThreadCache& theCache = Local();
            PUNIXMutexLocker theLocker(theAllocator->mLock);
            theAllocator->FlushCache(theCache);
            theCache.mClosed = true;
            theAllocator->CountFrees(theCache);
        }
    };

    // Called with the lock held, once per thread.
    void Register()
    {
        static thread_local Returner sReturner;
        (void)sReturner;
        mRegistered = true;
    }
};

void* GAllocator::Allocate(uint64 inSize)
{
    const uint64 theRounded = RoundedSize(inSize);
    if (theRounded > kLargestMedium)
        return ::operator new[](inSize);
    ThreadCache& theCache = ThreadCache::Local();
    void*& theHead = theCache.mHeads[theRounded / 8];
    void* theBlock = nullptr;
    if (theHead != nullptr) {
        theBlock = PopBlock(theHead);
        --theCache.mCounts[theRounded / 8];
    } else {
        theBlock = RefillAndAllocate(theCache, theRounded);
    }
    MarkInUse(theBlock, theRounded);
    return theBlock;
}

void GAllocator::Free(void* inBlock, uint64 inSize)
{
    if (inBlock == nullptr)
        return;
    const uint64 theRounded = RoundedSize(inSize);
    ThreadCache& theCache = ThreadCache::Local();
    if (theRounded > kLargestMedium) {
        ::operator delete[](inBlock);
    } else if (theCache.mClosed) {
        MarkFree(inBlock, theRounded);
        PUNIXMutexLocker theLocker(mLock);
        ReturnBlock(inBlock, theRounded);
    } else {
        MarkFree(inBlock, theRounded);
        const uint64 theClass = theRounded / 8;
        PushBlock(theCache.mHeads[theClass], inBlock);
        const uint32 theLimit = ThreadCache::Limit(theRounded);
        if (++theCache.mCounts[theClass] > theLimit) {
            PUNIXMutexLocker theLocker(mLock);
            FlushClass(theCache, theRounded, theLimit / 2);
        }
    }
    if (++theCache.mPendingFrees >= theCache.mFreeBudget) {
        PUNIXMutexLocker theLocker(mLock);
        CountFrees(theCache);
    }
}

int64 GAllocator::Compact(int32 inMaxBlocks)
{
    PUNIXMutexLocker theLocker(mLock);
    FlushCache(ThreadCache::Local());
    return CompactLocked(inMaxBlocks);
}

void* GAllocator::RefillAndAllocate(ThreadCache& ioCache, uint64 inRounded)
{
    {
        PUNIXMutexLocker theLocker(mLock);
        if (!ioCache.mRegistered)
            ioCache.Register();
        const uint32 theWanted = ioCache.mClosed ? 0 : ThreadCache::Limit(inRounded) / 2;
        void* theBlock = nullptr;
        void** theSource = nullptr;
        uint32 theAvailable = 0;
        if (inRounded <= kLargestCell) {
            Pool& thePool = *mPools[inRounded];
            theBlock = AllocateCell(thePool);
            Chunk* theChunk = thePool.mAllocationChunk;
            theSource = &theChunk->mFreeCells;
            theAvailable = std::min(theWanted, theChunk->mFreeCount);
            theChunk->ThreadCells(theAvailable);
            theChunk->mFreeCount -= theAvailable;
        } else if (mFreeLists[inRounded] != nullptr) {
            theBlock = PopBlock(mFreeLists[inRounded]);
            theSource = &mFreeLists[inRounded];
            theAvailable = theWanted;
        }
        if (theBlock != nullptr) {
            // The next blocks of the source, in their order, become the thread's list.
            uint32 theTaken = 0;
            void* theFirst = *theSource;
            void* theLast = nullptr;
            for (void* theNext = theFirst; theNext != nullptr && theTaken < theAvailable; ++theTaken) {
                theLast = theNext;
                theNext = LoadNext(theNext);
            }
            if (theLast != nullptr) {
                *theSource = LoadNext(theLast);
                StoreNext(theLast, nullptr);
                ioCache.mHeads[inRounded / 8] = theFirst;
                ioCache.mCounts[inRounded / 8] = theTaken;
            }
            return theBlock;
        }
    }
    // The system heap needs no lock of ours; other threads keep going meanwhile.
    return ::operator new[](inRounded);
}

void GAllocator::ReturnBlock(void* inBlock, uint64 inRounded)
{
    if (inRounded <= kLargestCell)
        FreeCell(*mPools[inRounded], inBlock);
    else
        PushBlock(mFreeLists[inRounded], inBlock);
}

void GAllocator::FlushClass(ThreadCache& ioCache, uint64 inRounded, uint32 inKeep)
{
    const uint64 theClass = inRounded / 8;
    // The most recently freed blocks stay; the older ones go back.
    void* theRest = ioCache.mHeads[theClass];
    if (inKeep == 0) {
        ioCache.mHeads[theClass] = nullptr;
    } else {
        void* theLastKept = theRest;
        for (uint32 theIndex = 1; theIndex < inKeep && theLastKept != nullptr; ++theIndex)
            theLastKept = LoadNext(theLastKept);
        if (theLastKept == nullptr)
            return;
        theRest = LoadNext(theLastKept);
        StoreNext(theLastKept, nullptr);
    }
    while (theRest != nullptr) {
        ReturnBlock(PopBlock(theRest), inRounded);
        --ioCache.mCounts[theClass];
    }
}

void GAllocator::FlushCache(ThreadCache& ioCache)
{
    for (uint64 theClass = 1; theClass < ThreadCache::kClasses; ++theClass)
        if (ioCache.mHeads[theClass] != nullptr)
            FlushClass(ioCache, theClass * 8, 0);
}

void GAllocator::CountFrees(ThreadCache& ioCache)
{
    if (!ioCache.mRegistered && !ioCache.mClosed)
        ioCache.Register();
    // The free counter c goes up by one per free; the free that finds c at
    // kFreesBetweenCompactions sets it to 0 and compacts fully.
    while (ioCache.mPendingFrees > 0) {
        const int32 theUntilCompaction = kFreesBetweenCompactions - mFreeCount + 1;
        if (ioCache.mPendingFrees < theUntilCompaction) {
            mFreeCount += ioCache.mPendingFrees;
            ioCache.mPendingFrees = 0;
            break;
        }
        ioCache.mPendingFrees -= theUntilCompaction;
        mFreeCount = 0;
        FlushCache(ioCache);
        CompactLocked(-1);
    }
    ioCache.mFreeBudget = kFreesBetweenCompactions - mFreeCount + 1;
}

int64 GAllocator::CompactLocked(int32 inMaxBlocks)
{
    bool theLimitReached = false;
    int64 theTotal = ReleaseFreeLists(inMaxBlocks, theLimitReached);
    if (!theLimitReached)
        theTotal += ReleaseEmptyChunks();
    return theTotal;
}

#endif

void GAllocator::Idle()
{
    PUNIXMutexLocker theLocker(mLock);
    Compact(kIdleCompactLimit);
}

void GAllocator::SetRetryAllocation(bool inRetry)
{
    PUNIXMutexLocker theLocker(mLock);
    mRetry = inRetry;
}

bool GAllocator::GetRetryAllocation() const
{
    return mRetry;
}

void* GAllocator::AllocateCell(Pool& inPool)
{
    Chunk* theChunk = inPool.mAllocationChunk;
    if (theChunk == nullptr || theChunk->mFreeCount == 0) {
        theChunk = inPool.mFirstChunk;
        while (theChunk != nullptr && theChunk->mFreeCount == 0)
            theChunk = theChunk->mNext;
        inPool.mAllocationChunk = nullptr;
        if (theChunk == nullptr)
            theChunk = NewChunk(inPool);
        inPool.mAllocationChunk = theChunk;
    }
    theChunk->ThreadCells(1);
    --theChunk->mFreeCount;
    return PopBlock(theChunk->mFreeCells);
}

GAllocator::Chunk* GAllocator::NewChunk(Pool& inPool)
{
    auto* theChunk = new Chunk{nullptr, nullptr, inPool.mCellSize, 0, 0, nullptr, 0};
    try {
        theChunk->mMemory = new uint8[kChunkSize];
    } catch (...) {
        delete theChunk;
        throw;
    }
    const auto theCount = static_cast<uint32>(kChunkSize / inPool.mCellSize);
    theChunk->mCellCount = theCount;
    theChunk->mFreeCount = theCount;
    // Every cell is free; the tail beyond the last cell is never handed out.
    MarkFree(theChunk->mMemory, kChunkSize);
    theChunk->mNext = inPool.mFirstChunk;
    inPool.mFirstChunk = theChunk;
    return theChunk;
}

void GAllocator::FreeCell(Pool& inPool, void* inBlock)
{
    Chunk* theChunk = inPool.mLookupChunk;
    if (theChunk == nullptr || !theChunk->Contains(inBlock)) {
        for (theChunk = inPool.mFirstChunk; theChunk != nullptr; theChunk = theChunk->mNext) {
            inPool.mLookupChunk = theChunk;
            if (theChunk->Contains(inBlock))
                break;
        }
    }
    if (theChunk == nullptr)
        return;  // not a block of this pool: a caller error with no defined response
    PushBlock(theChunk->mFreeCells, inBlock);
    ++theChunk->mFreeCount;
}

int64 GAllocator::ReleaseFreeLists(int32 inMaxBlocks, bool& outLimitReached)
{
    int64 theTotal = 0;
    int32 theReleased = 0;
    for (uint64 theSize = kLargestMedium; theSize > kLargestCell; theSize -= 8) {
        void*& theHead = mFreeLists[theSize];
        while (theHead != nullptr) {
            void* theBlock = PopBlock(theHead);
            MarkInUse(theBlock, theSize);
            ::operator delete[](theBlock);
            theTotal += static_cast<int64>(theSize);
            if (inMaxBlocks > 0 && ++theReleased >= inMaxBlocks) {
                outLimitReached = true;
                return theTotal;
            }
        }
    }
    return theTotal;
}

int64 GAllocator::ReleaseEmptyChunks()
{
    int64 theTotal = 0;
    for (uint64 theSize = 8; theSize <= kLargestCell; theSize += 8) {
        Pool& thePool = *mPools[theSize];
        Chunk** theLink = &thePool.mFirstChunk;
        while (Chunk* theChunk = *theLink) {
            if (theChunk->mFreeCount != theChunk->mCellCount) {
                theLink = &theChunk->mNext;
                continue;
            }
            *theLink = theChunk->mNext;
            MarkInUse(theChunk->mMemory, kChunkSize);
            delete[] theChunk->mMemory;
            delete theChunk;
            theTotal += static_cast<int64>(kChunkSize);
            thePool.mAllocationChunk = nullptr;
            thePool.mLookupChunk = nullptr;
        }
    }
    return theTotal;
}
