/*
 * Tests how lines of the process maps are parsed into MapsLine, and how MapsScan turns them into
 * modules, a list of mappings and a stack range. MapsScan writes only into storage the caller
 * gives it: pointers and capacities for modules, name bytes and mappings. Each run follows the
 * same order: Reset, then one Add per parsed line, then KeepCodeModules or StackRange. The last
 * test runs the real scan on this process.
 */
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

// Expected outcome of one line. The expected fields are checked only when parses is true. readable
// defaults to true, so only the guard page case has to set it.
struct LineCase {
    const char* name;
    std::string line;
    bool parses;
    uint64_t start, end, offset;
    bool executable;
    std::string path;
    bool readable = true;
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
    // If the parse result differs, ASSERT_EQ ends the test. When a failure was expected, the
    // output fields are left unchecked.
    ASSERT_EQ(ParseMapsLine(c.line.data(), c.line.size(), line), c.parses);
    if (!c.parses)
        return;
    EXPECT_EQ(line.start, c.start);
    EXPECT_EQ(line.end, c.end);
    EXPECT_EQ(line.offset, c.offset);
    EXPECT_EQ(line.executable, c.executable);
    EXPECT_EQ(line.readable, c.readable);
    // The path arrives as a pointer and a length, so it is compared as a string built from both.
    EXPECT_EQ(std::string(line.path, line.pathLength), c.path);
}

// SpacesInPath shows that the path is the whole rest of the line, spaces included. A "---p"
// mapping parses but is not readable. A range whose start equals its end is rejected.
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
        LineCase{"GuardPage", "7f0000-7f1000 ---p 00000000 00:00 0", true, 0x7f0000, 0x7f1000, 0, false, "",
                 false},
        LineCase{"NoDash", "1000 2000 r--p 00000000 08:01 77 /x", false, 0, 0, 0, false, ""},
        LineCase{"Truncated", "1000-2000 r-", false, 0, 0, 0, false, ""},
        LineCase{"EmptyRange", "2000-2000 r--p 00000000 08:01 77 /x", false, 0, 0, 0, false, ""}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

class MapsScanTest : public ::testing::Test {
protected:
    // Member vectors are built before the constructor body runs, so their data pointers are valid
    // here. The capacities are 4 modules, 256 name bytes and 16 mappings.
    MapsScanTest()
    {
        scan.modules = modules.data();
        scan.moduleCapacity = modules.size();
        scan.names = names.data();
        scan.nameCapacity = names.size();
        scan.mappings = mappings.data();
        scan.mappingCapacity = mappings.size();
    }

    void Add(const std::string& text)
    {
        MapsLine line;
        // An ASSERT inside a void helper returns only from Add, not from the test. The failing
        // text is streamed so the message names the line.
        ASSERT_TRUE(ParseMapsLine(text.data(), text.size(), line)) << text;
        scan.Add(line);
    }

    std::vector<MappedModule> modules = std::vector<MappedModule>(4);
    std::vector<char> names = std::vector<char>(256);
    std::vector<minidump::MemoryMapping> mappings = std::vector<minidump::MemoryMapping>(16);
    MapsScan scan;
};

// The three mappings of /app (inode 5) merge into one module, 0x400000 to 0x406000, the rw-p part
// included. The anonymous heap and stack lines add no module. Neither the locale archive nor the
// file whose mapping starts at offset 0x3000 is among the two kept modules. Every added line, all
// nine, counts as a mapping.
TEST_F(MapsScanTest, MergesTheMappingsOfOneFileAndKeepsCodeOnly)
{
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
    EXPECT_EQ(scan.mappingCount, 9u);
}

struct StackCase {
    const char* name;
    uint64_t stackPointer;
    uint64_t start, end;  // equal when nothing is kept
};

void PrintTo(const StackCase& c, std::ostream* out)
{
    *out << c.name;
}

