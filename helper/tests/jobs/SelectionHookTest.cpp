#include "helper/jobs/SelectionHook.h"
#include "helper/tests/jobs/JobTestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <string>

namespace {

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

}  // namespace

// Automated runs set one variable per selection, thousands for a long run: each is let go once it
// had its turn, so that the helper's memory stays flat however long the run.
TEST(SelectionHook, VariablesTakenCostNoMemoryAfterTheirTurn)
{
    constexpr int kVariables = 3000;
    jobtests::ScopedEnvironment environment;
    for (int number = 1; number <= kVariables; ++number)
        environment.Set(("TRAVOK_HELPER_SELECTJOB" + std::to_string(number)).c_str(),
                        "%2Ftmp%2Fa%20long%20enough%20name%20of%20a%20picked%20file.pdf");
    SelectionHook hook;
    ASSERT_TRUE(hook.IsOn());
    for (int round = 0; round < 500; ++round)
        ASSERT_EQ(hook.NextPaths().size(), 1);

    const size_t before = HeapInUse();
    for (int round = 0; round < 2000; ++round)
        ASSERT_EQ(hook.NextPaths().size(), 1);
    const size_t after = HeapInUse();

    EXPECT_LE(after, before + 16 * 1024) << "grew by " << (after - before) << " bytes in 2000 selections";
}

TEST(SelectionHook, OnlyVariablesNumberedAsTheHookWritesThemCount)
{
    jobtests::ScopedEnvironment environment;
    environment.Set("TRAVOK_HELPER_SELECTJOB1", "%2Ftmp%2Fa.pdf");
    environment.Set("TRAVOK_HELPER_SELECTJOB02", "%2Ftmp%2Fzero.pdf");
    environment.Set("TRAVOK_HELPER_SELECTJOB3", "%2Ftmp%2Fc.pdf");
    SelectionHook hook;
    EXPECT_EQ(hook.NextPaths(), QStringList{"/tmp/a.pdf"});
    EXPECT_TRUE(hook.NextPaths().isEmpty());
    EXPECT_EQ(hook.NextPaths(), QStringList{"/tmp/c.pdf"});
    EXPECT_TRUE(hook.NextPaths().isEmpty());
}
