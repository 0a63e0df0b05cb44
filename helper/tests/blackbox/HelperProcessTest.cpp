// The helper a black-box test starts ends with the test program, should that die: CTest waits until
// nothing holds a test's output, and a helper left behind would also keep its ports.

#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/PeerOfADeadTest.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(HelperProcessOfADyingTest, EndsWithIt)
{
    const travok::testing::PeerOfADeadTest outcome = travok::testing::StartPeerAndDie(
        [] {
            // Left to the dying test, as a crash leaves them.
            new helpertest::PortTurn;
            auto* helper = new helpertest::HelperProcess;
            return helper->Start() && helper->WaitUntilServing() != 0 ? helper->Pid() : pid_t(-1);
        },
        std::chrono::seconds(30));
    ASSERT_GT(outcome.peer, 0) << "the helper did not start";
    EXPECT_TRUE(outcome.ended);
    EXPECT_TRUE(outcome.outputClosed);
}

}  // namespace
