/*
 * Tests PMacXProcessInfo's process queries against the test process itself and SleepingProgram
 * children started from a temporary folder: finding ids by name, listing names, checking whether a
 * process runs, and listing a process's children. The Contains helpers search a GTable for an
 * equal element. The last test checks that GProcessInfo::SetInstance replaces the installed
 * object, null included.
 */
#include "foundation/services/PMacXProcessInfo.h"
#include "foundation/tests/services/SleepingProgram.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

bool Contains(const GTable<int32>& ids, int32 id)
{
    for (int32 each : ids)
        if (each == id)
            return true;
    return false;
}

bool Contains(const GTable<GString>& names, const GString& name)
{
    for (const GString& each : names)
        if (each == name)
            return true;
    return false;
}

class ProcessInfoTest : public ::testing::Test {
protected:
    travok::testing::TemporaryFolder mFolder;
    PMacXProcessInfo mInfo;
};

TEST_F(ProcessInfoTest, FindsItselfAndAChildByName)
{
    SleepingProgram child(mFolder.Path(), "travok-probe-child");
    GTable<int32> ids;
    // The -1 placed first shows that GetProcessIDsByName clears the table before filling it.
    ids.Append(-1);
    // Each query runs both with and without the current-user filter, and the child must be found
    // either way.
    for (bool currentUserOnly : {false, true}) {
        mInfo.GetProcessIDsByName(GString("travok-probe-child"), ids, currentUserOnly);
        EXPECT_TRUE(Contains(ids, child.Pid()));
        EXPECT_FALSE(Contains(ids, -1));
        // The kernel keeps 15 characters of the name; a longer name matches by those.
        mInfo.GetProcessIDsByName(GString("travok-probe-chXXXXXX"), ids, currentUserOnly);
        EXPECT_TRUE(Contains(ids, child.Pid()));
        // A shorter prefix does not match, so names are compared whole.
        mInfo.GetProcessIDsByName(GString("travok-probe"), ids, currentUserOnly);
        EXPECT_FALSE(Contains(ids, child.Pid()));
        // The test process is found by its own executable name, and the child is not.
        mInfo.GetProcessIDsByName(GString("foundation_tests"), ids, currentUserOnly);
        EXPECT_TRUE(Contains(ids, int32(getpid())));
        EXPECT_FALSE(Contains(ids, child.Pid()));
    }
}

TEST_F(ProcessInfoTest, NamesAreExecutableFileNames)
{
    SleepingProgram child(mFolder.Path(), "travok-names-child-with-long-name");
    GTable<GString> names;
    mInfo.GetProcessNames(names, true);
    // The long name is listed in full, past the part kept for matching by name.
    EXPECT_TRUE(Contains(names, GString("travok-names-child-with-long-name")));
    EXPECT_TRUE(Contains(names, GString("foundation_tests")));
}

TEST_F(ProcessInfoTest, RunningAndChildren)
{
    EXPECT_EQ(mInfo.GetProcessID(), int32(getpid()));
    EXPECT_TRUE(mInfo.IsProcessRunning(getpid()));
    // Ids 0 and -1 are reported as not running.
    EXPECT_FALSE(mInfo.IsProcessRunning(0));
    EXPECT_FALSE(mInfo.IsProcessRunning(-1));
    int32 ended = 0;
    {
        SleepingProgram first(mFolder.Path(), "travok-kid-one");
        SleepingProgram second(mFolder.Path(), "travok-kid-two");
        const GTable<int32> children = mInfo.GetChildProcessIDs(getpid());
        EXPECT_TRUE(Contains(children, first.Pid()));
        EXPECT_TRUE(Contains(children, second.Pid()));
        EXPECT_TRUE(mInfo.IsProcessRunning(first.Pid()));
        // A sleeping child has no children of its own.
        EXPECT_TRUE(mInfo.GetChildProcessIDs(first.Pid()).IsEmpty());
        // The id is kept past the scope, where both SleepingPrograms are destroyed and their
        // processes are expected to end.
        ended = first.Pid();
    }
    // After the scope the ended child is neither running nor listed as a child.
    EXPECT_FALSE(mInfo.IsProcessRunning(ended));
    EXPECT_FALSE(Contains(mInfo.GetChildProcessIDs(getpid()), ended));
}

TEST(ProcessInfoInstance, SetInstanceReplacesTheInstalledObject)
{
    // No instance is installed at the start, as the last check shows.
    GProcessInfo* const before = GProcessInfo::GetInstance();
    auto* info = new PMacXProcessInfo;
    GProcessInfo::SetInstance(info);
    EXPECT_EQ(GProcessInfo::GetInstance(), info);
    // Setting null removes the object and restores the empty state the test began with.
    GProcessInfo::SetInstance(nullptr);
    EXPECT_EQ(GProcessInfo::GetInstance(), nullptr);
    EXPECT_EQ(before, nullptr);
}

}  // namespace
