// A thread's own signal stack: what lets the crash handler report a stack overflow on it.
#include "base/ThreadSignalStack.h"

#include "platform/minidump/ExceptionHandler.h"
#include "testing/ChildProcess.h"
#include "testing/MinidumpReader.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

using travok::ThreadSignalStack;
using travok::testing::ChildProcess;
using travok::testing::TemporaryFolder;

// AddressSanitizer gives every thread a signal stack of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kThreadsComeWithASignalStack = true;
#else
// Decides whether a new thread already has an alternate signal stack, which the first test must
// see absent.
constexpr bool kThreadsComeWithASignalStack = false;
#endif

stack_t CurrentSignalStack()
{
    stack_t current = {};
    // A null new stack only queries the current one.
    EXPECT_EQ(sigaltstack(nullptr, &current), 0);
    return current;
}

TEST(ThreadSignalStackTest, GivesTheThreadAStackForItsLifeOnly)
{
    if (kThreadsComeWithASignalStack)
        GTEST_SKIP() << "threads have a signal stack of the sanitizer's";
    // The test runs on a fresh thread, which starts with no signal stack installed.
    std::thread([] {
        ASSERT_TRUE(CurrentSignalStack().ss_flags & SS_DISABLE) << "a new thread has none";
        {
            ThreadSignalStack signalStack;
            EXPECT_TRUE(signalStack.Installed());
            const stack_t current = CurrentSignalStack();
            EXPECT_FALSE(current.ss_flags & SS_DISABLE);
            EXPECT_EQ(current.ss_size, ThreadSignalStack::kSize);
            // A second ThreadSignalStack on a thread that already has one installs nothing and
            // leaves ss_sp unchanged.
            ThreadSignalStack inner;
            EXPECT_FALSE(inner.Installed()) << "a thread keeps the stack it has";
            EXPECT_EQ(CurrentSignalStack().ss_sp, current.ss_sp);
        }
        // Once the installing object is destroyed, the thread is left with the stack disabled
        // again.
        EXPECT_TRUE(CurrentSignalStack().ss_flags & SS_DISABLE);
    }).join();
}

// Global because the callback is registered with a null context. It holds the child's report
// descriptor.
int gDumpNameFd = -1;

// Writes "<id> <1|0>" to the parent. Exit code 90 marks a failed write.
bool ReportDumpName(const char*, const char* id, void*, bool succeeded)
{
    char line[128];
    int length = snprintf(line, sizeof line, "%s %d", id, succeeded ? 1 : 0);
    if (write(gDumpNameFd, line, static_cast<size_t>(length)) < 0)
        _exit(90);
    return true;
}

// Deeper than any stack: ends in a stack overflow.
__attribute__((noinline)) int OverflowTheStack(int depth)
{
    // The volatile 512-byte frame keeps each call's stack use, so the recursion cannot be folded
    // away.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth > 1 << 30)
        return frame[0];
    return OverflowTheStack(depth + 1) + frame[0];
}

struct OverflowCase {
    const char* name;
    bool signalStack;
    bool dumped;
};

class ThreadOverflowTest : public ::testing::TestWithParam<OverflowCase> {};

// Only the thread with a signal stack of its own can be reported; without one the kernel has no
// room for the handler and the process just ends.
TEST_P(ThreadOverflowTest, IsReportedOnlyWithASignalStack)
{
    const OverflowCase& c = GetParam();
    if (!c.signalStack && kThreadsComeWithASignalStack)
        GTEST_SKIP() << "threads have a signal stack of the sanitizer's";
    TemporaryFolder folder("minidump");
    ChildProcess child([&](ChildProcess::Side& ioChild) {
        gDumpNameFd = ioChild.ReportDescriptor();
        // The handler is never deleted, so it stays installed until the child dies.
        new google_breakpad::ExceptionHandler(folder.Path(), nullptr, ReportDumpName, nullptr, true);
        std::thread([&] {
            if (c.signalStack) {
                ThreadSignalStack signalStack;
                OverflowTheStack(0);
            } else {
                OverflowTheStack(0);
            }
        }).join();
        // Reached only if the thread returns, which fails the WIFSIGNALED check.
        return 92;
    });
    child.Wait();
    ASSERT_TRUE(WIFSIGNALED(child.WaitStatus()));
    EXPECT_EQ(WTERMSIG(child.WaitStatus()), SIGSEGV);
    if (!c.dumped) {
        EXPECT_EQ(child.Report(), "");
        return;
    }
    // The report is a 36-character dump id, a space and the success flag: 38 characters, with the
    // flag at index 37.
    ASSERT_EQ(child.Report().size(), 36u + 2u) << child.Report();
    EXPECT_EQ(child.Report().substr(37), "1");
    const auto dump = travok::testing::ReadMinidump(folder.File(child.Report().substr(0, 36) + ".dmp"));
    EXPECT_EQ(dump.exceptionCode, static_cast<uint32_t>(SIGSEGV));
    // The main thread's id equals the pid, so a different id shows the worker crashed.
    EXPECT_NE(dump.exceptionThreadId, static_cast<uint32_t>(child.Pid())) << "the main thread did not crash";
    const auto* thread = dump.Thread(dump.exceptionThreadId);
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(thread->stack.empty()) << "the stack above the overflow";
    EXPECT_NE(dump.Thread(static_cast<uint32_t>(child.Pid())), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadOverflowTest,
                         ::testing::Values(OverflowCase{"WithSignalStack", true, true},
                                           OverflowCase{"WithoutSignalStack", false, false}),
                         [](const ::testing::TestParamInfo<OverflowCase>& info) { return info.param.name; });

}  // namespace
