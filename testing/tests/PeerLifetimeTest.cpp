// A test program that dies leaves none of the servers it started running: CTest waits until nothing
// holds a test's output any more, and a server left behind would hold it until CTest's time-out.

#include "testing/LdapTestServer.h"
#include "testing/PeerOfADeadTest.h"
#include "testing/PythonScript.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

using travok::testing::PeerOfADeadTest;

struct Peer {
    std::string name;
    // Starts the peer and leaves it running; its process id, -1 when it cannot start here.
    std::function<pid_t()> start;
};

void PrintTo(const Peer& inPeer, std::ostream* outStream)
{
    *outStream << inPeer.name;
}

class PeerOfADyingTest : public ::testing::TestWithParam<Peer> {};

TEST_P(PeerOfADyingTest, EndsWithItAndLeavesItsOutput)
{
    const PeerOfADeadTest outcome =
        travok::testing::StartPeerAndDie(GetParam().start, std::chrono::seconds(30));
    ASSERT_GT(outcome.peer, 0) << GetParam().name << " did not start";
    EXPECT_TRUE(outcome.ended);
    EXPECT_TRUE(outcome.outputClosed);
}

const Peer kPeers[] = {
    {"XServer",
     [] {
         const auto* server = new travok::testing::XvfbServer();
         return server->Display().empty() ? pid_t(-1) : server->Pid();
     }},
    {"DirectoryServer", [] { return (new travok::testing::LdapTestServer())->Pid(); }},
    // A script that does not watch its standard input for the end of the test, once it serves.
    {"PythonScript",
     [] {
         int output[2];
         if (pipe2(output, O_CLOEXEC) != 0)
             return pid_t(-1);
         const pid_t script = travok::testing::SpawnPythonScript(
             TRAVOK_SOURCE_DIR "/testing/webservice_standin.py", {}, -1, output[1]);
         std::string ports;
         travok::testing::ReadUntil(output[0], ports,
                                    std::chrono::steady_clock::now() + std::chrono::seconds(20), true);
         return script;
     }},
};

INSTANTIATE_TEST_SUITE_P(Peers, PeerOfADyingTest, ::testing::ValuesIn(kPeers),
                         [](const ::testing::TestParamInfo<Peer>& inInfo) { return inInfo.param.name; });

}  // namespace
