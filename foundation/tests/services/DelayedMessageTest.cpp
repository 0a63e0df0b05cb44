/*
 * Exercises the delayed-message queue of GDelayedMessageBase. Posted messages wait until
 * DispatchQueue delivers them in order and deletes them, and TerminateQueue drops anything
 * pending. RecordedMessage writes its name into the fixture's mLog on delivery and counts its
 * deletion in mDeleted, so each test checks order and ownership through those two fields. Signal
 * tests show that a send queues a notice for the next dispatch, with one notification per listener
 * per dispatch. Two threaded tests force interleavings of dispatch with listener changes and with
 * termination, and a last test checks allocator compaction driven by idle messages.
 */
#include "foundation/core/GAllocator.h"
#include "foundation/core/GAllocatorIdler.h"
#include "foundation/core/GDelayedMessage.h"
#include "foundation/core/GDelayedMessageBase.h"
#include "foundation/core/GSignal.h"
#include "foundation/services/GMessageSenders.h"

#include "foundation/tests/ProcessLimits.h"
#include "testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Signal = GSignal<GEmptyMessage>;

// Appends its name to a log when delivered and counts its deletion.
class RecordedMessage : public GDelayedMessageBase {
public:
    // The log and counter are references into the fixture, which outlives every message of a test.
    // The optional action runs after logging, so it can post messages or send signals from inside
    // a delivery.
    RecordedMessage(std::string inName, std::string& outLog, int& outDeleted,
                    std::function<void()> inAction = nullptr)
        : mName(std::move(inName)), mLog(outLog), mDeleted(outDeleted), mAction(std::move(inAction))
    {}
    // Counting in the destructor, read together with mLog, tells delivered-and-deleted apart from
    // deleted-undelivered.
    ~RecordedMessage() override { ++mDeleted; }

    void Deliver() override
    {
        mLog += mName;
        if (mAction)
            mAction();
    }

private:
    std::string mName;
    std::string& mLog;
    int& mDeleted;
    std::function<void()> mAction;
};

class CountingListener : public GSignalListener {
public:
    // Atomic because the threaded tests may touch a listener on one thread while another thread
    // dispatches.
    void OnSignalSent() override { ++mCalls; }
    std::atomic<int> mCalls{0};
};

void Send(int32 inMessageID)
{
    Signal::Send(Signal::GetOrCreate(inMessageID), GEmptyMessage());
}

class DelayedMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Terminating and then initializing gives each test an empty queue, dropping anything an
        // earlier test left pending.
        GDelayedMessageBase::TerminateQueue();
        GDelayedMessageBase::InitializeQueue();
    }

    void Post(const std::string& inName, std::function<void()> inAction = nullptr)
    {
        // The queue takes the raw pointer; the tests observe its deletion through mDeleted.
        GDelayedMessageBase::Post(new RecordedMessage(inName, mLog, mDeleted, std::move(inAction)));
    }

    std::string mLog;
    int mDeleted = 0;
};

TEST_F(DelayedMessages, DispatchDeliversInOrderAndDeletes)
{
    for (const char* theName : {"1", "2", "3"})
        Post(theName);
    EXPECT_EQ(mLog, "");
    GDelayedMessageBase::DispatchQueue();
    EXPECT_EQ(mLog, "123");
    EXPECT_EQ(mDeleted, 3);
    // A second dispatch finds nothing, since the delivered messages have left the queue.
    GDelayedMessageBase::DispatchQueue();
    EXPECT_EQ(mLog, "123");
}

TEST_F(DelayedMessages, MessagePostedDuringDeliveryWaitsForTheNextDispatch)
{
    // Message 1 posts 3 while it is being delivered. The log "12" shows that a dispatch drains
    // only what was queued when it began.
    Post("1", [this] { Post("3"); });
    Post("2");
    GDelayedMessageBase::DispatchQueue();
    EXPECT_EQ(mLog, "12");
    GDelayedMessageBase::DispatchQueue();
    EXPECT_EQ(mLog, "123");
    EXPECT_EQ(mDeleted, 3);
}

