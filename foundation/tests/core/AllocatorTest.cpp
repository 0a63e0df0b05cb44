#include "foundation/core/GAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// The allocator takes memory for small cells in chunks of 1 MiB.
constexpr int64 kChunkSize = 1048576;

#if TRAVOK_ALLOCATOR_PASSTHROUGH
#define SKIP_WHEN_PASSING_THROUGH() GTEST_SKIP() << "the allocator passes through to the heap"
#else
#define SKIP_WHEN_PASSING_THROUGH() (void)0
#endif

class Allocator : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WHEN_PASSING_THROUGH();
        mAllocator = GAllocator::Instance();
        mAllocator->Compact(-1);  // start from an empty cache
    }

    // Allocates and frees blocks so that they end up cached; returns their rounded total.
    int64 CacheMediumBlocks(uint64 inSize, int inCount)
    {
        std::vector<void*> theBlocks;
        for (int theIndex = 0; theIndex < inCount; ++theIndex)
            theBlocks.push_back(mAllocator->Allocate(inSize));
        for (void* theBlock : theBlocks)
            mAllocator->Free(theBlock, inSize);
        return static_cast<int64>((inSize + 7) / 8 * 8) * inCount;
    }

    GAllocator* mAllocator = nullptr;
};

TEST_F(Allocator, InstanceIsOneObject)
{
    EXPECT_EQ(GAllocator::Instance(), mAllocator);
}

TEST_F(Allocator, FreedCellIsReusedBySameClass)
{
    struct Case {
        uint64 mFirst, mSecond;
    };
    for (const Case theCase : {Case{1, 8}, Case{8, 3}, Case{121, 128}, Case{57, 64}}) {
        void* theBlock = mAllocator->Allocate(theCase.mFirst);
        std::memset(theBlock, 0xAB, theCase.mFirst);
        mAllocator->Free(theBlock, theCase.mFirst);
        void* theAgain = mAllocator->Allocate(theCase.mSecond);
        EXPECT_EQ(theAgain, theBlock) << theCase.mFirst << " then " << theCase.mSecond;
        mAllocator->Free(theAgain, theCase.mSecond);
    }
}

TEST_F(Allocator, FreedMediumBlockIsReusedBySameRoundedSize)
{
    struct Case {
        uint64 mFirst, mSecond;
    };
    for (const Case theCase : {Case{129, 136}, Case{136, 130}, Case{2041, 2048}, Case{1000, 1000}}) {
        void* theBlock = mAllocator->Allocate(theCase.mFirst);
        std::memset(theBlock, 0xCD, theCase.mFirst);
        mAllocator->Free(theBlock, theCase.mFirst);
        void* theAgain = mAllocator->Allocate(theCase.mSecond);
        EXPECT_EQ(theAgain, theBlock) << theCase.mFirst << " then " << theCase.mSecond;
        mAllocator->Free(theAgain, theCase.mSecond);
    }
}

TEST_F(Allocator, MediumBlocksAreCachedButLargeBlocksAreNot)
{
    struct Case {
        uint64 mSize;
        int64 mCached;
    };
    for (const Case theCase : {Case{129, 136}, Case{2048, 2048}, Case{2049, 0}, Case{100000, 0}}) {
        void* theBlock = mAllocator->Allocate(theCase.mSize);
        std::memset(theBlock, 0xEF, theCase.mSize);
        mAllocator->Free(theBlock, theCase.mSize);
        EXPECT_EQ(mAllocator->Compact(-1) % kChunkSize, theCase.mCached) << theCase.mSize;
    }
}

TEST_F(Allocator, CellsOfANewChunkAreHandedOutInAddressOrder)
{
    // Nothing else uses 120-byte cells, so the first one opens a fresh chunk.
    auto* theFirst = static_cast<uint8*>(mAllocator->Allocate(120));
    auto* theSecond = static_cast<uint8*>(mAllocator->Allocate(117));
    EXPECT_EQ(theSecond, theFirst + 120);
    mAllocator->Free(theSecond, 117);
    mAllocator->Free(theFirst, 120);
    EXPECT_EQ(mAllocator->Compact(-1), kChunkSize);
}

TEST_F(Allocator, CompactionReleasesOnlyChunksWithoutCellsInUse)
{
    const int theCellsPerChunk = static_cast<int>(kChunkSize / 120);
    std::vector<void*> theCells;
    for (int theIndex = 0; theIndex < 2 * theCellsPerChunk; ++theIndex)
        theCells.push_back(mAllocator->Allocate(120));
    void* theKept = theCells.back();
    theCells.pop_back();
    for (void* theCell : theCells)
        mAllocator->Free(theCell, 120);
    EXPECT_EQ(mAllocator->Compact(-1), kChunkSize);
    std::memset(theKept, 0x11, 120);
    mAllocator->Free(theKept, 120);
    EXPECT_EQ(mAllocator->Compact(-1), kChunkSize);
    EXPECT_EQ(mAllocator->Compact(-1), 0);
}

TEST_F(Allocator, CompactionReportsMediumBlocksAndChunks)
{
    void* theCell = mAllocator->Allocate(120);
    mAllocator->Free(theCell, 120);
    const int64 theMedium = CacheMediumBlocks(136, 3) + CacheMediumBlocks(2048, 2);
    EXPECT_EQ(mAllocator->Compact(-1), kChunkSize + theMedium);
}

