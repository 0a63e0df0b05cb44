/*
 * Two parameterised suites check the start-up decisions about a display. The first checks that
 * MissingDisplayMessage returns text only for the kinds of finding where Qt cannot start, and that
 * the text names the finding's reason and the offscreen way to start. The second checks that
 * QtCommandLine appends the platform entry that was found to the arguments. It leaves them as they
 * are when they already name a platform, with one dash or two, or when no entry was found. Each
 * case's name becomes its test's name.
 */
#include "helper/app/DisplayNeed.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// told: whether a message is expected for this finding, here only for the Missing and Unreachable
// kinds.
struct NeedCase {
    const char* name;
    DisplayFinding finding;
    bool told;
};

// A failing case is shown by its name, since the DisplayFinding inside has no printer of its own.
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
    // An empty message is the only sign of "nothing to tell", so the test compares emptiness with
    // told instead of checking for text.
    EXPECT_EQ(!message.isEmpty(), c.told);
    // Only a non-empty message is searched, because an empty one cannot contain the reason or the
    // offscreen hint.
    if (c.told) {
        EXPECT_TRUE(message.contains(c.finding.reason)) << message.toStdString();
        EXPECT_TRUE(message.contains("QT_QPA_PLATFORM=offscreen")) << message.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Findings, DisplayNeedTest,
    ::testing::Values(
        NeedCase{"Seen", {DisplayKind::Seen, "xcb", "", "xcb"}, false},
        NeedCase{"Unseen", {DisplayKind::Unseen, "offscreen", "it shows nothing", "offscreen"}, false},
        NeedCase{"Missing", {DisplayKind::Missing, "", "DISPLAY is not set", ""}, true},
        NeedCase{"Unreachable",
                 {DisplayKind::Unreachable, "", "the X11 display \":97\" cannot be reached", ""},
                 true}),
    [](const ::testing::TestParamInfo<NeedCase>& info) { return info.param.name; });

// Qt starts on the platform that answered, whatever QT_QPA_PLATFORM names before it; a platform named
// on the command line stays Qt's own choice.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* platformEntry;
    std::vector<std::string> expected;
};

void PrintTo(const CommandLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class QtCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(QtCommandLineTest, NamesThePlatformFoundUnlessTheCommandLineNamesOne)
{
    // The whole vector is compared, so order counts: "-platform" and the entry go after every
    // existing argument, kept as one item even with options, e.g. {"Travok_Helper", "-style",
    // "fusion"} plus "vnc:port=5901" gives "...", "fusion", "-platform", "vnc:port=5901".
    EXPECT_EQ(QtCommandLine(GetParam().arguments, GetParam().platformEntry), GetParam().expected);
}

// In NoneFound the entry is empty, and the arguments come back unchanged rather than with an empty
// "-platform" pair.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, QtCommandLineTest,
    ::testing::Values(CommandLineCase{"PlatformFound",
                                      {"Travok_Helper"},
                                      "offscreen",
                                      {"Travok_Helper", "-platform", "offscreen"}},
                      CommandLineCase{"EntryWithOptions",
                                      {"Travok_Helper", "-style", "fusion"},
                                      "vnc:port=5901",
                                      {"Travok_Helper", "-style", "fusion", "-platform", "vnc:port=5901"}},
                      CommandLineCase{"NamedOnTheCommandLine",
                                      {"Travok_Helper", "-platform", "xcb"},
                                      "offscreen",
                                      {"Travok_Helper", "-platform", "xcb"}},
                      CommandLineCase{"NamedWithTwoDashes",
                                      {"Travok_Helper", "--platform", "xcb"},
                                      "offscreen",
                                      {"Travok_Helper", "--platform", "xcb"}},
                      CommandLineCase{"NoneFound", {"Travok_Helper"}, "", {"Travok_Helper"}}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

}  // namespace
