// The real Travok_Helper where Qt could not start: no display named for its platform, one that is
// named but does not answer (also one that takes the connection and never answers), a screen device
// that is not there, or a Qt that fails to start after all. It says why and what to do, and ends with
// 1 as no crash: no dump.

#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/FtpTestServer.h"
#include "testing/PrivateMounts.h"
#include "testing/RefusingX11Display.h"
#include "testing/TemporaryFolder.h"
#include "testing/UnansweringX11Display.h"
#include "testing/UnservedX11Display.h"
#include "testing/XServerWithCookie.h"
#include "testing/XauthorityFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using helpertest::HelperProcess;

// "$RUNTIME" stands for a runtime folder of the test, "$X11" for a display no X server serves.
struct DisplayCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
    const char* reason;
    bool needsNoScreenDevice = false;  // only where the machine has no DRM card and no frame buffer
};

bool HasAScreenDevice()
{
    return access("/dev/dri/card0", F_OK) == 0 || access("/dev/fb0", F_OK) == 0;
}

void ExpectNoDump(const HelperProcess& helper)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(helper.DumpFolder(), error))
        ADD_FAILURE() << "crash dump folder holds " << entry.path();
}

void PrintTo(const DisplayCase& c, std::ostream* out)
{
    *out << c.name;
}

class HelperDisplayTest : public ::testing::TestWithParam<DisplayCase> {
protected:
    std::string Filled(std::string text) const
    {
        for (const auto& [mark, value] :
             {std::pair<std::string, std::string>("$RUNTIME", mRuntime.Path()),
              std::pair<std::string, std::string>("$X11", travok::testing::UnservedX11Display())})
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
                text.replace(at, mark.size(), value);
        return text;
    }

    travok::testing::TemporaryFolder mRuntime{"helper-runtime"};
    HelperProcess mHelper;
};

