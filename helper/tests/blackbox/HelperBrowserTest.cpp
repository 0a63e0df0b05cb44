// A page of another local origin calls the real helper from headless Chromium.

#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/PythonScript.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using helpertest::HelperProcess;

// A port that was free a moment ago.
unsigned short FreePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

TEST(HelperBrowserTest, PageOfAnotherOriginCallsTheApi)
{
    if (!std::filesystem::exists("/usr/bin/chromium"))
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const helpertest::PortTurn turn;
    const unsigned short pagePort = FreePort();
    const std::string pageOrigin = "http://localhost:" + std::to_string(pagePort);
    HelperProcess helper;
    helper.SetSetting("Travok_Helper", "AllowedOrigins", pageOrigin);
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);

    travok::testing::TemporaryFolder profile("helper-browser");
    const std::string shown = travok::testing::PythonScript::Run(
        TRAVOK_SOURCE_DIR "/helper/tests/blackbox/browser/browser_calls.py",
        {std::to_string(pagePort), std::to_string(port), profile.Path()}, std::chrono::seconds(150));
    EXPECT_EQ(shown,
              "GET jobInEdit 200 {\"status\":false}\n"
              "POST ping 200 {\"status\":true,\"version\":\"4.6\"}\n"
              "POST exit 415 {\"error\":\"Unsupported media type\",\"status\":false}\n");
    EXPECT_EQ(helper.WaitForExit(0), -2) << "a page's request sent without a preflight stopped the helper";
}

}  // namespace