// Adds parameters to the fixture, so each case gets the same small storage.
class StackRangeTest : public MapsScanTest, public ::testing::WithParamInterface<StackCase> {};

// A worker's stack under its guard page, an unrelated mapping, and the main thread's stack.
TEST_P(StackRangeTest, KeepsTheStackAboveThePointer)
{
    const StackCase& c = GetParam();
    scan.Reset();
    Add("7f0000000000-7f0000001000 ---p 00000000 00:00 0");
    Add("7f0000001000-7f0000081000 rw-p 00000000 00:00 0");
    Add("7f0000100000-7f0000101000 r--p 00000000 08:01 8 /lib/libz.so");
    Add("7ffc00000000-7ffc00021000 rw-p 00000000 00:00 0 [stack]");
    // start begins nonzero so that the cases expecting 0 and 0 prove StackRange wrote both values.
    uint64_t start = 1;
    uint64_t end = 0;
    scan.StackRange(c.stackPointer, 0x10000, start, end);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
}

// With a 0x10000 limit, the range starts 0x80 below the pointer and is cut at the mapping's end.
// For example, 0x7f0000078000 gives 0x7f0000077f80 up to 0x7f0000081000. The start is never below
// the mapping's start (0x7f0000100010 gives 0x7f0000100000). A range may run past the guard page.
// A pointer just under [stack] starts at that mapping. A pointer far from or above every mapping
// gives 0 and 0.
INSTANTIATE_TEST_SUITE_P(
    Pointers, StackRangeTest,
    ::testing::Values(StackCase{"FromTheRedZoneUp", 0x7f0000078000, 0x7f0000077f80, 0x7f0000081000},
                      StackCase{"AtMost64KiB", 0x7f0000010000, 0x7f000000ff80, 0x7f000001ff80},
                      StackCase{"NotBelowTheMapping", 0x7f0000100010, 0x7f0000100000, 0x7f0000101000},
                      StackCase{"OverflowIntoTheGuardPage", 0x7f0000000ff8, 0x7f0000000f78, 0x7f0000010f78},
                      StackCase{"JustBelowTheMainStack", 0x7ffbfffff000, 0x7ffc00000000, 0x7ffc00010000},
                      StackCase{"FarFromAnyMapping", 0x10, 0, 0},
                      StackCase{"AboveEveryMapping", 0x7fff00000000, 0, 0}),
    [](const ::testing::TestParamInfo<StackCase>& info) { return info.param.name; });

TEST_F(MapsScanTest, StopsAddingModulesWhenTheStorageIsFull)
{
    scan.Reset();
    for (int i = 0; i < 6; ++i) {
        char line[96];
        // i=0 gives "1000-2000 ... /lib/l0.so". The one-page gaps between ranges keep the files
        // apart. l4 and l5 find no room among four modules.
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
    std::vector<minidump::MemoryMapping> mappings(16384);
    std::vector<char> buffer(4096);
    MapsScan scan;
    scan.modules = modules.data();
    scan.moduleCapacity = modules.size();
    scan.names = names.data();
    scan.nameCapacity = names.size();
    scan.mappings = mappings.data();
    scan.mappingCapacity = mappings.size();
    ASSERT_TRUE(minidump::ScanProcessMaps(scan, buffer.data(), buffer.size()));

    char self[4096] = {};
    // readlink writes no terminator. The zeroed buffer, with one byte held back, keeps the result
    // terminated.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    bool found = false;
    for (size_t i = 0; i < scan.moduleCount; ++i)
        found = found || std::string(scan.Name(scan.modules[i])) == self;
    EXPECT_TRUE(found) << self;
    // A local lives on this thread's stack, so the range found for its address must contain it.
    const uint64_t local = reinterpret_cast<uint64_t>(&found);
    uint64_t start = 0;
    uint64_t end = 0;
    scan.StackRange(local, 0x10000, start, end);
    EXPECT_LE(start, local);
    EXPECT_GT(end, local);
}

}  // namespace
