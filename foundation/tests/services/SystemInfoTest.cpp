/*
 * Checks PMacXSystemInfo on Linux against the running machine. Its report text is parsed with
 * regular expressions, and the processor and memory figures are compared with sysconf, uname and
 * PLinux::GetPhysicalMemoryBytes. FindExistingFile is tried in a temporary folder holding one file
 * and one subfolder.
 */
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/services/PLinuxHardware.h"
#include "foundation/services/PMacXSystemInfo.h"

#include "foundation/core/GException.h"
#include "foundation/tests/TestStrings.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <fstream>

#include <sys/utsname.h>
#include <unistd.h>
#include <regex>
#include <string>

using foundationtest::UTF8;

TEST(SystemInfo, ReportLinesArePresentAndPlausible)
{
    PMacXSystemInfo info;
    GString report("Report:\n");
    // AppendReport adds to the existing text, so "Report:" must still begin it, followed directly
    // by the kernel line.
    info.AppendReport(report);
    const std::string text = UTF8(report);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match,
                                  std::regex("^Report:\n\tMach kernel version: Linux version [^\n]+\n")));
    ASSERT_TRUE(std::regex_search(text, match, std::regex("\n\tProcessors physically available: (\\d+)\n")));
    const int physical = std::stoi(match[1]);
    ASSERT_TRUE(std::regex_search(text, match, std::regex("\n\tProcessors logically available: (\\d+)\n")));
    const int logical = std::stoi(match[1]);
    // At least one physical processor, and no more physical than logical ones. The logical count
    // must equal the online count from sysconf.
    EXPECT_GE(physical, 1);
    EXPECT_LE(physical, logical);
    EXPECT_EQ(logical, sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_TRUE(std::regex_search(text, std::regex("\n\tProcessor type: [^\n]*\n")));
    // The memory line ends the report, followed by a blank line.
    ASSERT_TRUE(std::regex_search(text, match, std::regex("\n\tMemory available: (\\d+) MB\n\n$")));
    const long long reported = std::stoll(match[1]);
    // Bytes divided by 1048576 and truncated to whole MB; for example, 8589934592 bytes gives
    // 8192.
    EXPECT_EQ(reported, static_cast<long long>(PLinux::GetPhysicalMemoryBytes() / 1048576));
    GSystemInfo::Memory memory;
    // Preset so the test can show that GetPhysicalMemory leaves reserved alone and fills only
    // physicalMiB.
    memory.reserved = 77;
    info.GetPhysicalMemory(memory);
    EXPECT_EQ(memory.physicalMiB, reported);
    EXPECT_EQ(memory.reserved, 77u);
    EXPECT_EQ(info.GetProcessorCount(), physical);
}

TEST(SystemInfo, VersionLineHasTheKernelRelease)
{
    PMacXSystemInfo info;
    GString report;
    info.AppendSystemVersion(report);
    const std::string text = UTF8(report);
    std::smatch match;
    // regex_match needs the whole text to be one tab-led line with three dotted numbers.
    ASSERT_TRUE(std::regex_match(text, match, std::regex("\tSystemVersion: (\\d+\\.\\d+\\.\\d+)\n")));
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    // A prefix test with rfind at 0: a release such as "6.1.0-13-amd64" must start with the
    // reported "6.1.0".
    EXPECT_EQ(std::string(names.release).rfind(match[1].str(), 0), 0u);
}

TEST(SystemInfo, NoApplicationVersionWithoutABundle)
{
    PMacXSystemInfo info;
    EXPECT_TRUE(info.GetApplicationVersion(GPathName("/usr/bin")).IsEmpty());
    // Neither a plain folder nor the process's own executable yields an application version.
    EXPECT_TRUE(info.GetApplicationVersion(GPathName("/proc/self/exe")).IsEmpty());
}

TEST(SystemInfo, FindsOnlyExistingFiles)
{
    travok::testing::TemporaryFolder folder;
    std::ofstream(folder.File("notes.txt")) << "x";
    boost::filesystem::create_directory(folder.File("sub"));
    PMacXSystemInfo info;
    const GPathName base(folder.Path().c_str());
    const GPathName found = info.FindExistingFile(base, GString("notes.txt"));
    EXPECT_TRUE(found == GPathName(folder.File("notes.txt").c_str()));
    // A folder with the requested name does not count as a found file.
    EXPECT_TRUE(info.FindExistingFile(base, GString("sub")).IsEmpty());
    EXPECT_TRUE(info.FindExistingFile(base, GString("missing.txt")).IsEmpty());
    // A relative base must throw, with the kInvalidPath ID.
    try {
        info.FindExistingFile(GPathName("relative/folder"), GString("notes.txt"));
        ADD_FAILURE() << "a relative folder must be refused";
    } catch (const GException& e) {
        EXPECT_EQ(e.GetID(), GErrorID::kInvalidPath);
    }
}
