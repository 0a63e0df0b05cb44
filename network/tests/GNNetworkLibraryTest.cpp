/*
 * Checks that GNInitialize and GNTerminate are counted: the first start starts the foundation once
 * and creates the GNFactory instance, later starts and ends only change the count, and the last
 * end destroys the factory and ends the foundation again. Ends without a start are ignored and
 * never drive the count below zero. The foundation's start and end hooks can be replaced with
 * GNSetFoundationStart, which lets a failed start be tested. The fixture requires each test to
 * begin with the library stopped and puts the basic framework hooks back afterwards.
 */
#include "foundation/core/GStringTables.h"
#include "foundation/services/GBasicFramework.h"
#include "network/GNErrorIDs.h"
#include "network/GNFactory.h"
#include "network/GNNetworkLibrary.h"

#include <gtest/gtest.h>

namespace {

// Counts calls to the end hook that the failure test installs; that test sets it to zero before
// use, because it is process-wide.
int sFoundationEnds = 0;

bool FailToStart()
{
    return false;
}

void CountEnd()
{
    ++sFoundationEnds;
}

// The factory is process-wide, so every test here must end with as many GNTerminate calls as
// successful GNInitialize calls.
class NetworkLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A library still running from an earlier test would make every count below wrong, so the
        // test stops here.
        ASSERT_EQ(GNFactory::GetInstance(), nullptr) << "a test left the library started";
    }
    // The basic framework hooks are restored even when a test fails, so a replaced hook never
    // reaches later tests.
    void TearDown() override { GNSetFoundationStart({&BasicFrameworkInit, &BasicFrameworkExit}); }
};

TEST_F(NetworkLibrary, OnlyTheFirstStartAndTheLastEndWork)
{
    // A baseline, not zero: the foundation may already have been started elsewhere in the process,
    // and only the change is checked.
    const int foundation = BasicFrameworkStartCount();
    EXPECT_TRUE(GNInitialize());
    GNFactory* factory = GNFactory::GetInstance();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(BasicFrameworkStartCount(), foundation + 1);

    // The second start returns true but neither creates a new factory nor starts the foundation
    // again.
    EXPECT_TRUE(GNInitialize());
    EXPECT_EQ(GNFactory::GetInstance(), factory);
    EXPECT_EQ(BasicFrameworkStartCount(), foundation + 1);

    // This ends only the second start, so the factory stays and the foundation stays started.
    GNTerminate();
    EXPECT_EQ(GNFactory::GetInstance(), factory);
    EXPECT_EQ(BasicFrameworkStartCount(), foundation + 1);

    GNTerminate();
    EXPECT_EQ(GNFactory::GetInstance(), nullptr);
    EXPECT_EQ(BasicFrameworkStartCount(), foundation);
}

TEST_F(NetworkLibrary, EndWithoutStartChangesNothing)
{
    const int foundation = BasicFrameworkStartCount();
    // Two ends with nothing started both have to be ignored.
    GNTerminate();
    GNTerminate();
    EXPECT_EQ(GNFactory::GetInstance(), nullptr);
    EXPECT_EQ(BasicFrameworkStartCount(), foundation);
    // The count did not go below zero: one start and one end make a full cycle.
    EXPECT_TRUE(GNInitialize());
    EXPECT_NE(GNFactory::GetInstance(), nullptr);
    GNTerminate();
    EXPECT_EQ(GNFactory::GetInstance(), nullptr);
    EXPECT_EQ(BasicFrameworkStartCount(), foundation);
}

TEST_F(NetworkLibrary, StartRegistersTheTexts)
{
    ASSERT_TRUE(GNInitialize());
    EXPECT_FALSE(GetLanguageString(GString("enUS"), GNErrorID::kHTTPProtocolError).IsEmpty());
    // Besides the named error ID, a numeric text ID has to be registered once the library starts.
    EXPECT_FALSE(GetLanguageString(GString("enUS"), 99509).IsEmpty());
    GNTerminate();
}

TEST_F(NetworkLibrary, FailedFoundationStartIsReportedAndLeavesTheLibraryStopped)
{
    sFoundationEnds = 0;
    GNSetFoundationStart({&FailToStart, &CountEnd});
    EXPECT_FALSE(GNInitialize());
    EXPECT_EQ(GNFactory::GetInstance(), nullptr);
    EXPECT_EQ(sFoundationEnds, 1);  // the failed start's count is given back
    // Nothing was started, so ending again must not call the end hook a second time.
    GNTerminate();
    EXPECT_EQ(sFoundationEnds, 1);

    // Nothing was counted: the next start is a first start again.
    GNSetFoundationStart({&BasicFrameworkInit, &BasicFrameworkExit});
    EXPECT_TRUE(GNInitialize());
    EXPECT_NE(GNFactory::GetInstance(), nullptr);
    GNTerminate();
    EXPECT_EQ(GNFactory::GetInstance(), nullptr);
}

}  // namespace
