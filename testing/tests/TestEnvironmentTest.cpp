// The shared test main's environment: a test, and every program it starts, runs without the session
// bus and the plug-ins of the desktop that the developer runs the tests on.

#include "testing/ProgramWithOutputs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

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
    std::vector<std::string> variables = kDesktopSession;
    variables.push_back(std::string(kProbe) + "=1");
    // Its findings appear among the test's own output.
    EXPECT_EQ(travok::testing::RunTestAlone("TestEnvironment.Probe", variables, STDOUT_FILENO, STDERR_FILENO),
              0);
}

}  // namespace
