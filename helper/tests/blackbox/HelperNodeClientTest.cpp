// Local programs in JavaScript call the real helper with Node.js's own fetch.

#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/PythonScript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using helpertest::HelperProcess;

// What node_calls.py prints for the arguments.
std::string NodeCalls(const std::vector<std::string>& arguments)
{
    return travok::testing::PythonScript::Run(TRAVOK_SOURCE_DIR "/helper/tests/blackbox/node/node_calls.py",
                                              arguments, std::chrono::seconds(90));
}

// Node's fetch marks its requests with "Sec-Fetch-Mode: cors" alone, as no browser does: it is a local
// program, and is served like curl.
TEST(HelperNodeClientTest, NodesFetchIsServedAsALocalProgram)
{
    const helpertest::PortTurn turn;
    HelperProcess helper;
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);
    const std::string shown = NodeCalls({"routes", std::to_string(port)});
    if (shown == "node is not installed\n")
        GTEST_SKIP() << shown;
    EXPECT_EQ(shown,
              "GET ping 200 {\"status\":true,\"version\":\"4.6\"}\n"
              "POST cancelEditJob?4711 200 {\"status\":true}\n");
}

// Something that takes a port's connections and never answers (a program of another user, a hung
// process) holds the README's findHelper() for a moment only: it goes on to the helper on the next port.
TEST(HelperNodeClientTest, TheReadmesFindHelperGoesPastASilentListener)
{
    const helpertest::PortTurn turn;
    const helpertest::OccupiedPort silent(helpertest::kFirstPort);
    HelperProcess helper;
    ASSERT_TRUE(helper.Start());
    ASSERT_EQ(helper.WaitUntilServing(), helpertest::kFirstPort + 1);
    const std::string shown = NodeCalls({"find-helper"});
    if (shown == "node is not installed\n")
        GTEST_SKIP() << shown;
    EXPECT_EQ(shown, "found " + std::to_string(helpertest::kFirstPort + 1) + "\n");
}

}  // namespace
