// A test that leaves the process changed for the tests after it fails, and says what it left: run one
// to a process it would pass, and fail only the tests after it where several share a process.

#include "testing/ProgramWithOutputs.h"
#include "testing/TemporaryFolder.h"
#include "testing/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kLeftover = "TRAVOK_LEFTOVER_PROBE";

// What the probe leaves behind, by the probe variable's value.
const std::map<std::string, std::function<void()>> kLeaveBehind = {
    {"Nothing", [] {}},
    {"NewVariable", [] { setenv("TRAVOK_LEFT_BEHIND", "1", 1); }},
    {"ChangedHome", [] { setenv("HOME", "/", 1); }},
    {"RemovedVariable", [] { unsetenv(kLeftover); }},
    {"WorkingFolder", [] { (void)!chdir("/"); }},
    {"FileModeMask", [] { umask(077); }},
    {"NotDumpable", [] { prctl(PR_SET_DUMPABLE, 0); }},
    {"FileSystemUser", [] { setfsuid(travok::testing::kUnprivilegedId); }},
    // Changed and put back.
    {"RestoredVariable",
     [] {
         setenv("HOME", "/", 1);
         setenv("HOME", travok::testing::TestHome().c_str(), 1);
     }},
    {"UnprivilegedSocketsEnded", [] { travok::testing::UnprivilegedUserSockets asOtherUser; }},
};

// Run alone by the test below, in a test program of its own.
TEST(LeftProcessState, Probe)
{
    const char* leave = std::getenv(kLeftover);
    if (!leave)
        GTEST_SKIP() << "run by FailsTheTestThatLeavesIt";
    kLeaveBehind.at(leave)();
}

struct LeftoverCase {
    const char* leave;
    const char* named;  // in the probe's failure; null: it passes
};

void PrintTo(const LeftoverCase& c, std::ostream* out)
{
    *out << c.leave;
}

class LeftProcessStateTest : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(LeftProcessStateTest, FailsTheTestThatLeavesIt)
{
    if (geteuid() != 0 && std::string(GetParam().leave) == "FileSystemUser")
        GTEST_SKIP() << "only root takes another user's file-system id";
    travok::testing::TemporaryFolder folder("left-state");
    const std::string outputFile = folder.File("output.txt");
    const int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(output, 0);
    const int exitCode = travok::testing::RunTestAlone(
        "LeftProcessState.Probe", {std::string(kLeftover) + "=" + GetParam().leave}, output, output);
    close(output);
    std::ifstream file(outputFile);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!GetParam().named) {
        EXPECT_EQ(exitCode, 0) << text;
        return;
    }
    EXPECT_EQ(exitCode, 1) << text;
    EXPECT_NE(text.find("the test left the process changed for the tests after it:"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  " + std::string(GetParam().named)), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, LeftProcessStateTest,
    ::testing::Values(LeftoverCase{"Nothing", nullptr},
                      LeftoverCase{"NewVariable", "the environment variable TRAVOK_LEFT_BEHIND is new"},
                      LeftoverCase{"ChangedHome", "the environment variable HOME: "},
                      LeftoverCase{"RemovedVariable",
                                   "the environment variable TRAVOK_LEFTOVER_PROBE is gone"},
                      LeftoverCase{"WorkingFolder", "the working folder: "},
                      LeftoverCase{"FileModeMask", "Umask: "},
                      LeftoverCase{"NotDumpable", "the dumpable flag: \"1\" became \"0\""},
                      LeftoverCase{"FileSystemUser", "Uid: "}, LeftoverCase{"RestoredVariable", nullptr},
                      LeftoverCase{"UnprivilegedSocketsEnded", nullptr}),
    [](const ::testing::TestParamInfo<LeftoverCase>& info) { return info.param.leave; });

}  // namespace
