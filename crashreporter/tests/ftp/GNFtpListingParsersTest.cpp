// Folder listings over the recording kit: LIST and NLST lines as the kit reads them, and MLSD entries.
#include "FtpRecordingKit.h"
#include "FtpTestSupport.h"

#include "crashreporter/ftp/GNFtpItem.h"
#include "crashreporter/ftp/GNIPWorksMyFTP.h"
#include "crashreporter/ftp/GNIPWorksMyFTPListMlsdHelper.h"
#include "crashreporter/ftp/GNIPWorksMyFTPListNlstHelper.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ftptest;
namespace Event = IPWorks::FTPNumbers::Event;

// One row of the expected GNFtpItemTable, in the order the items must appear.
struct ExpectedItem {
    std::string name;
    bool isFolder;
    int64 size;
    std::string modified;  // "yyyy-MM-dd hh:mm" in UTC, or "" for none
};

// longLines are raised during "Do 10" as long-listing lines, and names are raised during "Do 9" as
// name-listing lines. Each item's name comes from the second list.
struct ListingCase {
    const char* name;
    std::vector<std::string> longLines;
    std::vector<std::string> names;
    std::vector<ExpectedItem> expected;
};

class FtpListing : public RecordingKitTest {
protected:
    // Property 28 is seeded with "/home". The listing reads it back, sets "/home/docs" for the
    // duration of the listing and restores "/home" afterwards, which is why every item's folder is
    // "/home/docs".
    void SetUp() override
    {
        RecordingKitTest::SetUp();
        mFtp = std::make_unique<GNIPWorksMyFTP>();
        Recorder().SetValue("FTP", 28, std::string("/home"));
    }

    // Runs List on "docs" and checks its result code, 0 by default. The items are returned even
    // when the call fails, so a test can count them.
    GNFtpItemTable List(int32 inExpectedResult = 0)
    {
        GNFtpItemTable items;
        EXPECT_EQ(mFtp->List(GBuffer("docs"), &items), inExpectedResult);
        return items;
    }

    // Created in every SetUp after the recording kit is ready, so its "Create" is the first
    // recorded call.
    std::unique_ptr<GNIPWorksMyFTP> mFtp;
};

class LongAndNameListings : public FtpListing, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(LongAndNameListings, GiveTheServersNamesWithSizesAndDates)
{
    // Both listings must be armed before List(), because one List runs "Do 10" and then "Do 9".
    ListingLinesDuring("Do 10", IPWorksKit::FtpListingKind::kLong, GetParam().longLines);
    ListingLinesDuring("Do 9", IPWorksKit::FtpListingKind::kNames, GetParam().names);
    const GNFtpItemTable items = List();
    // An ASSERT rather than an EXPECT, so the loop below never indexes past the end of the
    // expected rows.
    ASSERT_EQ(items.GetCount(), static_cast<int32>(GetParam().expected.size()));
    for (int32 i = 0; i < items.GetCount(); ++i) {
        const ExpectedItem& expected = GetParam().expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(Text(items[i].mName), expected.name) << i;
        EXPECT_EQ(Text(items[i].mFolder), "/home/docs") << i;
        EXPECT_EQ(items[i].mIsFolder, expected.isFolder) << i;
        EXPECT_EQ(items[i].mSize, expected.size) << i;
        // An invalid date becomes an empty string, to match rows that expect no date.
        const QString modified = items[i].mModified.isValid()
                                     ? items[i].mModified.toString(QStringLiteral("yyyy-MM-dd hh:mm"))
                                     : QString();
        EXPECT_EQ(modified.toStdString(), expected.modified) << i;
        if (items[i].mModified.isValid()) {
            EXPECT_EQ(items[i].mModified.timeSpec(), Qt::UTC) << i;
        }
    }
}

