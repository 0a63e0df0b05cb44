#include "testing/LeftProcessState.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdlib>

namespace travok::testing {

namespace {
TemporaryFolder* gHome = nullptr;

// The tests and the programs they start run as on a bare machine, whatever the developer's desktop
// has: no session bus (Qt's windows would have dbus-x11 autolaunch one and talk to it from libdbus's
// own threads, which the thread sanitizer reports as races), and none of the desktop's platform
// theme, style, input method or GL driver for Qt to load (a module that Qt loads and unloads at the
// end, such as Mesa's, can leave a block that the leak sanitizer reports with no name to suppress it
// by). A test that needs one of them sets it for its program.
void LeaveTheDesktopOut()
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    for (const char* name :
         {"DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
          "QT_PLUGIN_PATH", "QT_IM_MODULE", "XMODIFIERS", "QT_ACCESSIBILITY",
          "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
          "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"})
        unsetenv(name);
}

}  // namespace

const std::string& TestHome()
{
    return gHome->Path();
}

}  // namespace travok::testing

// Every test process runs with HOME and the XDG folders in a temporary folder,
// so nothing a test does touches the real home, and without the desktop's session bus and plug-ins; a
// test that leaves the process changed for the tests after it fails.
int main(int argc, char** argv)
{
    using travok::testing::TemporaryFolder;
    TemporaryFolder home("travok-home");
    travok::testing::gHome = &home;
    const std::string& h = home.Path();
    for (const char* sub : {"/Documents", "/.config", "/.local/share", "/.cache"})
        boost::filesystem::create_directories(h + sub);
    setenv("HOME", h.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (h + "/.cache").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (h + "/Documents").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    travok::testing::LeaveTheDesktopOut();
    ::testing::InitGoogleTest(&argc, argv);
    travok::testing::FailTestsThatLeaveTheProcessChanged();
    int result = RUN_ALL_TESTS();
    travok::testing::gHome = nullptr;
    return result;
}
