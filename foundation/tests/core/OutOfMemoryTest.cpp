#include "foundation/core/GAllocator.h"
#include "foundation/core/GException.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using travok::testing::ImpossibleSize;
using travok::testing::RunInChild;

constexpr uint64 kMiB = 1048576;

// Kept out of reach of the optimiser, which may drop an unused new/delete pair.
void* volatile sSink = nullptr;

void AllocateImpossible() {
    sSink = new uint8[ImpossibleSize()];
    delete[] static_cast<uint8*>(sSink);
}

// Exit codes of the children: 0 is success, each failure has its own code.
enum Failure { kNoLimit = 2, kNoFailure, kWrongException, kWrongID, kReserveKept, kNoSecondFailure };

// The id of the GMemoryException that a failed allocation throws, or a Failure code.
int FailedAllocationID(const std::function<void()>& inAllocate) {
    try {
        inAllocate();
    } catch (const GMemoryException& theError) {
        return theError.GetID();
    } catch (const std::bad_alloc&) {
        return -kWrongException;
    }
    return -kNoFailure;
}

int ExpectOutOfMemory(const std::function<void()>& inAllocate) {
    const int theID = FailedAllocationID(inAllocate);
    if (theID < 0)
        return -theID;
    return theID == GException::kOutOfMemoryID ? 0 : kWrongID;
}

class OutOfMemory : public ::testing::Test {
protected:
    void SetUp() override {
        if (travok::testing::UnderSanitizer())
            GTEST_SKIP() << "sanitizers replace the heap and its out-of-memory behaviour";
        GAllocator::Instance();
    }
};

TEST_F(OutOfMemory, ExhaustedAddressSpaceReleasesReserveAndThrows2451) {
    const int theResult = RunInChild([] {
        std::vector<void*> theBlocks;
        theBlocks.reserve(4096);
        if (!travok::testing::LimitAddressSpace(48 * kMiB))
            return int(kNoLimit);
        GAllocator* theAllocator = GAllocator::Instance();
        const int theFirst = ExpectOutOfMemory([&] {
            for (;;)
                theBlocks.push_back(theAllocator->Allocate(kMiB));
        });
        if (theFirst != 0)
            return theFirst;
        // The released reserve gives room that the limit left no longer.
        try {
            for (int theIndex = 0; theIndex < 8; ++theIndex)
                theBlocks.push_back(theAllocator->Allocate(kMiB));
        } catch (const std::bad_alloc&) {
            return int(kReserveKept);
        }
        // With no reserve left, the next shortage throws again.
        const int theSecond = ExpectOutOfMemory([&] {
            for (;;)
                theBlocks.push_back(new uint8[kMiB]);
        });
        return theSecond == 0 ? 0 : int(kNoSecondFailure);
    });
    EXPECT_EQ(theResult, 0);
}

TEST_F(OutOfMemory, ImpossibleRequestThrowsMemoryException) {
    EXPECT_EQ(RunInChild([] { return ExpectOutOfMemory([] { AllocateImpossible(); }); }), 0);
}

TEST_F(OutOfMemory, FailFastScopeThrowsPlainBadAlloc) {
    const int theResult = RunInChild([] {
        {
            GAllocationFailFastScope theScope;
            if (!GAllocationFailFastScope::IsActive())
                return 2;
            if (FailedAllocationID([] { AllocateImpossible(); }) != -kWrongException)
                return 3;
        }
        if (GAllocationFailFastScope::IsActive())
            return 4;
        return ExpectOutOfMemory([] { AllocateImpossible(); });
    });
    EXPECT_EQ(theResult, 0);
}

TEST_F(OutOfMemory, ThreadsFailingTogetherEachGetMemoryException) {
    const int theResult = RunInChild([] {
        std::vector<int> theResults(6, -1);
        std::vector<std::thread> theThreads;
        for (int& theSlot : theResults)
            theThreads.emplace_back([&theSlot] {
                theSlot = 0;
                for (int theRound = 0; theRound < 200 && theSlot == 0; ++theRound)
                    theSlot = ExpectOutOfMemory([] { AllocateImpossible(); });
            });
        for (auto& theThread : theThreads)
            theThread.join();
        for (int theCode : theResults)
            if (theCode != 0)
                return theCode;
        return ExpectOutOfMemory([] { AllocateImpossible(); });
    });
    EXPECT_EQ(theResult, 0);
}

}  // namespace
