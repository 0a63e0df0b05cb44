#include "helper/app/DisplayNeed.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct NeedCase {
    const char* name;
    DisplayFinding finding;
    bool told;
};

void PrintTo(const NeedCase& c, std::ostream* out)
{
    *out << c.name;
}

class DisplayNeedTest : public ::testing::TestWithParam<NeedCase> {};

// The helper starts wherever Qt can, also where nobody sees its dialogs; otherwise the user learns
// why not and how to start it without a display.
TEST_P(DisplayNeedTest, TellsWhyOnlyWhenQtCannotStart)
{
    const NeedCase& c = GetParam();
    const QString message = MissingDisplayMessage(c.finding);
    EXPECT_EQ(!message.isEmpty(), c.told);
    if (c.told) {
        EXPECT_TRUE(message.contains(c.finding.reason)) << message.toStdString();
        EXPECT_TRUE(message.contains("QT_QPA_PLATFORM=offscreen")) << message.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Findings, DisplayNeedTest,
    ::testing::Values(NeedCase{"Seen", {DisplayKind::Seen, "xcb", ""}, false},
                      NeedCase{"Unseen", {DisplayKind::Unseen, "offscreen", "it shows nothing"}, false},
                      NeedCase{"Missing", {DisplayKind::Missing, "", "DISPLAY is not set"}, true},
                      NeedCase{"Unreachable",
                               {DisplayKind::Unreachable, "", "the X11 display \":97\" cannot be reached"},
                               true}),
    [](const ::testing::TestParamInfo<NeedCase>& info) { return info.param.name; });

}  // namespace
