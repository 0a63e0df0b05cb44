/*
 * Checks the message signals that deliver a message ID to subscribed receivers: one signal per ID,
 * found or created through a global registry, and walked in subscription order on each send. The
 * fixture subscribes three logging receivers and reads the order of delivery back as a string such
 * as "abc". Receiver actions change subscriptions in the middle of a walk to test how the walk
 * copes, and the registry tests end and restart the message queue, which deletes the signals.
 */
#include "foundation/core/GDelayedMessageBase.h"
#include "foundation/core/GReceiver.h"
#include "foundation/core/GSignal.h"
#include "foundation/services/GMessageSenders.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Signal = GSignal<GEmptyMessage>;
constexpr int32 kTestMessage = 7001;

// Records each delivery in a shared log under its name, then runs an optional action.
class LoggingReceiver : public GReceiver<GEmptyMessage> {
public:
    LoggingReceiver(std::string inName, std::vector<std::string>& outLog)
        : mName(std::move(inName)), mLog(outLog)
    {}

    void Receive(int32, const GEmptyMessage&) override
    {
        mLog.push_back(mName);
        if (mAction)
            mAction();
    }

    std::function<void()> mAction;

private:
    std::string mName;
    std::vector<std::string>& mLog;
};

void SendTestMessage()
{
    Signal::Send(Signal::GetOrCreate(kTestMessage), GEmptyMessage());
}

std::string Joined(const std::vector<std::string>& inLog)
{
    std::string theText;
    for (const auto& theEntry : inLog)
        theText += theEntry;
    return theText;
}

// Three receivers a, b, c subscribed in that order.
class Signals : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* theName : {"a", "b", "c"}) {
            mReceivers.push_back(std::make_unique<LoggingReceiver>(theName, mLog));
            mReceivers.back()->Subscribe(kTestMessage);
        }
    }

    std::string SendAndLog()
    {
        mLog.clear();
        SendTestMessage();
        return Joined(mLog);
    }

    LoggingReceiver& Receiver(int inIndex) { return *mReceivers[inIndex]; }

    std::vector<std::string> mLog;
    std::vector<std::unique_ptr<LoggingReceiver>> mReceivers;
};

TEST_F(Signals, SendCallsReceiversInSubscriptionOrder)
{
    EXPECT_EQ(SendAndLog(), "abc");
}

TEST_F(Signals, GetOrCreateGivesOneSignalPerID)
{
    Signal* theSignal = Signal::GetOrCreate(kTestMessage);
    EXPECT_EQ(Signal::GetOrCreate(kTestMessage), theSignal);
    EXPECT_EQ(GSignalBase::Find(kTestMessage), theSignal);
    EXPECT_EQ(theSignal->GetMessageID(), kTestMessage);
    EXPECT_NE(Signal::GetOrCreate(kTestMessage + 1), theSignal);
}

TEST_F(Signals, UnsubscribingDuringDeliveryKeepsTheWalkRight)
{
    // mActor and mRemoved index the receivers; mFirst and mSecond are the logs of the send that
    // does the removal and of the send after it.
    struct Case {
        int mActor, mRemoved;
        const char* mFirst;
        const char* mSecond;
    };
    const Case theCases[] = {
        {1, 1, "abc", "ac"},  // b removes itself: c is still called
        {0, 2, "ab", "ab"},   // a removes c before its turn: c is skipped
        {2, 0, "abc", "bc"},  // c removes a, already called
        {0, 1, "ac", "ac"},   // a removes b, the next one
    };
    for (const Case& theCase : theCases) {
        // Destroying the old receivers drops them from the signal, so each case starts again with
        // a fresh a, b and c.
        mReceivers.clear();
        SetUp();
        LoggingReceiver& theRemoved = Receiver(theCase.mRemoved);
        // The action runs once and then clears itself, so the second send shows only the lasting
        // effect of the removal.
        Receiver(theCase.mActor).mAction = [&theRemoved, &theCase, this] {
            theRemoved.Unsubscribe(kTestMessage);
            Receiver(theCase.mActor).mAction = nullptr;
        };
        EXPECT_EQ(SendAndLog(), theCase.mFirst) << theCase.mActor << " removes " << theCase.mRemoved;
        EXPECT_EQ(SendAndLog(), theCase.mSecond) << theCase.mActor << " removes " << theCase.mRemoved;
    }
}