TEST_P(HelperDisplayTest, SaysWhatItNeedsAndEndsWithoutADump)
{
    const DisplayCase& c = GetParam();
    if (c.needsNoScreenDevice && HasAScreenDevice())
        GTEST_SKIP() << "this machine has a screen device";
    ASSERT_FALSE(travok::testing::UnservedX11Display().empty());
    for (const std::string name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (std::none_of(c.environment.begin(), c.environment.end(),
                         [&](const auto& variable) { return variable.first == name; }))
            mHelper.UnsetEnvironment(name);
    for (const auto& [name, value] : c.environment)
        mHelper.SetEnvironment(name, Filled(value));
    ASSERT_TRUE(mHelper.Start());
    EXPECT_EQ(mHelper.WaitForExit(20000), 1) << "ended by a signal (-1) or still running (-2)";
    const std::string errors = mHelper.StandardError();
    EXPECT_NE(errors.find("Travok_Helper needs a display for its file dialogs and questions, but "
                          + Filled(c.reason) + "."),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << errors;
    ExpectNoDump(mHelper);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, HelperDisplayTest,
    ::testing::Values(
        DisplayCase{"NoDisplayNamed", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        DisplayCase{"X11DisplayWithoutServer",
                    {{"DISPLAY", "$X11"}},
                    "the X11 display \"$X11\" (DISPLAY) cannot be reached"},
        DisplayCase{"WaylandSocketMissing",
                    {{"WAYLAND_DISPLAY", "wayland-97"}, {"XDG_RUNTIME_DIR", "$RUNTIME"}},
                    "the Wayland display \"wayland-97\" (WAYLAND_DISPLAY) cannot be reached"},
        DisplayCase{"PlatformWithoutPlugin",
                    {{"QT_QPA_PLATFORM", "ofscreen"}},
                    "Qt has no plug-in for the platform \"ofscreen\""},
        DisplayCase{"XcbWithoutItsDisplay",
                    {{"QT_QPA_PLATFORM", "xcb"}},
                    "the Qt platform \"xcb\" needs a display, but DISPLAY is not set"},
        DisplayCase{"EglfsWithoutAScreenDevice",
                    {{"QT_QPA_PLATFORM", "eglfs"}},
                    "the Qt platform \"eglfs\" draws on a screen device, and neither /dev/dri/card0 "
                    "nor /dev/fb0 opens as one",
                    true},
        DisplayCase{"MinimalEglWithoutAScreenDevice",
                    {{"QT_QPA_PLATFORM", "minimalegl"}},
                    "the Qt platform \"minimalegl\" draws on a screen device, and neither "
                    "/dev/dri/card0 nor /dev/fb0 opens as one",
                    true},
        DisplayCase{"LinuxFrameBufferThatIsNone",
                    {{"QT_QPA_PLATFORM", "linuxfb:fb=/dev/null"}},
                    "the Qt platform \"linuxfb\" draws on a screen device, and /dev/null does not "
                    "open as one"}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return info.param.name; });

// The line that says the helper waits for its display.
bool SaysItWaits(const std::string& inErrors, const std::string& inDisplay)
{
    return inErrors.find("Travok_Helper: waiting for the X11 display \"" + inDisplay
                         + "\" (DISPLAY) to answer, up to 30 seconds\n")
           != std::string::npos;
}

// A helper of its own started on the X11 display, without other platforms (and with the variables
// given).
std::unique_ptr<HelperProcess> StartOnX11Display(const std::string& inDisplay,
                                                 const helpertest::TextPairs& inVariables = {})
{
    auto helper = std::make_unique<HelperProcess>();
    helper->UnsetEnvironment("QT_QPA_PLATFORM");
    helper->UnsetEnvironment("WAYLAND_DISPLAY");
    helper->SetEnvironment("DISPLAY", inDisplay);
    for (const auto& [name, value] : inVariables)
        helper->SetEnvironment(name, value);
    EXPECT_TRUE(helper->Start()) << inDisplay;
    return helper;
}

// Displays that take the connection and never answer: Qt alone would wait for ever. Each is waited
// for as a display slow to answer would be (side by side here), and the wait is told.
TEST(HelperUnansweringDisplayTest, SaysTheDisplayCannotBeReachedAndEndsWithoutADump)
{
    const travok::testing::SilentX11Listener listener;
    const travok::testing::StoppedXServer stopped;
    ASSERT_FALSE(listener.Display().empty());
    if (stopped.Display().empty())
        ADD_FAILURE() << "Xvfb did not start (scripts/setup.sh installs it)";
    std::vector<std::pair<std::string, std::unique_ptr<HelperProcess>>> helpers;
    for (const std::string& display : {listener.Display(), stopped.Display()})
        if (!display.empty())
            helpers.emplace_back(display, StartOnX11Display(display));
    for (auto& [display, helper] : helpers) {
        EXPECT_EQ(helper->WaitForExit(90000), 1)
            << display << ": ended by a signal (-1) or still running (-2)";
        const std::string errors = helper->StandardError();
        EXPECT_TRUE(SaysItWaits(errors, display)) << errors;
        EXPECT_NE(errors.find("Travok_Helper needs a display for its file dialogs and questions, "
                              "but the X11 display \""
                              + display + "\" (DISPLAY) cannot be reached."),
                  std::string::npos)
            << errors;
        ExpectNoDump(*helper);
    }
}

// An X server that answers the start of a connection and nothing after it: for every connection, or
// for every one after the probe's (Qt's start then waits in vain). Qt would wait for its answers for
// ever.
TEST(HelperUnansweringDisplayTest, GivesUpOnADisplayThatAnswersOnlyTheConnectionsStart)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    const travok::testing::SetupOnlyX11Display never(0);
    const travok::testing::SetupOnlyX11Display afterTheProbe(1);
    ASSERT_FALSE(never.Display().empty() || afterTheProbe.Display().empty()) << "Xvfb did not start";
    std::vector<std::unique_ptr<HelperProcess>> helpers;
    for (const std::string& display : {never.Display(), afterTheProbe.Display()})
        helpers.push_back(StartOnX11Display(display));
    for (auto& helper : helpers) {
        EXPECT_EQ(helper->WaitForExit(90000), 1) << "ended by a signal (-1) or still running (-2)";
        EXPECT_NE(
            helper->StandardError().find("Travok_Helper needs a display for its file dialogs and questions"),
            std::string::npos)
            << helper->StandardError();
        ExpectNoDump(*helper);
    }
    EXPECT_NE(helpers.back()->StandardError().find(
                  "Travok_Helper: waiting for Qt to start on its display, up to 30 seconds\n"),
              std::string::npos)
        << helpers.back()->StandardError();
}

// A desktop slow to answer at login, on a busy machine, is waited for: the helper says so, then
// serves on it.
TEST(HelperUnansweringDisplayTest, WaitsForADisplaySlowToAnswerAndServesOnIt)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    // The helper's ports first: the display then listens where the helper looks.
    helpertest::PortTurn turn;
    const travok::testing::SlowX11Display slow(std::chrono::seconds(8), 1);
    ASSERT_FALSE(slow.Display().empty()) << "Xvfb did not start";
    const std::unique_ptr<HelperProcess> helper = StartOnX11Display(slow.Display());
    EXPECT_NE(helper->WaitUntilServing(60), 0) << helper->StandardError();
    EXPECT_TRUE(SaysItWaits(helper->StandardError(), slow.Display())) << helper->StandardError();
    ExpectNoDump(*helper);
}

// No display at all there (nothing takes the connection) is judged at once, without waiting.
TEST(HelperUnansweringDisplayTest, JudgesARefusedConnectionAtOnce)
{
    const std::string refused =
        "127.0.0.1:" + std::to_string(int(travok::testing::ClosedLoopbackPort()) - 6000);
    const std::unique_ptr<HelperProcess> helper = StartOnX11Display(refused);
    EXPECT_EQ(helper->WaitForExit(20000), 1) << "ended by a signal (-1) or still running (-2)";
    const std::string errors = helper->StandardError();
    EXPECT_FALSE(SaysItWaits(errors, refused)) << errors;
    EXPECT_NE(errors.find("but the X11 display \"" + refused + "\" (DISPLAY) cannot be reached."),
              std::string::npos)
        << errors;
}

// What the X library reads to get in, the helper reads too: it serves on such a display.
struct CookieCaseName {
    const char* name;
    travok::testing::CookieCase cookieCase;
};

void PrintTo(const CookieCaseName& c, std::ostream* out)
{
    *out << c.name;
}

class HelperCookieTest : public ::testing::TestWithParam<CookieCaseName> {};

TEST_P(HelperCookieTest, ServesOnADisplayThatLetsTheXLibraryIn)
{
    const travok::testing::CookieCase cookieCase = GetParam().cookieCase;
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    travok::testing::TemporaryFolder folder("helper-cookie");
    const auto serve = [&] {
        // The helper's ports first: the display then listens where the helper looks.
        helpertest::PortTurn turn;
        const travok::testing::XServerWithCookie server(folder.Path(), cookieCase);
        ASSERT_FALSE(server.Display().empty()) << "Xvfb or xauth did not start";
        const std::unique_ptr<HelperProcess> helper =
            StartOnX11Display(server.Display(), {{"XAUTHORITY", server.Xauthority()}});
        EXPECT_NE(helper->WaitUntilServing(60), 0) << helper->StandardError();
        ExpectNoDump(*helper);
    };
    if (cookieCase != travok::testing::CookieCase::MachinesOwnName)
        return serve();
    travok::testing::RunInPrivateMounts(
        [&](std::string& outDenied) {
            return travok::testing::GiveTheHostNameItsDebianAddress(folder.Path(), outDenied);
        },
        serve);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelperCookieTest,
    ::testing::Values(CookieCaseName{"LargeFile", travok::testing::CookieCase::LargeFile},
                      CookieCaseName{"LeadingZeros", travok::testing::CookieCase::LeadingZeros},
                      CookieCaseName{"MachinesOwnName", travok::testing::CookieCase::MachinesOwnName}),
    [](const ::testing::TestParamInfo<CookieCaseName>& info) { return info.param.name; });

// An empty XAUTHORITY names no file, for the X library too: ~/.Xauthority is not read, and the server
// refuses at once with its reason.
TEST(HelperRefusedDisplayTest, AnEmptyXauthorityNamesNoFile)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    travok::testing::TemporaryFolder folder("helper-empty-xauthority");
    const travok::testing::XServerWithCookie server(folder.Path(), travok::testing::CookieCase::LargeFile);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    HelperProcess helper;
    travok::testing::WriteXauthority(helper.Home() + "/.Xauthority",
                                     {travok::testing::WildCookie(server.Cookie())});
    helper.UnsetEnvironment("QT_QPA_PLATFORM");
    helper.UnsetEnvironment("WAYLAND_DISPLAY");
    helper.SetEnvironment("DISPLAY", server.Display());
    helper.SetEnvironment("XAUTHORITY", "");
    ASSERT_TRUE(helper.Start());
    EXPECT_EQ(helper.WaitForExit(20000), 1) << "ended by a signal (-1) or still running (-2)";
    EXPECT_NE(helper.StandardError().find(
                  "but the X11 display \"" + server.Display()
                  + "\" (DISPLAY) refuses the connection: Authorization required, but no authorization "
                    "protocol specified."),
              std::string::npos)
        << helper.StandardError();
    ExpectNoDump(helper);
}

