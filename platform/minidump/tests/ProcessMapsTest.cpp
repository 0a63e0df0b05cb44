#include "platform/minidump/ProcessMaps.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using minidump::MappedModule;
using minidump::MapsLine;
using minidump::MapsScan;
using minidump::ParseMapsLine;

struct LineCase {
    const char* name;
    std::string line;
    bool parses;
    uint64_t start, end, offset;
    bool executable;
    std::string path;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

class MapsLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(MapsLineTest, Parses)
{
    const LineCase& c = GetParam();
    MapsLine line;
    ASSERT_EQ(ParseMapsLine(c.line.data(), c.line.size(), line), c.parses);
    if (!c.parses)
        return;
    EXPECT_EQ(line.start, c.start);
    EXPECT_EQ(line.end, c.end);
    EXPECT_EQ(line.offset, c.offset);
    EXPECT_EQ(line.executable, c.executable);
    EXPECT_EQ(std::string(line.path, line.pathLength), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MapsLineTest,
    ::testing::Values(
        LineCase{"Code", "7f10a0000000-7f10a0021000 r-xp 00002000 fe:01 1234   /usr/lib/libc.so.6", true,
                 0x7f10a0000000, 0x7f10a0021000, 0x2000, true, "/usr/lib/libc.so.6"},
        LineCase{"Anonymous", "7ffd1000-7ffd2000 rw-p 00000000 00:00 0", true, 0x7ffd1000, 0x7ffd2000, 0,
                 false, ""},
        LineCase{"Stack", "7ffc0000-7ffc1000 rw-p 00000000 00:00 0                  [stack]", true,
                 0x7ffc0000, 0x7ffc1000, 0, false, "[stack]"},
        LineCase{"SpacesInPath", "1000-2000 r--p 00000000 08:01 77 /opt/my app/lib x.so (deleted)", true,
                 0x1000, 0x2000, 0, false, "/opt/my app/lib x.so (deleted)"},
        LineCase{"NoDash", "1000 2000 r--p 00000000 08:01 77 /x", false, 0, 0, 0, false, ""},
        LineCase{"Truncated", "1000-2000 r-", false, 0, 0, 0, false, ""},
        LineCase{"EmptyRange", "2000-2000 r--p 00000000 08:01 77 /x", false, 0, 0, 0, false, ""}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

class MapsScanTest : public ::testing::Test {
protected:
    MapsScanTest()
    {
        scan.modules = modules.data();
        scan.moduleCapacity = modules.size();
        scan.names = names.data();
        scan.nameCapacity = names.size();
    }

    void Add(const std::string& text)
    {
        MapsLine line;
        ASSERT_TRUE(ParseMapsLine(text.data(), text.size(), line)) << text;
        scan.Add(line);
    }

    std::vector<MappedModule> modules = std::vector<MappedModule>(4);
    std::vector<char> names = std::vector<char>(256);
    MapsScan scan;
};

TEST_F(MapsScanTest, MergesTheMappingsOfOneFileAndKeepsCodeOnly)
{
    scan.address = 0x7ffc0800;
    scan.Reset();
    Add("400000-401000 r--p 00000000 08:01 5 /app/Travok_Helper");
    Add("401000-405000 r-xp 00001000 08:01 5 /app/Travok_Helper");
    Add("405000-406000 rw-p 00005000 08:01 5 /app/Travok_Helper");
    Add("406000-407000 rw-p 00000000 00:00 0 [heap]");
    Add("500000-510000 r--p 00000000 08:01 9 /usr/lib/locale/locale-archive");
    Add("600000-601000 r-xp 00003000 08:01 7 /lib/missing-start.so");
    Add("700000-701000 r--p 00000000 08:01 8 /lib/libz.so");
    Add("701000-702000 r-xp 00001000 08:01 8 /lib/libz.so");
    Add("7ffc0000-7ffc1000 rw-p 00000000 00:00 0 [stack]");
    scan.KeepCodeModules();

    ASSERT_EQ(scan.moduleCount, 2u);
    EXPECT_EQ(scan.modules[0].start, 0x400000u);
    EXPECT_EQ(scan.modules[0].end, 0x406000u);
    EXPECT_STREQ(scan.Name(scan.modules[0]), "/app/Travok_Helper");
    EXPECT_STREQ(scan.Name(scan.modules[1]), "/lib/libz.so");
    EXPECT_EQ(scan.modules[1].end, 0x702000u);
    EXPECT_EQ(scan.regionStart, 0x7ffc0000u);
    EXPECT_EQ(scan.regionEnd, 0x7ffc1000u);
}

TEST_F(MapsScanTest, StopsAddingModulesWhenTheStorageIsFull)
{
    scan.Reset();
    for (int i = 0; i < 6; ++i) {
        char line[96];
        snprintf(line, sizeof line, "%x-%x r-xp 00000000 08:01 5 /lib/l%d.so", 0x1000 * (2 * i + 1),
                 0x1000 * (2 * i + 2), i);
        Add(line);
    }
    EXPECT_EQ(scan.moduleCount, 4u);
    EXPECT_STREQ(scan.Name(scan.modules[3]), "/lib/l3.so");
}

TEST(ProcessMapsTest, FindsThisProgramAndTheStack)
{
    std::vector<MappedModule> modules(2048);
    std::vector<char> names(256 * 1024);
    std::vector<char> buffer(4096);
    MapsScan scan;
    scan.modules = modules.data();
    scan.moduleCapacity = modules.size();
    scan.names = names.data();
    scan.nameCapacity = names.size();
    int local = 0;
    scan.address = reinterpret_cast<uint64_t>(&local);
    ASSERT_TRUE(minidump::ScanProcessMaps(scan, buffer.data(), buffer.size()));

    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    bool found = false;
    for (size_t i = 0; i < scan.moduleCount; ++i)
        found = found || std::string(scan.Name(scan.modules[i])) == self;
    EXPECT_TRUE(found) << self;
    EXPECT_LE(scan.regionStart, scan.address);
    EXPECT_GT(scan.regionEnd, scan.address);
}

}  // namespace
