// A killed X server's display number is no other test's until the killed server's object ends: X
// servers take the lowest free number, and a client of the dead one (a reporter that hands its turn
// on) would otherwise show its window on another test's display, where that test presses its keys.

#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

using travok::testing::XvfbServer;

bool RefusesAConnection(const std::string& inSocketPath)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, inSocketPath.c_str(), sizeof address.sun_path - 1);
    const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool refused =
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    close(client);
    return refused;
}

TEST(XvfbServerTest, AKilledServersNumberIsTakenByNoOtherServerUntilItsObjectEnds)
{
    std::string socketPath;
    {
        XvfbServer killed;
        if (killed.Display().empty())
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        socketPath = killed.SocketPath();
        killed.Kill();
        EXPECT_TRUE(RefusesAConnection(killed.SocketPath()));
        const XvfbServer next;
        ASSERT_FALSE(next.Display().empty());
        EXPECT_NE(next.Display(), killed.Display());
    }
    EXPECT_NE(access(socketPath.c_str(), F_OK), 0) << "the number was not given back";
}

}  // namespace
