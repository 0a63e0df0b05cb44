/*
 * Fails each test that changes what later tests in the same process inherit. A googletest listener
 * records a snapshot of the process state when a test starts, takes another when it ends, and adds
 * a failure that lists every entry that changed, appeared or disappeared.
 */
#include "testing/LeftProcessState.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

extern char** environ;

namespace travok::testing {

namespace {

// What the process passes on to the next test, by name.
using ProcessState = std::map<std::string, std::string>;

ProcessState CurrentProcessState()
{
    ProcessState state;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        // Keyed by the variable's name, so a changed value shows as a change rather than as one
        // entry gone and another new.
        state["the environment variable " + text.substr(0, text.find('='))] = text;
    }
    char folder[4096];
    // "(none)" when getcwd fails, for example when the folder was removed or its path is longer
    // than 4096 bytes.
    state["the working folder"] = getcwd(folder, sizeof folder) ? folder : "(none)";
    state["the dumpable flag"] = std::to_string(prctl(PR_GET_DUMPABLE));
    // Ids, capabilities and blocked signals can differ between threads, so they are read for the
    // thread that runs the tests.
    std::ifstream status("/proc/thread-self/status");
    for (std::string line; std::getline(status, line);)
        for (const std::string key : {"Umask", "Uid", "Gid", "Groups", "CapEff", "SigBlk", "NoNewPrivs"})
            if (line.rfind(key + ':', 0) == 0)
                state[key] = line;
    // Limits are named by their number, so each one gets its own entry.
    for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
        rlimit limit = {};
        getrlimit(resource, &limit);
        state["resource limit " + std::to_string(resource)] =
            std::to_string(limit.rlim_cur) + " (most " + std::to_string(limit.rlim_max) + ")";
    }
    return state;
}

// Empty when nothing differs. Each change is one line starting with a newline, ready to follow the
// failure message.
std::string Changes(const ProcessState& before, const ProcessState& after)
{
    std::ostringstream changes;
    for (const auto& [name, value] : before) {
        const auto now = after.find(name);
        if (now == after.end())
            changes << "\n  " << name << " is gone (was \"" << value << "\")";
        else if (now->second != value)
            changes << "\n  " << name << ": \"" << value << "\" became \"" << now->second << "\"";
    }
    for (const auto& [name, value] : after)
        if (before.count(name) == 0)
            changes << "\n  " << name << " is new: \"" << value << "\"";
    return changes.str();
}

class LeftProcessStateCheck : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { mBefore = CurrentProcessState(); }
    // Still part of the test: a failure added here is the test's.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const std::string changes = Changes(mBefore, CurrentProcessState());
        if (!changes.empty())
            ADD_FAILURE() << "the test left the process changed for the tests after it:" << changes;
    }

    ProcessState mBefore;
};

}  // namespace

void FailTestsThatLeaveTheProcessChanged()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeftProcessStateCheck);
}

}  // namespace travok::testing
