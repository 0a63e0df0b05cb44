// Pages of other local origins call the real helper from headless Chromium.

#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/PythonScript.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// A page of an origin the helper does not know reaches for it with an image and a script, which a
// browser sends without Origin: no route runs (the file dialog stays closed), and the page's fetch
// shows that it reached the helper and was refused.
TEST(HelperBrowserTest, PageOfAnUnknownOriginRunsNoRouteWithImagesOrScripts)
{
    if (!std::filesystem::exists("/usr/bin/chromium"))
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const helpertest::PortTurn turn;
    HelperProcess helper;
    helper.SetSetting("Travok_Helper", "DebugLogging", "1");
    // Were the image let through, the hook's pick answers it instead of a dialog nobody closes.
    const std::string picked = helper.Home() + "/picked.pdf";
    std::ofstream(picked) << "pdf";
    helper.SetEnvironment("TRAVOK_HELPER_SELECTJOB1", picked);
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);

    travok::testing::TemporaryFolder profile("helper-browser");
    const std::string shown = travok::testing::PythonScript::Run(
        TRAVOK_SOURCE_DIR "/helper/tests/blackbox/browser/browser_calls.py",
        {std::to_string(FreePort()), std::to_string(port), profile.Path(), "unknown_origin_page.html"},
        std::chrono::seconds(150));
    EXPECT_EQ(shown,
              "image selectJob failed\n"
              "script jobInEdit failed\n"
              "GET ping 403 {\"error\":\"Forbidden origin\",\"status\":false}\n");
    const std::vector<std::string> log = helper.LogLines();
    for (const char* route : {"Request selectJob response", "Request jobInEdit response"})
        EXPECT_TRUE(std::none_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(route) != std::string::npos;
        })) << route;
}

}  // namespace
