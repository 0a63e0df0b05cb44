// The real Travok_Helper where Qt could not start: no display named for its platform, or one that
// is named but does not answer. It says why and what to do, and ends with 1 as no crash: no dump.

#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/TemporaryFolder.h"
#include "testing/UnservedX11Display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
};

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
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(mHelper.DumpFolder(), error))
        ADD_FAILURE() << "crash dump folder holds " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Environments, HelperDisplayTest,
    ::testing::Values(DisplayCase{"NoDisplayNamed", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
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
                                  "the Qt platform \"xcb\" needs a display, but DISPLAY is not set"}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return info.param.name; });

}  // namespace
