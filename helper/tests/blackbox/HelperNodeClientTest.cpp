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

}  // namespace
