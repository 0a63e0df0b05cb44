#include "foundation/services/PLinuxProcesses.h"
#include "foundation/tests/services/SleepingProgram.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <thread>

namespace {

const PLinux::ProcessRecord* FindPid(const std::vector<PLinux::ProcessRecord>& table, int pid)
{
    auto found = std::find_if(table.begin(), table.end(),
                              [pid](const PLinux::ProcessRecord& r) { return r.pid == pid; });
    return found == table.end() ? nullptr : &*found;
}

}  // namespace

TEST(LinuxProcesses, TableHoldsThisProcessAndAChild)
{
    travok::testing::TemporaryFolder folder;
    SleepingProgram child(folder.Path(), "travok-child-with-a-long-name");
    for (bool currentUserOnly : {false, true}) {
        const auto table = PLinux::ReadProcessTable(currentUserOnly);
        const PLinux::ProcessRecord* self = FindPid(table, getpid());
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(self->parentPid, getppid());
        EXPECT_EQ(self->uid, geteuid());
        const PLinux::ProcessRecord* record = FindPid(table, child.Pid());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->parentPid, getpid());
        EXPECT_EQ(record->command, "travok-child-wi");  // cut to the kernel's 15 characters
    }
    EXPECT_EQ(PLinux::ReadExecutablePath(child.Pid()), folder.File("travok-child-with-a-long-name"));
}

TEST(LinuxProcesses, OnlyProcessesExist)
{
    EXPECT_TRUE(PLinux::ProcessExists(getpid()));
    EXPECT_FALSE(PLinux::ProcessExists(0));
    EXPECT_FALSE(PLinux::ProcessExists(-5));
    std::atomic<int> threadId{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        threadId = static_cast<int>(syscall(SYS_gettid));
        while (!done)
            std::this_thread::yield();
    });
    while (threadId == 0)
        std::this_thread::yield();
    EXPECT_FALSE(PLinux::ProcessExists(threadId));
    done = true;
    worker.join();
}

TEST(LinuxProcesses, EndedChildIsGone)
{
    travok::testing::TemporaryFolder folder;
    int pid = 0;
    {
        SleepingProgram child(folder.Path(), "short-lived");
        pid = child.Pid();
        EXPECT_TRUE(PLinux::ProcessExists(pid));
    }
    EXPECT_FALSE(PLinux::ProcessExists(pid));
    EXPECT_EQ(PLinux::ReadExecutablePath(pid), "");
}
