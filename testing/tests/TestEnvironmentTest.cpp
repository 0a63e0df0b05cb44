// The shared test main's environment: a test, and every program it starts, runs without the session
// bus and the plug-ins of the desktop that the developer runs the tests on.

#include "testing/ProgramWithOutputs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kProbe = "TRAVOK_ENVIRONMENT_PROBE";

// What a desktop session puts into the environment of the programs started from it.
const std::vector<std::string> kDesktopSession = {"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus",
                                                  "XDG_CURRENT_DESKTOP=GNOME",
                                                  "DESKTOP_SESSION=gnome",
                                                  "QT_QPA_PLATFORMTHEME=gtk3",
                                                  "QT_STYLE_OVERRIDE=adwaita",
                                                  "QT_IM_MODULE=ibus",
                                                  "QT_ACCESSIBILITY=1"};

// Run alone by the test below, in a test program started with a desktop's environment.
TEST(TestEnvironment, Probe)
{
    if (!std::getenv(kProbe))
        GTEST_SKIP() << "run by TheDesktopsBusAndPlugInsStayOut";
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
    EXPECT_STREQ(std::getenv("QT_XCB_GL_INTEGRATION"), "none");
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "QT_QPA_PLATFORMTHEME",
                             "QT_STYLE_OVERRIDE", "QT_IM_MODULE", "QT_ACCESSIBILITY"})
        EXPECT_EQ(std::getenv(name), nullptr) << name;
}

TEST(TestEnvironment, TheDesktopsBusAndPlugInsStayOut)
{
    std::vector<std::string> environment = kDesktopSession;
    environment.push_back(std::string(kProbe) + "=1");
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    char program[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", program, sizeof program - 1), 0);
    // Its findings appear among the test's own output.
    const pid_t probe = travok::testing::StartWithOutputs({program, "--gtest_filter=TestEnvironment.Probe"},
                                                          environment, STDOUT_FILENO, STDERR_FILENO);
    EXPECT_EQ(travok::testing::WaitForExitCode(probe, std::chrono::seconds(60)), 0);
}

}  // namespace
