/*
 * Tests the allocator's out-of-memory handling. A failed allocation throws GMemoryException with
 * kOutOfMemory and sends a low-memory message to subscribed receivers. A reserve is released at
 * the first shortage, a receiver can free memory and ask for a retry, and a fail-fast scope gets
 * plain std::bad_alloc instead. Each test body runs in a child process, so its address-space limit
 * or exhausted heap ends with the child and the parent only checks the exit code. Under sanitizers
 * every test is skipped.
 */
#include "foundation/core/GAllocator.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GReceiver.h"

#include "foundation/tests/ProcessLimits.h"
#include "testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using travok::testing::ImpossibleSize;
using travok::testing::RunInChild;

constexpr uint64 kMiB = 1048576;

// Kept out of reach of the optimiser, which may drop an unused new/delete pair.
void* volatile sSink = nullptr;

void AllocateImpossible()
{
    sSink = new uint8[ImpossibleSize()];
    delete[] static_cast<uint8*>(sSink);
}

// Exit codes of the children: 0 is success, each failure has its own code.
enum Failure {
    kNoLimit = 2,
    kNoFailure,
    kWrongException,
    kWrongID,
    kReserveKept,
    kNoSecondFailure,
    kWrongMessageCount,
    kNoRetry
};

// Runs an action for every low-memory message and counts them.
class LowMemoryReceiver : public GReceiver<GEmptyMessage> {
public:
    // Subscribing in the constructor means messages arrive for as long as the receiver exists.
    // mCount is raised before the optional action runs.
    explicit LowMemoryReceiver(std::function<void()> inAction = nullptr) : mAction(std::move(inAction))
    {
        Subscribe(GMessageID::kLowMemory);
    }

    void Receive(int32, const GEmptyMessage&) override
    {
        ++mCount;
        if (mAction)
            mAction();
    }

    int mCount = 0;

private:
    std::function<void()> mAction;
};

// The id of the GMemoryException that a failed allocation throws, or a Failure code.
int FailedAllocationID(const std::function<void()>& inAllocate)
{
    try {
        inAllocate();
    } catch (const GMemoryException& theError) {
        return theError.GetID();
    } catch (const std::bad_alloc&) {
        return -kWrongException;
    }
    return -kNoFailure;
}

int ExpectOutOfMemory(const std::function<void()>& inAllocate)
{
    const int theID = FailedAllocationID(inAllocate);
    if (theID < 0)
        return -theID;
    return theID == GErrorID::kOutOfMemory ? 0 : kWrongID;
}

class OutOfMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (travok::testing::UnderSanitizer())
            GTEST_SKIP() << "sanitizers replace the heap and its out-of-memory behaviour";
        GAllocator::Instance();
    }
};

TEST_F(OutOfMemory, ExhaustedAddressSpaceReleasesReserveAndThrows2451)
{
    const int theResult = RunInChild([] {
        std::vector<void*> theBlocks;
        // Room for 4096 pointers is reserved before the limit, so storing blocks needs no new
        // memory once the limit is on.
        theBlocks.reserve(4096);
        // Under 48 MiB of address space the 1 MiB blocks run out. The first failure must throw
        // kOutOfMemory and send exactly one low-memory message.
        if (!travok::testing::LimitAddressSpace(48 * kMiB))
            return int(kNoLimit);
        GAllocator* theAllocator = GAllocator::Instance();
        LowMemoryReceiver theReceiver;
        const int theFirst = ExpectOutOfMemory([&] {
            for (;;)
                theBlocks.push_back(theAllocator->Allocate(kMiB));
        });
        if (theFirst != 0)
            return theFirst;
        if (theReceiver.mCount != 1)
            return int(kWrongMessageCount);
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
        if (theSecond != 0)
            return int(kNoSecondFailure);
        return theReceiver.mCount == 2 ? 0 : int(kWrongMessageCount);
    });
    EXPECT_EQ(theResult, 0);
}

TEST_F(OutOfMemory, ReceiverThatFreesMemoryLetsTheAllocationRetry)
{
    const int theResult = RunInChild([] {
        std::vector<void*> theBlocks;
        theBlocks.reserve(4096);
        // The 16 MiB ballast is allocated before the 4 MiB limit, so the next allocations fail
        // unless the ballast's room is given back.
        auto* theBallast = new uint8[16 * kMiB];
        if (!travok::testing::LimitAddressSpace(4 * kMiB))
            return int(kNoLimit);
        // On the first message the receiver frees the ballast and asks for a retry. On the second
        // the ballast is gone, no retry is asked and the exception is thrown, so there are two
        // messages. At least 12 blocks of 1 MiB must have fit in the freed room.
        LowMemoryReceiver theReceiver([&theBallast] {
            if (theBallast == nullptr)
                return;
            delete[] theBallast;
            theBallast = nullptr;
            GAllocator::Instance()->SetRetryAllocation(true);
        });
        const int theFailure = ExpectOutOfMemory([&] {
            for (;;)
                theBlocks.push_back(new uint8[kMiB]);
        });
        if (theFailure != 0)
            return theFailure;
        if (theReceiver.mCount != 2)
            return int(kWrongMessageCount);
        // The ballast's room was used after the retry.
        return theBlocks.size() >= 12 ? 0 : int(kNoRetry);
    });
    EXPECT_EQ(theResult, 0);
}

TEST_F(OutOfMemory, FailureInsideTheHandlerThrowsAtOnce)
{
    const int theResult = RunInChild([] {
        int theInnerID = 0;
        // The receiver's own allocation fails while the first failure is being handled. It must
        // throw kOutOfMemory at once without sending another message, so the count stays 1.
        LowMemoryReceiver theReceiver(
            [&theInnerID] { theInnerID = FailedAllocationID([] { AllocateImpossible(); }); });
        const int theOuter = ExpectOutOfMemory([] { AllocateImpossible(); });
        if (theOuter != 0)
            return theOuter;
        if (theInnerID != GErrorID::kOutOfMemory)
            return int(kWrongID);
        return theReceiver.mCount == 1 ? 0 : int(kWrongMessageCount);
    });
    EXPECT_EQ(theResult, 0);
}

TEST_F(OutOfMemory, ImpossibleRequestThrowsMemoryException)
{
    EXPECT_EQ(RunInChild([] { return ExpectOutOfMemory([] { AllocateImpossible(); }); }), 0);
}

TEST_F(OutOfMemory, FailFastScopeThrowsPlainBadAlloc)
{
    const int theResult = RunInChild([] {
        {
            GAllocationFailFastScope theScope;
            // Codes 2 to 4 name the check that failed. Inside the scope the failure is plain
            // std::bad_alloc, and once the scope ends the memory exception comes back.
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

TEST_F(OutOfMemory, ThreadsFailingTogetherEachGetMemoryException)
{
    const int theResult = RunInChild([] {
        // Slots start at -1, and each thread repeats the failing allocation up to 200 times,
        // stopping at its first wrong result. The main thread tries once more after all threads
        // have ended.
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
