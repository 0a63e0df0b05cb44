#include "crashreporter/PMacSystemDescription.h"
#include "crashreporter/SystemDescription.h"

#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <ostream>

namespace {

struct VersionCase {
    const char* name;
    int major, minor, patch;
    std::string distribution;
    std::string expected;
};

void PrintTo(const VersionCase& c, std::ostream* out)
{
    *out << c.name;
}

class FormatOSVersionTextTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(FormatOSVersionTextTest, Formats)
{
    const VersionCase& c = GetParam();
    EXPECT_EQ(FormatOSVersionText(c.major, c.minor, c.patch, c.distribution), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, FormatOSVersionTextTest,
    ::testing::Values(VersionCase{"WithPatch", 6, 1, 55, "Debian GNU/Linux 12 (bookworm)",
                                  "Linux 6.1.55 (Debian GNU/Linux 12 (bookworm))"},
                      VersionCase{"PatchZeroLeftOut", 6, 1, 0, "Debian GNU/Linux 12 (bookworm)",
                                  "Linux 6.1 (Debian GNU/Linux 12 (bookworm))"},
                      VersionCase{"NoDistribution", 5, 10, 3, "", "Linux 5.10.3"},
                      VersionCase{"Unknown", 0, 0, 0, "", "Linux 0.0"}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

struct OSReleaseCase {
    const char* name;
    std::string contents;
    std::string expected;
};

void PrintTo(const OSReleaseCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadOSReleasePrettyNameTest : public ::testing::TestWithParam<OSReleaseCase> {};

TEST_P(ReadOSReleasePrettyNameTest, Reads)
{
    travok::testing::TemporaryFolder folder("os-release");
    const std::string path = folder.File("os-release");
    std::ofstream(path) << GetParam().contents;
    EXPECT_EQ(ReadOSReleasePrettyName(path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadOSReleasePrettyNameTest,
    ::testing::Values(
        OSReleaseCase{"DoubleQuoted",
                      "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
                      "Debian GNU/Linux 12 (bookworm)"},
        OSReleaseCase{"SingleQuoted", "PRETTY_NAME='Fedora Linux 39'\n", "Fedora Linux 39"},
        OSReleaseCase{"Unquoted", "ID=arch\nPRETTY_NAME=Arch\n", "Arch"},
        OSReleaseCase{"Escapes", "PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"\n", "Say \"hi\" \\ $HOME"},
        OSReleaseCase{"KeyMissing", "NAME=Debian\nPRETTY_NAMES=x\n", ""},
        OSReleaseCase{"LastLineWithoutBreak", "NAME=x\nPRETTY_NAME=\"Alpine\"", "Alpine"}),
    [](const ::testing::TestParamInfo<OSReleaseCase>& info) { return info.param.name; });

TEST(ReadOSReleasePrettyNameTest, MissingFileGivesNothing)
{
    EXPECT_EQ(ReadOSReleasePrettyName("/nonexistent/os-release"), "");
}

// The running kernel's numbers, as uname gives them, lead the text.
TEST(GetOSVersionTextTest, NamesTheRunningKernel)
{
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    int major = 0, minor = 0, patch = 0;
    std::sscanf(names.release, "%d.%d.%d", &major, &minor, &patch);
    const std::string text = GetOSVersionText();
    EXPECT_EQ(text.rfind(FormatOSVersionText(major, minor, patch, ""), 0), 0u) << text;
    const std::string distribution = ReadOSReleasePrettyName("/etc/os-release");
    if (!distribution.empty()) {
        EXPECT_EQ(text, FormatOSVersionText(major, minor, patch, distribution));
    }
}

}  // namespace
