// Programs the helper starts: what became of them by the end of the wait, and what they inherit.

#include "helper/desktop/DetachedProgram.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using State = ProgramOutcome::State;

struct ProgramCase {
    const char* name;
    std::vector<std::string> arguments;
    std::chrono::milliseconds wait;
    State state;
    int exitCode;
    int signal;
};

std::string program_case_name(const ::testing::TestParamInfo<ProgramCase>& info)
{
    return info.param.name;
}

class DetachedProgramOutcome : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(DetachedProgramOutcome, IsWhatTheProgramDidWithinTheWait)
{
    const ProgramCase& c = GetParam();
    const ProgramOutcome outcome = StartDetachedProgram(c.arguments, c.wait);
    EXPECT_EQ(outcome.state, c.state);
    if (c.state == State::kEnded) {
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.signal, c.signal);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DetachedProgramOutcome,
    ::testing::Values(ProgramCase{"EndsWell", {"true"}, 10s, State::kEnded, 0, 0},
                      ProgramCase{"EndsWithACode", {"sh", "-c", "exit 3"}, 10s, State::kEnded, 3, 0},
                      ProgramCase{"EndsOnASignal", {"sh", "-c", "kill -TERM $$"}, 10s, State::kEnded, -1, 15},
                      ProgramCase{"RunsOn", {"sleep", "5"}, 200ms, State::kRunning, 0, 0}),
    program_case_name);

TEST(DetachedProgram, AProgramThatCannotStartSaysWhy)
{
    const ProgramOutcome outcome = StartDetachedProgram({"no-such-program-of-travok"}, 10s);
    EXPECT_EQ(outcome.state, State::kNotStarted);
    EXPECT_EQ(outcome.startError, ENOENT);
}

// Standard input, output and error are /dev/null: a pipe of whoever started the helper would stay
// open for as long as the program runs.
TEST(DetachedProgram, ItsStandardDescriptorsAreDevNull)
{
    travok::testing::TemporaryFolder folder;
    const std::string record = folder.File("fds.txt");
    // Through a pipe: a redirection could be made by the shell on its own descriptors.
    const ProgramOutcome outcome = StartDetachedProgram(
        {"sh", "-c", "readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2 | tee '" + record + "'"}, 10s);
    ASSERT_EQ(outcome.state, State::kEnded);
    std::ifstream file(record);
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "/dev/null\n/dev/null\n/dev/null\n");
}

}  // namespace