// Whatever listens on the display's socket gives the reason for a refusal: the helper shows it with
// its control characters escaped, as one line, with nothing a terminal would act on.
TEST(HelperRefusedDisplayTest, ShowsTheServersReasonWithControlCharactersEscaped)
{
    const travok::testing::RefusingX11Display server(
        "no\x1B[2K\x1B[1A\x07\nTravok_Helper serves on port 55150");
    ASSERT_FALSE(server.Display().empty()) << "no free display number";
    const std::unique_ptr<HelperProcess> helper = StartOnX11Display(server.Display(), {{"XAUTHORITY", ""}});
    EXPECT_EQ(helper->WaitForExit(20000), 1) << "ended by a signal (-1) or still running (-2)";
    const std::string errors = helper->StandardError();
    EXPECT_NE(errors.find("refuses the connection: no\\x1B[2K\\x1B[1A\\x07\\x0ATravok_Helper serves on port "
                          "55150. Start it"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find_first_of("\x1B\x07"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("\nTravok_Helper serves"), std::string::npos) << errors;
}

// Qt starts on the platform that answered, not on an earlier one of the list whose display never
// answers.
TEST(HelperUnansweringDisplayTest, StartsOnTheLaterPlatformThatAnswered)
{
    const travok::testing::SilentX11Listener listener;
    ASSERT_FALSE(listener.Display().empty());
    HelperProcess helper;
    helper.UnsetEnvironment("WAYLAND_DISPLAY");
    helper.SetEnvironment("DISPLAY", listener.Display());
    helper.SetEnvironment("QT_QPA_PLATFORM", "xcb;offscreen");
    ASSERT_TRUE(helper.Start());
    EXPECT_NE(helper.WaitUntilServing(60), 0) << helper.StandardError();
    ExpectNoDump(helper);
}

// A platform named on the command line is Qt's own choice: where it cannot start, Qt ends in an abort,
// which is no crash of the helper.
TEST(HelperQtStartTest, AQtThatCannotStartEndsTheHelperWithoutADump)
{
    HelperProcess helper;
    helper.UnsetEnvironment("DISPLAY");
    helper.UnsetEnvironment("WAYLAND_DISPLAY");
    helper.SetArguments({"-platform", "xcb"});
    ASSERT_TRUE(helper.Start());
    EXPECT_EQ(helper.WaitForExit(60000), 1) << "ended by a signal (-1) or still running (-2)";
    const std::string said =
        "Travok_Helper needs a display for its file dialogs and questions, but Qt could not "
        "start on its platform (";
    EXPECT_NE(helper.StandardError().find(said), std::string::npos) << helper.StandardError();
    bool logged = false;
    for (const std::string& line : helper.LogLines())
        logged = logged || line.find("[ERROR] " + said) != std::string::npos;
    EXPECT_TRUE(logged);
    ExpectNoDump(helper);
}

}  // namespace