TEST_F(DelayedMessages, WithoutAQueueMessagesAreDeletedUndelivered)
{
    Post("1");
    GDelayedMessageBase::TerminateQueue();
    // Terminating deletes the pending message undelivered. With no queue, the next post is deleted
    // at once, so nothing reaches the log after re-initializing.
    EXPECT_EQ(mDeleted, 1);
    Post("2");
    EXPECT_EQ(mDeleted, 2);
    GDelayedMessageBase::InitializeQueue();
    GDelayedMessageBase::DispatchQueue();
    EXPECT_EQ(mLog, "");
}

TEST_F(DelayedMessages, ListenerOfTwoSentSignalsIsNotifiedOnce)
{
    CountingListener theListener;
    Signal::GetOrCreate(7101)->AddListener(&theListener);
    Signal::GetOrCreate(7102)->AddListener(&theListener);
    GDelayedMessageBase::DispatchQueue();
    // Adding listeners alone queues nothing.
    EXPECT_EQ(theListener.mCalls, 0);
    Send(7101);
    Send(7102);
    Send(7101);
    GDelayedMessageBase::DispatchQueue();
    // Three sends on two signals still notify the shared listener once per dispatch: 1, not 3.
    EXPECT_EQ(theListener.mCalls, 1);
    GDelayedMessageBase::DispatchQueue();
    EXPECT_EQ(theListener.mCalls, 1);
    Signal::GetOrCreate(7101)->RemoveListener(&theListener);
    // With the listener removed from 7101, sending it reaches no one.
    Send(7101);
    GDelayedMessageBase::DispatchQueue();
    EXPECT_EQ(theListener.mCalls, 1);
    Signal::GetOrCreate(7102)->RemoveListener(&theListener);
}

TEST_F(DelayedMessages, LibraryEndForgetsSignalsWithListeners)
{
    CountingListener theListener;
    Signal::GetOrCreate(7103)->AddListener(&theListener);
    Send(7103);
    // Terminating while a send is pending discards the queued notice, so the later dispatch calls
    // nothing.
    GDelayedMessageBase::TerminateQueue();
    GDelayedMessageBase::InitializeQueue();
    GDelayedMessageBase::DispatchQueue();
    EXPECT_EQ(theListener.mCalls, 0);
}

// Forces the interleaving in which a dispatch delivers a message that sends a signal
// while another thread, inside that signal's delivery, adds a listener. With the
// registry lock held across delivery the two threads would wait on each other.
class RendezvousReceiver : public GReceiver<GEmptyMessage> {
public:
    void Receive(int32 inMessageID, const GEmptyMessage&) override
    {
        // Marks that the sender thread is inside this signal's delivery, then spins until the main
        // thread's dispatch is about to send the same signal, so both threads work on the signal
        // at once.
        mHoldsSignal = true;
        while (!mDispatching)
            std::this_thread::yield();
        Signal* theSignal = Signal::GetOrCreate(inMessageID);
        theSignal->AddListener(&mListener);
        theSignal->RemoveListener(&mListener);
    }

    std::atomic<bool> mHoldsSignal{false};
    std::atomic<bool> mDispatching{false};
    CountingListener mListener;
};

