/*
 * Tests the log-interface registry. An interface built with registration on hears every broadcast
 * while it lives; one handed to SetCurrent hears them too, first, and is owned by the registry,
 * which deletes it when it is replaced or reset. RecordingLog appends "name level message context"
 * to a shared list and can flag its own deletion, so the tests see both the order of delivery and
 * ownership.
 */
#include "network/support/ILogInterface.h"

#include <gtest/gtest.h>

#include <QStringList>

using Velmora::ILogInterface;

namespace {

// Records every line it gets and whether it was deleted.
class RecordingLog : public ILogInterface {
public:
    RecordingLog(bool inRegister, QStringList& ioLines, const QString& inName, bool* outDeleted = nullptr)
        : ILogInterface(inRegister), mLines(ioLines), mName(inName), mDeleted(outDeleted)
    {}
    ~RecordingLog() override
    {
        if (mDeleted)
            *mDeleted = true;
    }

    void Log(int inLevel, const QString& inMessage, const QString& inContext) override
    {
        // After the first two arg calls, %3 and %4 are left, and the two-argument arg fills both,
        // e.g. "r -2 e c".
        mLines << QString("%1 %2 %3 %4").arg(mName).arg(inLevel).arg(inMessage, inContext);
    }

private:
    QStringList& mLines;
    QString mName;
    bool* mDeleted;
};

class LogInterfaceRegistry : public ::testing::Test {
protected:
    // Deletes any interface a test left as current, so none carries into the next test.
    void TearDown() override { ILogInterface::ResetCurrent(); }
    QStringList mLines;
};

TEST_F(LogInterfaceRegistry, NobodyListeningIsQuiet)
{
    ILogInterface::BroadcastError("lost", "nowhere");
    EXPECT_EQ(ILogInterface::GetCurrent(), nullptr);
}

TEST_F(LogInterfaceRegistry, LevelsOfTheBroadcastForms)
{
    RecordingLog registered(true, mLines, "r");
    ILogInterface::BroadcastError("e", "c");
    ILogInterface::BroadcastWarning("w", "c");
    ILogInterface::BroadcastInfo("i", "c");
    ILogInterface::BroadcastDetail("d", "c");
    ILogInterface::Broadcast(7, "x", "c");
    // The named forms use the levels -2, -1, 1 and 3; Broadcast passes its level as given.
    EXPECT_EQ(mLines, QStringList({"r -2 e c", "r -1 w c", "r 1 i c", "r 3 d c", "r 7 x c"}));
}

TEST_F(LogInterfaceRegistry, UnregisteredInterfaceHearsOnlyWhenCurrent)
{
    // Not leaked: after SetCurrent the registry owns it, and TearDown deletes it.
    RecordingLog* quiet = new RecordingLog(false, mLines, "q");
    ILogInterface::BroadcastWarning("before", "c");
    EXPECT_TRUE(mLines.isEmpty());
    ILogInterface::SetCurrent(quiet);
    ILogInterface::BroadcastWarning("after", "c");
    EXPECT_EQ(mLines, QStringList({"q -1 after c"}));
}

TEST_F(LogInterfaceRegistry, CurrentHearsFirstAndTwiceWhenAlsoRegistered)
{
    RecordingLog registered(true, mLines, "r");
    ILogInterface::SetCurrent(new RecordingLog(true, mLines, "both"));
    ILogInterface::BroadcastDetail("m", "c");
    // Three lines: the current one first, then it again as a registered interface, and the stack
    // one; the order of the last two is not checked.
    ASSERT_EQ(mLines.size(), 3);
    EXPECT_EQ(mLines[0], "both 3 m c");
    EXPECT_EQ(mLines.count("both 3 m c"), 2);
    EXPECT_EQ(mLines.count("r 3 m c"), 1);
}

TEST_F(LogInterfaceRegistry, ReplacingTheCurrentDeletesThePreviousOne)
{
    bool firstDeleted = false;
    bool secondDeleted = false;
    ILogInterface::SetCurrent(new RecordingLog(false, mLines, "a", &firstDeleted));
    ILogInterface::SetCurrent(new RecordingLog(false, mLines, "b", &secondDeleted));
    EXPECT_TRUE(firstDeleted);
    ILogInterface::BroadcastInfo("m", "c");
    EXPECT_EQ(mLines, QStringList({"b 1 m c"}));
    ILogInterface::ResetCurrent();
    EXPECT_TRUE(secondDeleted);
    EXPECT_EQ(ILogInterface::GetCurrent(), nullptr);
}

TEST_F(LogInterfaceRegistry, DestroyedInterfaceLeavesTheRegistry)
{
    {
        // Its destructor removes it from the registry, so the broadcast below reaches only the one
        // that stays.
        RecordingLog gone(true, mLines, "gone");
    }
    RecordingLog staying(true, mLines, "s");
    ILogInterface::BroadcastError("m", "c");
    EXPECT_EQ(mLines, QStringList({"s -2 m c"}));
}

}  // namespace
