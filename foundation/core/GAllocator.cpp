#include "foundation/core/GAllocator.h"

#include "foundation/core/GAllocatorOutOfMemory.h"

#include <new>

struct GAllocator::Chunk {
    uint8* mMemory;
    void* mFreeCells;
    uint64 mCellSize;
    uint32 mFreeCount;
    uint32 mCellCount;
    Chunk* mNext;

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
void*& NextOf(void* inBlock)
{
    return *static_cast<void**>(inBlock);
}

void* PopBlock(void*& ioHead)
{
    void* theBlock = ioHead;
    ioHead = NextOf(theBlock);
    return theBlock;
}

void PushBlock(void*& ioHead, void* inBlock)
{
    NextOf(inBlock) = ioHead;
    ioHead = inBlock;
}

}  // namespace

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

void* GAllocator::Allocate(uint64 inSize)
{
    const uint64 theRounded = RoundedSize(inSize);
    if (theRounded > kLargestMedium)
        return ::operator new[](inSize);
    {
        PUNIXMutexLocker theLocker(mLock);
        if (theRounded <= kLargestCell)
            return AllocateCell(*mPools[theRounded]);
        void*& theHead = mFreeLists[theRounded];
        if (theHead != nullptr)
            return PopBlock(theHead);
    }
    // The system heap needs no lock of ours; other threads keep going meanwhile.
    return ::operator new[](theRounded);
}

void GAllocator::Free(void* inBlock, uint64 inSize)
{
    if (inBlock == nullptr)
        return;
    const uint64 theRounded = RoundedSize(inSize);
    if (theRounded > kLargestMedium)
        ::operator delete[](inBlock);
    PUNIXMutexLocker theLocker(mLock);
    if (theRounded <= kLargestCell)
        FreeCell(*mPools[theRounded], inBlock);
    else if (theRounded <= kLargestMedium)
        PushBlock(mFreeLists[theRounded], inBlock);
    if (mFreeCount++ >= kFreesBetweenCompactions) {
        mFreeCount = 0;
        Compact(-1);
    }
}

int64 GAllocator::Compact(int32 inMaxBlocks)
{
    PUNIXMutexLocker theLocker(mLock);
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
    --theChunk->mFreeCount;
    return PopBlock(theChunk->mFreeCells);
}

GAllocator::Chunk* GAllocator::NewChunk(Pool& inPool)
{
    auto* theChunk = new Chunk{nullptr, nullptr, inPool.mCellSize, 0, 0, nullptr};
    try {
        theChunk->mMemory = new uint8[kChunkSize];
    } catch (...) {
        delete theChunk;
        throw;
    }
    const auto theCount = static_cast<uint32>(kChunkSize / inPool.mCellSize);
    theChunk->mCellCount = theCount;
    theChunk->mFreeCount = theCount;
    // Thread the cells in ascending address order, building the list from the end.
    for (uint32 theIndex = theCount; theIndex > 0; --theIndex)
        PushBlock(theChunk->mFreeCells, theChunk->mMemory + (theIndex - 1) * inPool.mCellSize);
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
            ::operator delete[](PopBlock(theHead));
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
            delete[] theChunk->mMemory;
            delete theChunk;
            theTotal += static_cast<int64>(kChunkSize);
            thePool.mAllocationChunk = nullptr;
            thePool.mLookupChunk = nullptr;
        }
    }
    return theTotal;
}