// Items follow the long listing's order even though the names arrive in a different order.
// "file.txt" ends both Unix lines, yet each name gets a line of its own. Folders report size 0
// instead of 4096, and "<DIR>" marks a Windows folder. Blanks inside or in front of a name ("
// lead", "a  b.txt") are kept as the name listing gives them. ".", ".." and "._x" are dropped, and
// "ghost" has no long line, so it is not delivered.
const ListingCase kListings[] = {
    {"UnixNamesEndingAlike",
     {"-rw-r--r--   1 owner    group          12 Jan 05  2021 my file.txt",
      "-rw-r--r--   1 owner    group         345 Feb 10  2022 file.txt"},
     {"file.txt", "my file.txt"},
     {{"my file.txt", false, 12, "2021-01-05 00:00"}, {"file.txt", false, 345, "2022-02-10 00:00"}}},
    {"UnixFolderHasNoSize",
     {"drwxr-xr-x   2 owner    group        4096 Mar 07  2020 sub",
      "-rw-r--r-- 1 owner group 7 Mar 07 2020  lead"},
     {"sub", " lead"},
     {{"sub", true, 0, "2020-03-07 00:00"}, {" lead", false, 7, "2020-03-07 00:00"}}},
    {"WindowsLines",
     {"01-15-24  03:45PM       <DIR>          folder", "01-16-24  10:00AM                 1234 a  b.txt"},
     {"folder", "a  b.txt"},
     {{"folder", true, 0, "2024-01-15 15:45"}, {"a  b.txt", false, 1234, "2024-01-16 10:00"}}},
    {"SymbolicLinkStaysUnmatched",
     {"lrwxrwxrwx 1 u g 7 Jan 05 2021 link -> target", "-rw-r--r-- 1 u g 5 Jan 05 2021 target"},
     {"link", "target"},
     {{"link", false, 7, ""}, {"target", false, 5, "2021-01-05 00:00"}}},
    {"HiddenNamesAreLeftOut",
     {"drwxr-xr-x 2 u g 4096 Jan 05 2021 .", "drwxr-xr-x 2 u g 4096 Jan 05 2021 ..",
      "-rw-r--r-- 1 u g 9 Jan 05 2021 ._x", "-rw-r--r-- 1 u g 3 Jan 05 2021 x"},
     {".", "..", "._x", "x"},
     {{"x", false, 3, "2021-01-05 00:00"}}},
    {"UnmatchedNamesAreNotDelivered",
     {"-rw-r--r-- 1 u g 3 Jan 05 2021 x"},
     {"x", "ghost"},
     {{"x", false, 3, "2021-01-05 00:00"}}},
};

INSTANTIATE_TEST_SUITE_P(Table, LongAndNameListings, ::testing::ValuesIn(kListings),
                         [](const ::testing::TestParamInfo<ListingCase>& info) {
                             return std::string(info.param.name);
                         });

// Seeding "kept" shows that property 26 is emptied for the listing and then restored. Property 28
// is set to the joined folder and restored last, after both listing calls.
TEST_F(FtpListing, PutsTheFolderAndTheRemoteFileBack)
{
    Recorder().SetValue("FTP", 26, std::string("kept"));
    List();
    EXPECT_EQ(Calls().front(), "Create");
    EXPECT_EQ(
        CallsFrom("Set 41 int 1"),
        (std::vector<std::string>{"Set 41 int 1", "Get 28", "Set 28 text /home/docs", "Get 26",
                                  "Set 26 text ", "Do 10", "Do 9", "Set 26 text kept", "Set 28 text /home"}));
}

// A 550 reply counts as an empty folder only when its text says no files were found or no such
// file exists. "Permission denied", or a different code such as 147, becomes List's own result.
TEST_F(FtpListing, EmptyFolderAnsweredWith550IsNoFailure)
{
    Recorder().Answer("FTP", "Do 9", 141, "FTP protocol error: 550 No files found");
    EXPECT_EQ(List().GetCount(), 0);
    Recorder().Clear();
    Recorder().Answer("FTP", "Do 9", 141, "550 No such file or directory.");
    EXPECT_EQ(List().GetCount(), 0);
    Recorder().Clear();
    Recorder().Answer("FTP", "Do 9", 141, "FTP protocol error: 550 Permission denied.");
    List(141);
    Recorder().Clear();
    Recorder().Answer("FTP", "Do 9", 147, "data");
    List(147);
}

