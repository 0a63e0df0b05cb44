/*
 * Tests how GIdleTimeManager shares idle time among handlers, using a FakeClock that the test
 * moves by hand. RecordingHandler logs each call and advances the clock by its cost, so the number
 * of calls in a pass shows how the manager measures its time slice. The checks show that an
 * idle-time message starts a pass only once 0.25 s have passed since the previous pass began. Each
 * pass spends about 0.05 s with at least one call, handlers take turns in a rotation, and a
 * handler that returns false is dropped.
 */
#include "foundation/services/GIdleTimeManager.h"
#include "foundation/services/GMessageSenders.h"
#include "foundation/tests/services/FakeClock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Notes each call and lets the clock run on by its cost; leaves after a number of calls.
class RecordingHandler : public GIdleHandler {
public:
    // A callsBeforeLeaving of -1 never reaches zero when decremented, so the handler stays; 1
    // makes the first call return false.
    RecordingHandler(std::string name, Calls& calls, double cost = 0.02, int callsBeforeLeaving = -1)
        : mName(std::move(name)), mCalls(calls), mCost(cost), mCallsLeft(callsBeforeLeaving)
    {}

    bool OnIdle() override
    {
        mCalls.push_back(mName);
        FakeClock::Advance(mCost);
        // Pre-decrement: with 1 left this returns false, while -1 goes to -2 and on, never 0.
        return --mCallsLeft != 0;
    }

private:
    std::string mName;
    Calls& mCalls;
    double mCost;
    int mCallsLeft;
};

class IdleTimeManagerTest : public ::testing::Test {
protected:
    // Sends idle time after the clock has run on by the given seconds.
    void IdleAfter(double seconds)
    {
        FakeClock::Advance(seconds);
        SendIdleTimeMessage();
    }

    // Declared before the manager, so the fake clock reader is in place for the manager's whole
    // life and is removed only after the manager is destroyed.
    FakeClock mClock;
    GIdleTimeManager mManager;
    Calls mCalls;
};

TEST_F(IdleTimeManagerTest, HandlersTakeTurnsWithinTheSlice)
{
    RecordingHandler first("first", mCalls), second("second", mCalls), third("third", mCalls);
    mManager.AddHandler(&first);
    mManager.AddHandler(&second);
    mManager.AddHandler(&third);
    IdleAfter(0.25);
    // Each call costs 0.02 s: calls start at 0, 0.02 and 0.04 s into the 0.05 s slice.
    EXPECT_EQ(mCalls, (Calls{"second", "third", "first"}));
    mCalls.clear();
    IdleAfter(0.15);
    EXPECT_TRUE(mCalls.empty()) << "a pass needs 0.25 s since the start of the last one";
    IdleAfter(0.05);
    // The first pass began at 0.25 s, so 0.15 s later only 0.21 s have passed; the extra 0.05 s
    // makes 0.26 s, and a new pass runs.
    EXPECT_EQ(mCalls, (Calls{"second", "third", "first"}));
}

TEST_F(IdleTimeManagerTest, FirstStepRunsEvenWhenTheSliceIsSpent)
{
    RecordingHandler slow("slow", mCalls, 1.0), other("other", mCalls, 1.0);
    mManager.AddHandler(&slow);
    mManager.AddHandler(&other);
    IdleAfter(0.3);
    IdleAfter(0.0);  // the 1 s call counts toward the gap, so this pass runs too
    // Each 1 s call uses up its pass, so the two passes give one call each, in turn.
    EXPECT_EQ(mCalls, (Calls{"other", "slow"}));
}

TEST_F(IdleTimeManagerTest, TooEarlyIdleTimeDoesNothing)
{
    RecordingHandler only("only", mCalls);
    mManager.AddHandler(&only);
    IdleAfter(0.24);
    EXPECT_TRUE(mCalls.empty());
    IdleAfter(0.01);
    // At 0.25 s three 0.02 s calls start inside the 0.05 s slice, at 0, 0.02 and 0.04 s.
    EXPECT_EQ(mCalls, (Calls{"only", "only", "only"}));
}

TEST_F(IdleTimeManagerTest, OtherMessagesAndNoHandlersDoNothing)
{
    // With no handlers, a due pass does nothing.
    IdleAfter(1.0);
    RecordingHandler only("only", mCalls);
    mManager.AddHandler(&only);
    FakeClock::Advance(1.0);
    // kIdle is not the idle-time message, so Receive ignores it even with a handler waiting and
    // time passed.
    mManager.Receive(GMessageID::kIdle, GEmptyMessage());
    EXPECT_TRUE(mCalls.empty());
    mManager.Receive(GMessageID::kIdleTime, GEmptyMessage());
    EXPECT_FALSE(mCalls.empty());
}

