// The kit's reading of LIST lines.
#include "platform/ipworks/ftp/FtpListingParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using IPWorksKit::FtpListingEntry;
using IPWorksKit::FtpListingKind;
using IPWorksKit::ParseFtpListingLine;

// Each case holds one LIST line and what parsing must yield from it; name also labels the
// generated test.
struct UnixLineCase {
    const char* name;
    const char* line;
    bool isFolder;
    int64_t size;
    // The expected time has runs of spaces collapsed, so "Mar  7  2022" becomes "Mar 7 2022".
    const char* time;
    // The name may contain spaces, and a link's " -> target" part is not part of it.
    const char* entryName;
};

class UnixListingLines : public ::testing::TestWithParam<UnixLineCase> {};

TEST_P(UnixListingLines, GiveFolderFlagSizeAndNameWhateverTheDatesForm)
{
    FtpListingEntry entry;
    // ASSERT stops the test here, so the field checks never run on an entry that failed to parse.
    ASSERT_TRUE(ParseFtpListingLine(FtpListingKind::kLong, GetParam().line, entry));
    EXPECT_EQ(entry.raw, GetParam().line);
    EXPECT_EQ(entry.isFolder, GetParam().isFolder);
    EXPECT_EQ(entry.size, GetParam().size);
    EXPECT_EQ(entry.time, GetParam().time);
    EXPECT_EQ(entry.name, GetParam().entryName);
}

// The last two cases cover an owner field with no group beside it, and a link whose line starts
// with 'l', which is not a folder.
const UnixLineCase kUnixLines[] = {
    {"MonthDayClock", "drwxr-xr-x 2 owner group 4096 Mar 7 10:11 sub", true, 4096, "Mar 7 10:11", "sub"},
    {"MonthDayYear", "-rw-r--r-- 1 owner group 12 Mar  7  2022 a b.txt", false, 12, "Mar 7 2022", "a b.txt"},
    {"DayMonthYear", "drwxr-xr-x 2 owner group 4096 7 Mar 2022 sub", true, 4096, "7 Mar 2022", "sub"},
    {"DayFullMonthCommaYearClock", "-rw-r--r-- 1 owner group 5 7 March, 2022 10:11:12 a.txt", false, 5,
     "7 March, 2022 10:11:12", "a.txt"},
    {"SlashedDateClockMarker", "drwxr-xr-x 2 owner group 4096 3/7/2022 10:11 PM sub folder", true, 4096,
     "3/7/2022 10:11 PM", "sub folder"},
    {"SlashedDateAlone", "-rw-r--r-- 1 owner group 99 3/7/2022 a.txt", false, 99, "3/7/2022", "a.txt"},
    {"SlashedDateCommaClock", "-rw-r--r-- 1 owner group 99 3/7/2022, 10:11 a.txt", false, 99,
     "3/7/2022, 10:11", "a.txt"},
    {"FullMonthDayCommaYearClock", "drwxr-xr-x 2 owner group 4096 March 7, 2022 10:11 sub", true, 4096,
     "March 7, 2022 10:11", "sub"},
    {"MonthDayYearCommaClock", "-rw-r--r-- 1 owner group 7 Mar 7 2022, 10:11 a.txt", false, 7,
     "Mar 7 2022, 10:11", "a.txt"},
    {"DayMonthCommaYear", "-rw-r--r-- 1 owner group 7 7 Mar, 2022 a.txt", false, 7, "7 Mar, 2022", "a.txt"},
    {"NumericOwnerWithoutGroup", "drwxr-xr-x 2 1000 4096 7 Mar 2022 sub", true, 4096, "7 Mar 2022", "sub"},
    {"LinkWithTarget", "lrwxrwxrwx 1 owner group 3 7 Mar 2022 link -> target", false, 3, "7 Mar 2022",
     "link"},
};

// The generator returns each case's name, so a failure reports for example .../MonthDayClock; the
// names must stay unique and plain identifiers.
INSTANTIATE_TEST_SUITE_P(Dates, UnixListingLines, ::testing::ValuesIn(kUnixLines),
                         [](const ::testing::TestParamInfo<UnixLineCase>& info) { return info.param.name; });

// The FTP library then finds the name through a name listing and reads the size itself.
TEST(UnixListingLine, WithADateInNoKnownFormKeepsItsFolderFlagAndIsNamedByTheWholeLine)
{
    FtpListingEntry entry;
    // The ISO date is in none of the forms accepted above, yet parsing still succeeds: the name
    // becomes the whole line, the size is 0 although the line says 4096, and the time is empty.
    const std::string line = "drwxr-xr-x 2 owner group 4096 2022-03-07 sub";
    ASSERT_TRUE(ParseFtpListingLine(FtpListingKind::kLong, line, entry));
    EXPECT_EQ(entry.name, line);
    EXPECT_TRUE(entry.isFolder);
    EXPECT_EQ(entry.size, 0);
    EXPECT_EQ(entry.time, "");
}

// A server-side link is no folder of the tree it stands in, also where MLSD's unix type says so.
TEST(MachineListingLine, OfALinkIsNoFolder)
{
    // Both unix link spellings are checked, one carrying a target after a colon.
    for (const char* line : {"type=OS.unix=slink:/keep;size=4; link", "type=OS.unix=symlink;size=4; link"}) {
        FtpListingEntry entry;
        ASSERT_TRUE(ParseFtpListingLine(FtpListingKind::kMachine, line, entry)) << line;
        EXPECT_EQ(entry.name, "link") << line;
        EXPECT_FALSE(entry.isFolder) << line;
    }
    FtpListingEntry folder;
    // type=dir shows that folders are still recognised in the same form.
    ASSERT_TRUE(ParseFtpListingLine(FtpListingKind::kMachine, "type=dir;size=4; sub", folder));
    EXPECT_TRUE(folder.isFolder);
}

}  // namespace
