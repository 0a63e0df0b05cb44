#include "helper/app/DisplayNeed.h"

#include <gtest/gtest.h>

namespace {

struct DisplayCase {
    const char* name;
    const char* platforms;  // QT_QPA_PLATFORM
    const char* display;
    const char* waylandDisplay;
    bool missing;
};

std::string display_case_name(const ::testing::TestParamInfo<DisplayCase>& info)
{
    return info.param.name;
}

class DisplayNeedTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayNeedTest, MessageOnlyWithoutADisplayForThePlatform)
{
    const DisplayCase& c = GetParam();
    const QString message = MissingDisplayMessage(c.platforms, c.display, c.waylandDisplay);
    EXPECT_EQ(!message.isEmpty(), c.missing);
    if (c.missing) {
        EXPECT_TRUE(message.contains("QT_QPA_PLATFORM=offscreen")) << message.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Environments, DisplayNeedTest,
    ::testing::Values(DisplayCase{"NothingSet", "", "", "", true},
                      DisplayCase{"X11Session", "", ":0", "", false},
                      DisplayCase{"WaylandSession", "", "", "wayland-0", false},
                      DisplayCase{"Offscreen", "offscreen", "", "", false},
                      DisplayCase{"PlatformWithArguments", "minimal:enable_fonts", "", "", false},
                      DisplayCase{"XcbWithoutX11Display", "xcb", "", "wayland-0", true},
                      DisplayCase{"WaylandWithoutItsDisplay", "wayland-egl", ":0", "", true},
                      DisplayCase{"SecondPlatformHasItsDisplay", "wayland;xcb", ":0", "", false}),
    display_case_name);

}  // namespace