TEST_F(IdleTimeManagerTest, HandlerThatSaysNoLeavesAndTheStopwatchStops)
{
    RecordingHandler once("once", mCalls, 0.02, 1);
    mManager.AddHandler(&once);
    IdleAfter(0.25);
    EXPECT_EQ(mCalls, (Calls{"once"}));
    // Returning false removed the only handler.
    EXPECT_FALSE(mManager.HasHandlers());
    IdleAfter(5.0);
    EXPECT_EQ(mCalls.size(), 1u);
    // The stopwatch stopped with 0.02 s of the last pass; the 5 s since did not count.
    RecordingHandler later("later", mCalls);
    mManager.AddHandler(&later);
    IdleAfter(0.2);
    // 0.02 + 0.2 = 0.22 s counted, below 0.25; the next 0.03 s reaches it.
    EXPECT_EQ(mCalls.size(), 1u);
    IdleAfter(0.03);
    EXPECT_EQ(mCalls.back(), "later");
}

TEST_F(IdleTimeManagerTest, AddingTwiceRegistersOnce)
{
    RecordingHandler a("a", mCalls), b("b", mCalls);
    mManager.AddHandler(&a);
    mManager.AddHandler(&b);
    mManager.AddHandler(&a);
    // The duplicate add leaves two handlers, and NextHandler alternates between them starting at
    // b.
    EXPECT_EQ(mManager.NextHandler(), &b);
    EXPECT_EQ(mManager.NextHandler(), &a);
    EXPECT_EQ(mManager.NextHandler(), &b);
    EXPECT_TRUE(mCalls.empty());
    mManager.RemoveHandler(&a);
    // Removing a handler that is not registered is ignored.
    mManager.RemoveHandler(&a);
    EXPECT_EQ(mManager.NextHandler(), &b);
    mManager.RemoveHandler(&b);
    EXPECT_EQ(mManager.NextHandler(), nullptr);
    // With no handlers, RunNextHandler runs nothing and returns false.
    EXPECT_FALSE(mManager.RunNextHandler());
}

TEST_F(IdleTimeManagerTest, RunNextHandlerStepsOutsideAPass)
{
    RecordingHandler a("a", mCalls), once("once", mCalls, 0.0, 1);
    mManager.AddHandler(&a);
    mManager.AddHandler(&once);
    EXPECT_TRUE(mManager.RunNextHandler());
    EXPECT_TRUE(mManager.RunNextHandler());
    EXPECT_TRUE(mManager.RunNextHandler());
    // RunNextHandler returns true whenever a handler ran, even one that asked to leave; once goes
    // after its only call, and a runs from then on.
    EXPECT_EQ(mCalls, (Calls{"once", "a", "a"}));
    mManager.RemoveHandler(&a);
    // With a removed and once gone, no handler is left.
    EXPECT_FALSE(mManager.RunNextHandler());
}

TEST_F(IdleTimeManagerTest, NullHandlerIsSkipped)
{
    RecordingHandler a("a", mCalls, 0.03);
    mManager.AddHandler(nullptr);
    mManager.AddHandler(&a);
    IdleAfter(0.25);
    // The null entry is passed over: 0.03 s calls start at 0 and 0.03 s, so two fit in the 0.05 s
    // slice.
    EXPECT_EQ(mCalls, (Calls{"a", "a"}));
    EXPECT_TRUE(mManager.HasHandlers());
}

class ProbeHandler : public GIdleHandler {
public:
    explicit ProbeHandler(GIdleTimeManager& manager) : mManager(manager) {}
    bool OnIdle() override
    {
        // Records whether the manager reports idle time from inside the handler call.
        mSawIdleTime = mManager.IsInIdleTime();
        FakeClock::Advance(1.0);
        if (mThrow)
            throw std::runtime_error("handler failed");
        return true;
    }
    GIdleTimeManager& mManager;
    bool mSawIdleTime = false;
    bool mThrow = false;
};

TEST_F(IdleTimeManagerTest, InIdleTimeOnlyDuringAPassAndRestoredOnFailure)
{
    ProbeHandler probe(mManager);
    mManager.AddHandler(&probe);
    EXPECT_FALSE(mManager.IsInIdleTime());
    IdleAfter(0.25);
    EXPECT_TRUE(probe.mSawIdleTime);
    EXPECT_FALSE(mManager.IsInIdleTime());
    probe.mThrow = true;
    // The exception propagates out of the idle-time message, yet the in-idle flag is reset and the
    // handler stays registered.
    EXPECT_THROW(IdleAfter(0.25), std::runtime_error);
    EXPECT_FALSE(mManager.IsInIdleTime());
    EXPECT_TRUE(mManager.HasHandlers());
    mManager.RemoveHandler(&probe);
}

TEST(IdleTimeManagerInstance, CreateAndDelete)
{
    // No instance exists until CreateInstance, and DeleteInstance returns it to null.
    EXPECT_EQ(GIdleTimeManager::GetInstance(), nullptr);
    GIdleTimeManager::CreateInstance();
    EXPECT_NE(GIdleTimeManager::GetInstance(), nullptr);
    GIdleTimeManager::DeleteInstance();
    EXPECT_EQ(GIdleTimeManager::GetInstance(), nullptr);
}

}  // namespace