TEST_F(DelayedMessages, DispatchAndListenerChangesOnTwoThreadsDoNotDeadlock)
{
    const auto theScenario = [this] {
        constexpr int32 kShared = 7104;
        RendezvousReceiver theReceiver;
        theReceiver.Subscribe(kShared);
        // The sender thread stays inside Receive until the dispatch starts, and the main thread
        // waits for it to get there before posting.
        std::thread theSender([] { Send(kShared); });
        while (!theReceiver.mHoldsSignal)
            std::this_thread::yield();
        GDelayedMessageBase::Post(new RecordedMessage("d", mLog, mDeleted, [&theReceiver] {
            theReceiver.mDispatching = true;
            Send(kShared);
        }));
        GDelayedMessageBase::DispatchQueue();
        theSender.join();
        // Returns 0 on success, so the same result serves in-process and as the child's exit code.
        return mLog == "d" && mDeleted == 1 ? 0 : 1;
    };
    // In a child, so that a deadlock ends the child instead of the test run; sanitizers
    // do not support threads after fork, so there it runs here.
    if (travok::testing::UnderSanitizer()) {
        EXPECT_EQ(theScenario(), 0);
        return;
    }
    EXPECT_EQ(travok::testing::RunInChild([&theScenario] {
                  // If the child hangs, SIGALRM ends it after 10 seconds, which turns a deadlock
                  // into a failing result.
                  alarm(10);
                  return theScenario();
              }),
              0);
}

// The library's end on one thread while another dispatches: the signals that the
// dispatch delivers to and walks must outlive it, so the end waits for the dispatch.
TEST_F(DelayedMessages, LibraryEndWaitsForARunningDispatch)
{
    constexpr int32 kWatched = 7105;
    CountingListener theListener;
    Signal* theSignal = Signal::GetOrCreate(kWatched);
    theSignal->AddListener(&theListener);
    std::atomic<bool> theDelivering{false};
    std::atomic<bool> theRelease{false};
    Post("a", [&] {
        theDelivering = true;
        while (!theRelease)
            std::this_thread::yield();
    });
    GDelayedMessageBase::Post(new GDelayedMessage<GEmptyMessage>(GEmptyMessage(), theSignal));
    Send(kWatched);
    // The dispatcher blocks inside message "a" until released, with the GDelayedMessage for
    // theSignal still queued behind it.
    std::thread theDispatcher([] { GDelayedMessageBase::DispatchQueue(); });
    while (!theDelivering)
        std::this_thread::yield();
    std::atomic<bool> theEnded{false};
    std::thread theEnd([&theEnded] {
        GDelayedMessageBase::TerminateQueue();
        theEnded = true;
    });
    // 100 ms gives TerminateQueue time to return had it not waited; it must still be blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(theEnded);
    theRelease = true;
    theDispatcher.join();
    theEnd.join();
    EXPECT_TRUE(theEnded);
    EXPECT_EQ(mLog, "a");
    // The queued signal message behind "a" still reached the listener once, so termination let the
    // dispatch run to its end.
    EXPECT_EQ(theListener.mCalls, 1);
    // This test terminated the queue, so it restores one for later tests.
    GDelayedMessageBase::InitializeQueue();
}

#if !TRAVOK_ALLOCATOR_PASSTHROUGH
TEST(AllocatorIdler, IdleMessageCompactsWhileAnIdlerIsInstalled)
{
    GAllocator* theAllocator = GAllocator::Instance();
    const auto CacheBlocks = [theAllocator] {
        // Compacting first empties the cache, so each round starts with only the 1200 freed 1 KiB
        // blocks cached.
        theAllocator->Compact(-1);
        std::vector<void*> theBlocks;
        for (int theIndex = 0; theIndex < 1200; ++theIndex)
            theBlocks.push_back(theAllocator->Allocate(1024));
        for (void* theBlock : theBlocks)
            theAllocator->Free(theBlock, 1024);
    };
    GAllocatorIdler::SetInstance(new GAllocatorIdler());
    CacheBlocks();
    SendIdleMessage();
    // With an idler installed, the idle message had already released all but 200 blocks, so the
    // explicit compact frees 200 * 1024 bytes.
    EXPECT_EQ(theAllocator->Compact(-1), 200 * 1024);

    GAllocatorIdler::SetInstance(nullptr);
    CacheBlocks();
    SendIdleMessage();
    // Without an idler, the idle message releases nothing, and all 1200 * 1024 bytes remain for
    // the explicit compact.
    EXPECT_EQ(theAllocator->Compact(-1), 1200 * 1024);
}
#endif

}  // namespace