TEST_F(Allocator, LimitedCompactionReleasesLargestBlocksFirstAndKeepsChunks)
{
    void* theCell = mAllocator->Allocate(120);
    mAllocator->Free(theCell, 120);
    CacheMediumBlocks(2048, 600);
    CacheMediumBlocks(136, 600);
    EXPECT_EQ(mAllocator->Compact(1000), 600 * 2048 + 400 * 136);
    EXPECT_EQ(mAllocator->Compact(1000), 200 * 136 + kChunkSize);
}

TEST_F(Allocator, LimitReachedOnTheLastCachedBlockStillKeepsChunks)
{
    void* theCell = mAllocator->Allocate(120);
    mAllocator->Free(theCell, 120);
    CacheMediumBlocks(1024, 1000);
    EXPECT_EQ(mAllocator->Compact(1000), 1000 * 1024);
    EXPECT_EQ(mAllocator->Compact(1000), kChunkSize);
}

TEST_F(Allocator, LimitBelowOneMeansNoLimit)
{
    for (int32 theLimit : {0, -1, -5}) {
        const int64 theCached = CacheMediumBlocks(512, 1500);
        EXPECT_EQ(mAllocator->Compact(theLimit), theCached) << theLimit;
        EXPECT_EQ(mAllocator->Compact(theLimit), 0) << theLimit;
    }
}

TEST_F(Allocator, IdleReleasesAThousandBlocks)
{
    CacheMediumBlocks(1024, 1200);
    mAllocator->Idle();
    EXPECT_EQ(mAllocator->Compact(-1), 200 * 1024);
}

TEST_F(Allocator, FreeingTenMillionBlocksCompactsFully)
{
    CacheMediumBlocks(2040, 1);
    // Wherever the free counter stands, this many frees pass the compaction point.
    for (int theStep = 0; theStep <= GAllocator::kFreesBetweenCompactions; ++theStep)
        mAllocator->Free(mAllocator->Allocate(8), 8);
    EXPECT_EQ(mAllocator->Compact(-1) % kChunkSize, 0);
}

TEST_F(Allocator, RetryFlagRoundTrips)
{
    for (bool theRetry : {true, false}) {
        mAllocator->SetRetryAllocation(theRetry);
        EXPECT_EQ(mAllocator->GetRetryAllocation(), theRetry);
    }
}

#if defined(__SANITIZE_ADDRESS__)
// A freed cell stays poisoned until it is handed out again: touching it stops the program.
TEST(AllocatorDeathTest, TouchingAFreedCellIsReported)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (uint64 theSize : {8, 120, 2048}) {
        EXPECT_DEATH(
            {
                GAllocator* theAllocator = GAllocator::Instance();
                auto* theBlock = static_cast<volatile uint8*>(theAllocator->Allocate(theSize));
                theAllocator->Free(const_cast<uint8*>(theBlock), theSize);
                theBlock[theSize - 1] = 1;
            },
            "use-after-poison")
            << theSize;
    }
}
#endif

// Blocks freed on another thread are handed out again, and a thread's cache goes back when it ends.
TEST(AllocatorThreads, CellsFreedByAnotherThreadComeBackWhenItEnds)
{
    GAllocator* theAllocator = GAllocator::Instance();
    theAllocator->Compact(-1);
    // Nothing else uses 120-byte cells: all of them lie in one chunk.
    std::vector<void*> theCells;
    for (int theIndex = 0; theIndex < 1000; ++theIndex)
        theCells.push_back(theAllocator->Allocate(120));
    std::thread([&] {
        for (void* theCell : theCells)
            theAllocator->Free(theCell, 120);
    }).join();
    EXPECT_EQ(theAllocator->Compact(-1), kChunkSize);
}

TEST(AllocatorThreads, ConcurrentUseKeepsBlocksIntact)
{
    GAllocator* theAllocator = GAllocator::Instance();
    std::vector<std::thread> theThreads;
    std::atomic<int> theCorrupt{0};
    for (int theThread = 0; theThread < 6; ++theThread)
        theThreads.emplace_back([theAllocator, theThread, &theCorrupt] {
            std::mt19937 theRandom(theThread);
            std::vector<std::pair<uint8*, uint64>> theBlocks;
            for (int theStep = 0; theStep < 20000; ++theStep) {
                if (theBlocks.size() > 64 || (!theBlocks.empty() && theRandom() % 2 == 0)) {
                    auto [theBlock, theSize] = theBlocks.back();
                    theBlocks.pop_back();
                    for (uint64 theIndex = 0; theIndex < theSize; ++theIndex)
                        if (theBlock[theIndex] != uint8(theThread))
                            ++theCorrupt;
                    theAllocator->Free(theBlock, theSize);
                    continue;
                }
                const uint64 theSize = 1 + theRandom() % 3000;
                auto* theBlock = static_cast<uint8*>(theAllocator->Allocate(theSize));
                std::memset(theBlock, theThread, theSize);
                theBlocks.emplace_back(theBlock, theSize);
            }
            for (auto [theBlock, theSize] : theBlocks)
                theAllocator->Free(theBlock, theSize);
        });
    for (auto& theThread : theThreads)
        theThread.join();
    EXPECT_EQ(theCorrupt, 0);
}

}  // namespace