// Once FEAT offers MLST, ProbeFeatures switches List to MLSD. UseMLSD is turned on only around "Do
// 10", no "Do 9" runs, and the option is turned off again before the restores.
TEST_F(FtpListing, MlsdWhenTheServerOffersItWithLocalTimes)
{
    ProtocolLineDuring("Set 2 text FEAT", " MLST type*;size*;modify*;");
    mFtp->ProbeFeatures();
    // Four entries: the "cdir" entry "." and the "._a.txt" entry are dropped. "sub" keeps a folder
    // flag, but its 13-digit modify gives no date.
    ListingLinesDuring(
        "Do 10", IPWorksKit::FtpListingKind::kMachine,
        {"type=cdir;modify=20240105120000; .", "type=file;size=5;modify=20240105120000.123; a.txt",
         "type=dir;modify=2024010512000; sub", "type=file;size=1; ._a.txt"});
    const GNFtpItemTable items = List();
    // One "Event 2" is recorded per MLSD entry, four in all, whether or not the entry becomes an
    // item.
    EXPECT_EQ(
        CallsFrom("Do 4 UseMLSD=True"),
        (std::vector<std::string>{"Do 4 UseMLSD=True", "Do 10", "Event 2", "Event 2", "Event 2", "Event 2",
                                  "Do 4 UseMLSD=False", "Set 26 text ", "Set 28 text /home"}));
    ASSERT_EQ(items.GetCount(), 2);
    EXPECT_EQ(Text(items[0].mName), "a.txt");
    EXPECT_EQ(items[0].mSize, 5);
    // QDateTime equality includes milliseconds, so the ".123" fraction must be dropped. The value
    // is stored in local time, at the instant of 12:00 UTC.
    EXPECT_EQ(items[0].mModified, QDateTime(QDate(2024, 1, 5), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(items[0].mModified.timeSpec(), Qt::LocalTime);
    EXPECT_TRUE(items[1].mIsFolder);
    EXPECT_FALSE(items[1].mModified.isValid());
}

struct MachineTimeCase {
    const char* name;
    const char* text;
    QDateTime expected;  // UTC, or invalid
};

class MachineTimes : public ::testing::TestWithParam<MachineTimeCase> {};

// ParseMachineTime may return any time spec, so the result is compared after toUTC.
TEST_P(MachineTimes, AreReadAsUtc)
{
    const QDateTime read = GNIPWorksMyFTPListMlsdHelper::ParseMachineTime(GBuffer(GetParam().text));
    EXPECT_EQ(read.isValid(), GetParam().expected.isValid());
    if (read.isValid()) {
        EXPECT_EQ(read.toUTC(), GetParam().expected);
    }
}

// Only 14 digits in the yyyyMMddhhmmss form are read, and a fraction after a dot is ignored. Month
// 13, hour 25 with minute 60, a letter in the clock, a 13-character text and an empty text all
// give an invalid time.
const MachineTimeCase kMachineTimes[] = {
    {"Whole", "20240105123456", QDateTime(QDate(2024, 1, 5), QTime(12, 34, 56), Qt::UTC)},
    {"WithFraction", "20240105123456.789", QDateTime(QDate(2024, 1, 5), QTime(12, 34, 56), Qt::UTC)},
    {"ThirteenCharacters", "2024010512345", QDateTime()},
    {"NoDate", "20241305123456", QDateTime()},
    {"NoClock", "20220307256000", QDateTime()},
    {"ClockWithLetters", "2022030712x000", QDateTime()},
    {"Empty", "", QDateTime()},
};

INSTANTIATE_TEST_SUITE_P(Table, MachineTimes, ::testing::ValuesIn(kMachineTimes),
                         [](const ::testing::TestParamInfo<MachineTimeCase>& info) {
                             return std::string(info.param.name);
                         });

struct LineFormatCase {
    const char* name;
    const char* prefix;
    int32 expected;
};

class LineFormats : public ::testing::TestWithParam<LineFormatCase> {};

TEST_P(LineFormats, AreDecidedByTheTextBeforeTheName)
{
    EXPECT_EQ(GNIPWorksMyFTPListNlstHelper::DetectLineFormat(GBuffer(GetParam().prefix)),
              GetParam().expected);
}

// In the expected codes, 1 marks Unix-style prefixes and 2 marks Windows-style ones. The Windows
// form needs exactly three words: a date, a clock with a colon, and "<DIR>" or a number. Any other
// shape gives 0.
const LineFormatCase kLineFormats[] = {
    {"UnixFile", "-rw-r--r-- 1 u g 5 Jan 05 12:00", 1},
    {"UnixFolder", "drwxr-xr-x 2 u g 4096 Jan 05 12:00", 1},
    {"UnixLink", "lrwxrwxrwx 1 u g 7 Jan 05 12:00", 1},
    {"WindowsFolder", "01-15-24 03:45PM <DIR>", 2},
    {"WindowsFile", "01-15-24 03:45PM 1234", 2},
    {"WindowsFourWords", "x 01-15-24 03:45PM 1234", 0},
    {"WindowsClockWithoutColon", "01-15-24 0345PM 1234", 0},
    {"WindowsSizeNotANumber", "01-15-24 03:45PM big", 0},
    {"Empty", "", 0},
};

INSTANTIATE_TEST_SUITE_P(Table, LineFormats, ::testing::ValuesIn(kLineFormats),
                         [](const ::testing::TestParamInfo<LineFormatCase>& info) {
                             return std::string(info.param.name);
                         });

// Drives the listing helper directly over the fixture's mFtp, feeding it hand-built events instead
// of going through List.
class FtpListingLines : public FtpListing {
protected:
    void SetUp() override
    {
        FtpListing::SetUp();
        mHelper = std::make_unique<GNIPWorksMyFTPListNlstHelper>(*mFtp);
    }

    // Builds one kListingEntry event carrying the whole line, the name, an int 0, size 5 and the
    // time text, then hands it to OnLongLine as the kit would.
    void LongLine(const char* inName, const char* inTime)
    {
        IPWorksKit::EventValues values;
        values.AddText(std::string("-rw-r--r-- 1 u g 5 ") + inTime + " " + inName);
        values.AddText(inName);
        values.AddInt(0);
        values.AddInt64(5);
        values.AddText(inTime);
        IPWorks::EventRecord record(Event::kListingEntry, values.Count(), values.Values(), values.Lengths(),
                                    &IPWorksKit::EventText);
        mHelper->OnLongLine(record);
    }

    std::unique_ptr<GNIPWorksMyFTPListNlstHelper> mHelper;
};

// When the kit's time has a year and the name starts with a clock, the clock moves from the name
// into the time. A name that is only "12:00 " stays whole, and so does a name whose time already
// holds a clock.
TEST_F(FtpListingLines, ClockInFrontOfTheNameMovesToTheTime)
{
    LongLine("12:00 x", "Jan 05 2021");
    LongLine("12:00 ", "Jan 05 2021");
    LongLine("12:00 y", "Jan 05 12:00");
    const GTable<ListedEntry>& entries = mHelper->GetLongEntries();
    ASSERT_EQ(entries.GetCount(), 3);
    EXPECT_EQ(Text(entries[0].name), "x");
    EXPECT_EQ(Text(entries[0].timeText), "Jan 05 2021 12:00");
    EXPECT_EQ(Text(entries[1].name), "12:00 ");
    EXPECT_EQ(Text(entries[2].name), "12:00 y");
    // index counts entries in arrival order from 0.
    EXPECT_EQ(entries[2].index, 2);
}

// TakeDate cuts the date off the end of the text and parses it. The format that fits one line is
// tried first on the next; "MMM dd hh:mm" fails on "Feb 10 2022", so a new format is detected.
TEST_F(FtpListingLines, DateFormatOfALineIsTriedFirstOnTheNextAndReplacedWhenItFails)
{
    ListedEntry first;
    GBuffer text("-rw-r--r-- 1 u g 5 Jan 05 12:00");
    // Only the three date words are removed; the blank before them stays, as the expected text
    // shows.
    mHelper->TakeDate(text, first);
    EXPECT_TRUE(first.time.isValid());
    EXPECT_EQ(Text(text), "-rw-r--r-- 1 u g 5 ");

    ListedEntry second;
    text = "-rw-r--r-- 1 u g 6 Feb 10 2022";
    mHelper->TakeDate(text, second);
    EXPECT_EQ(second.time, QDateTime(QDate(2022, 2, 10), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(Text(text), "-rw-r--r-- 1 u g 6 ");

    // No date at all: the words the kit took for one go, so that the size comes next.
    ListedEntry undated;
    // timeText holds the words the kit took as a date, which TakeDate removes even though they do
    // not parse.
    undated.timeText = "sometime last week";
    text = "-rw-r--r-- 1 u g 7 sometime last week";
    mHelper->TakeDate(text, undated);
    EXPECT_FALSE(undated.time.isValid());
    EXPECT_EQ(Text(text), "-rw-r--r-- 1 u g 7 ");
    // TakeSize reads the size from the text's end, which works only because the date words have
    // already been removed.
    GNIPWorksMyFTPListNlstHelper::TakeSize(text, undated);
    EXPECT_EQ(undated.size, 7);

    // An empty text changes nothing and forgets the format.
    ListedEntry empty;
    text = "";
    mHelper->TakeDate(text, empty);
    EXPECT_FALSE(empty.time.isValid());
    EXPECT_EQ(Text(text), "");
}

}  // namespace