TEST_F(Signals, ReceiverSubscribedDuringDeliveryIsCalledInTheSameWalk)
{
    LoggingReceiver theLate("d", mLog);
    Receiver(1).mAction = [&] {
        theLate.Subscribe(kTestMessage);
        Receiver(1).mAction = nullptr;
    };
    EXPECT_EQ(SendAndLog(), "abcd");
}

TEST_F(Signals, DoubleSubscriptionDeliversTwiceUntilOneUnsubscribe)
{
    Receiver(0).Subscribe(kTestMessage);
    // A second subscription goes to the end of the walk, giving "abca"; one Unsubscribe drops the
    // earlier entry, leaving "bca".
    EXPECT_EQ(SendAndLog(), "abca");
    Receiver(0).Unsubscribe(kTestMessage);
    EXPECT_EQ(SendAndLog(), "bca");
}

TEST_F(Signals, UnsubscribingAnIDNeverSubscribedChangesNothing)
{
    Receiver(0).Unsubscribe(kTestMessage + 2);
    // Unsubscribing from an unused ID still leaves a signal for it in the registry, and the
    // subscribed ID delivers as before.
    EXPECT_NE(GSignalBase::Find(kTestMessage + 2), nullptr);
    EXPECT_EQ(SendAndLog(), "abc");
}

TEST_F(Signals, DestroyedReceiverIsRemovedFromEverySignal)
{
    Receiver(1).Subscribe(kTestMessage + 3);
    // Receiver b is subscribed to two signals; destroying it must take it out of both.
    mReceivers.erase(mReceivers.begin() + 1);
    EXPECT_EQ(SendAndLog(), "ac");
    mLog.clear();
    Signal::Send(Signal::GetOrCreate(kTestMessage + 3), GEmptyMessage());
    EXPECT_TRUE(mLog.empty());
}

TEST_F(Signals, ReceiverExceptionStopsDeliveryAndReleasesTheLock)
{
    Receiver(1).mAction = [] { throw std::runtime_error("receiver failed"); };
    EXPECT_THROW(SendAndLog(), std::runtime_error);
    // The throw in b ends the walk, so c is never reached.
    EXPECT_EQ(Joined(mLog), "ab");
    Receiver(1).mAction = nullptr;
    // Sent from another thread, this send finishes only if the failed send gave the lock back.
    std::thread([this] { EXPECT_EQ(SendAndLog(), "abc"); }).join();
}

TEST(SignalRegistry, LibraryEndDeletesSignalsAndSendingCreatesThemAgain)
{
    // Ending the queue deletes the signals, so the registry forgets the ID until a send creates it
    // again.
    GDelayedMessageBase::TerminateQueue();
    EXPECT_EQ(GSignalBase::Find(GMessageID::kUnitsChanged), nullptr);
    GDelayedMessageBase::InitializeQueue();
    SendUnitsChangedMessage();
    Signal* theSignal = GSignalBase::Find(GMessageID::kUnitsChanged);
    ASSERT_NE(theSignal, nullptr);
    EXPECT_EQ(Signal::GetOrCreate(GMessageID::kUnitsChanged), theSignal);
}

TEST(SignalRegistry, ReceiverOutlivesTheLibraryEnd)
{
    std::vector<std::string> theLog;
    {
        LoggingReceiver theReceiver("r", theLog);
        theReceiver.Subscribe(GMessageID::kIdleTime);
        SendIdleTimeMessage();
        // The first send logs "r"; ending the queue drops the subscription along with the signal,
        // so the send after the restart logs nothing, and the receiver's later destruction must
        // cope with its signal being gone.
        GDelayedMessageBase::TerminateQueue();
        GDelayedMessageBase::InitializeQueue();
        SendIdleTimeMessage();
    }
    SendIdleTimeMessage();
    EXPECT_EQ(Joined(theLog), "r");
}

}  // namespace
