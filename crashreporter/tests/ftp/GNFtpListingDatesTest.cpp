// The dates of LIST lines.
#include "FtpTestSupport.h"
#include "crashreporter/ftp/GNIPWorksMyFTPListNlstHelper.h"
#include "testing/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include <string>

namespace {

using ftptest::Text;

using Helper = GNIPWorksMyFTPListNlstHelper;

// Builds an expected parse result: the written wall-clock time tagged as UTC. The hour, minute and
// second default to midnight, so a date-only row reads Utc(2021, 1, 5).
QDateTime Utc(int inYear, int inMonth, int inDay, int inHour = 0, int inMinute = 0, int inSecond = 0)
{
    return QDateTime(QDate(inYear, inMonth, inDay), QTime(inHour, inMinute, inSecond), Qt::UTC);
}

// One row of the ParseDate table. The name becomes the gtest case suffix, and the text is read
// with the given Qt-style format.
struct DateCase {
    const char* name;
    const char* text;
    const char* format;
    QDateTime expected;  // invalid: the text does not parse
};

class ListingDates : public ::testing::TestWithParam<DateCase> {};

// ParseDate reports success through its return value and writes the date into the out parameter.
// The test checks both, so a success with a wrong value fails, and so does a parse of text that
// should have been refused.
TEST_P(ListingDates, ParseAsWrittenInUtc)
{
    QDateTime parsed;
    const bool read = Helper::ParseDate(GBuffer(GetParam().text), GBuffer(GetParam().format), parsed);
    // The expected value's validity stands for whether the parse should succeed, so an invalid row
    // demands a false return.
    EXPECT_EQ(read, GetParam().expected.isValid());
    if (read) {
        EXPECT_EQ(parsed, GetParam().expected);
        // QDateTime equality compares instants, so a local time at the same instant would pass the
        // check above. This check pins the result's own spec to UTC.
        EXPECT_EQ(parsed.timeSpec(), Qt::UTC);
    }
}

// The two-digit rows fix the century split: "69" reads as 2069 and "70" as 1970. "12:00AM" reads
// as 00:00 and "03:45PM" as 15:45. Two blanks in the text are matched by two blanks in the format.
const DateCase kDates[] = {
    {"UnixYear", "Jan 05 2021", "MMM dd yyyy", Utc(2021, 1, 5)},
    {"WindowsAfternoon", "01-15-24 03:45PM", "MM-dd-yy hh:mmAP", Utc(2024, 1, 15, 15, 45)},
    {"WindowsTwoBlanks", "01-15-24  03:45AM", "MM-dd-yy  hh:mmA", Utc(2024, 1, 15, 3, 45)},
    {"TwoDigitYear69", "12-31-69 11:59PM", "MM-dd-yy hh:mmAP", Utc(2069, 12, 31, 23, 59)},
    {"TwoDigitYear70", "01-01-70 12:00AM", "MM-dd-yy hh:mmAP", Utc(1970, 1, 1, 0, 0)},
    {"SlashedDate", "3/7/2022", "M/d/yyyy", Utc(2022, 3, 7)},
    {"SlashedDateClockMarker", "3/7/2022 09:05 PM", "M/d/yyyy hh:mm A", Utc(2022, 3, 7, 21, 5)},
    {"SlashedDateComma", "3/7/2022, 09:05", "M/d/yyyy, hh:mm", Utc(2022, 3, 7, 9, 5)},
    {"MonthFirstSeconds", "Mar 7 2022 10:11:12", "MMM d yyyy hh:mm:ss", Utc(2022, 3, 7, 10, 11, 12)},
    {"FullMonthComma", "March 7, 2022 10:11", "MMMM d, yyyy hh:mm", Utc(2022, 3, 7, 10, 11)},
    {"DayFirst", "7 Mar 2022", "d MMM yyyy", Utc(2022, 3, 7)},
    {"DayFirstFullMonthComma", "7 March, 2022 10:11:12", "d MMMM, yyyy hh:mm:ss",
     Utc(2022, 3, 7, 10, 11, 12)},
    {"WrongForm", "2022-03-07", "MMM d yyyy", QDateTime()},
    {"Empty", "", "MMM dd yyyy", QDateTime()},
};

// The fourth argument names each case after its row, so a failure reads as
// Formats/ListingDates.ParseAsWrittenInUtc/UnixYear. The names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Formats, ListingDates, ::testing::ValuesIn(kDates),
                         [](const ::testing::TestParamInfo<DateCase>& info) {
                             return std::string(info.param.name);
                         });

// "Jan 05 12:00" for a date some days from today, in the C locale.
GBuffer UnixClockDate(const QDate& inDate)
{
    // QLocale::c() keeps English month abbreviations on any machine locale, so the text always
    // matches the "MMM" of the format. For example, January 5 gives "Jan 05 12:00".
    return GBuffer(QLocale::c().toString(inDate, QStringLiteral("MMM dd")).toLatin1().constData())
           + GBuffer(" 12:00");
}

// A line without a year gets the current year. When that would put the date more than one day
// ahead, it gets the previous year.
TEST(ListingDatesWithoutYear, TakeThisYearUnlessMoreThanADayAhead)
{
    const QDate today = QDate::currentDate();
    // The offsets cover the past, today, the one-day allowance (1) and two offsets beyond it (2
    // and 40). Only the last two must fall back a year.
    for (int days : {-30, 0, 1, 2, 40}) {
        const QDate date = today.addDays(days);
        // Dates across the year's end or on February 29 would test the calendar, not the rule.
        if (date.year() != today.year() || (date.month() == 2 && date.day() == 29))
            continue;
        QDateTime parsed;
        ASSERT_TRUE(Helper::ParseDate(UnixClockDate(date), GBuffer("MMM dd hh:mm"), parsed)) << days;
        // For example, if today is March 10, offset 2 writes "Mar 12 12:00", which must parse to
        // March 12 of last year.
        EXPECT_EQ(parsed.date(), days <= 1 ? date : date.addYears(-1)) << days;
        EXPECT_EQ(parsed.time(), QTime(12, 0)) << days;
    }
}

// The text gives no year, so the parse must choose one in which February 29 exists. The bounds
// require a recent year whose date is no later than tomorrow.
TEST(ListingDatesWithoutYear, FebruaryTwentyNinthFallsInALeapYear)
{
    QDateTime parsed;
    ASSERT_TRUE(Helper::ParseDate(GBuffer("Feb 29 08:15"), GBuffer("MMM dd hh:mm"), parsed));
    EXPECT_TRUE(QDate::isLeapYear(parsed.date().year()));
    EXPECT_EQ(parsed.date().month(), 2);
    EXPECT_EQ(parsed.date().day(), 29);
    EXPECT_LE(parsed.date(), QDate::currentDate().addDays(1));
    EXPECT_GT(parsed.date(), QDate::currentDate().addYears(-5));
    // No year has February 30, so the same search must give up and return false.
    EXPECT_FALSE(Helper::ParseDate(GBuffer("Feb 30 08:15"), GBuffer("MMM dd hh:mm"), parsed));
}

// The day of March on which the local clock jumps over 02:30; invalid when it never does.
QDate SummerTimeGapInMarch(int inYear)
{
    // A QDateTime built at a local time the clock skips is invalid, as WithYearAreTheirDate
    // asserts for 2022. The first such day in March is the gap day.
    for (int day = 1; day <= 31; ++day) {
        if (!QDateTime(QDate(inYear, 3, day), QTime(2, 30)).isValid())
            return QDate(inYear, 3, day);
    }
    // An invalid date is returned in zones without a March jump over 02:30, which makes the
    // caller's ASSERT stop the test.
    return QDate();
}

// On the gap day, a yearless "Mar dd 02:30" names a local time that does not exist. The parse must
// still succeed and return 02:30 UTC on that day, in the year the yearless rule picks.
TEST(ListingDatesInTheSummerTimeGap, WithoutYearFallInTheYearTheRuleGives)
{
    // Berlin's clock jumps from 02:00 to 03:00 on a Sunday in late March, so one March day has no
    // 02:30.
    const ScopedTimeZone berlin("Europe/Berlin");
    const QDate today = QDate::currentDate();
    QDate gap = SummerTimeGapInMarch(today.year());
    // If this year's gap day is more than a day ahead (say, in January), the rule assigns the text
    // to last year. Last year's gap day is used so the text and the expected year agree.
    if (gap > today.addDays(1))
        gap = SummerTimeGapInMarch(today.year() - 1);
    ASSERT_TRUE(gap.isValid());
    QDateTime parsed;
    const QByteArray text = QLocale::c().toString(gap, QStringLiteral("MMM dd")).toLatin1() + " 02:30";
    ASSERT_TRUE(Helper::ParseDate(GBuffer(text.constData()), GBuffer("MMM dd hh:mm"), parsed));
    EXPECT_EQ(parsed, QDateTime(gap, QTime(2, 30), Qt::UTC));
}

TEST(ListingDatesInTheSummerTimeGap, WithYearAreTheirDate)
{
    const ScopedTimeZone berlin("Europe/Berlin");
    // This guard confirms the zone is in effect and that 02:30 on 2022-03-27 is skipped, so the
    // loop really exercises the gap.
    ASSERT_FALSE(QDateTime(QDate(2022, 3, 27), QTime(2, 30)).isValid());
    for (const auto& [text, format] : {std::pair{"Mar 27 2022 02:30", "MMM d yyyy hh:mm"},
                                       std::pair{"3/27/2022 02:30 AM", "M/d/yyyy hh:mm A"},
                                       std::pair{"03-27-22 02:30AM", "MM-dd-yy hh:mmAP"}}) {
        QDateTime parsed;
        ASSERT_TRUE(Helper::ParseDate(GBuffer(text), GBuffer(format), parsed)) << text;
        EXPECT_EQ(parsed, Utc(2022, 3, 27, 2, 30)) << text;
    }
}

struct TailCase {
    const char* name;
    const char* text;
    // The number of blanks inside the date format. The tail is that many plus one blank-separated
    // words.
    int32 blanks;
    const char* expected;
};

class DateTails : public ::testing::TestWithParam<TailCase> {};

// DateTail returns the last blanks + 1 words of the text. For example, "Jan 05" with 2 blanks has
// only two words, so the result is empty rather than a partial date.
TEST_P(DateTails, AreTheLastWordsByBlankCount)
{
    EXPECT_EQ(Text(Helper::DateTail(GBuffer(GetParam().text), GetParam().blanks)), GetParam().expected);
}

const TailCase kTails[] = {
    {"MoreWordsThanTheFormat", "-rw-r--r-- 1 u g 5 Jan 05 12:00", 2, "Jan 05 12:00"},
    {"ExactlyTheFormatsBlanks", "Jan 05 12:00", 2, "Jan 05 12:00"},
    {"FewerWordsThanTheFormat", "Jan 05", 2, ""},
    {"NoBlanks", "3/7/2022", 0, "3/7/2022"},
    {"Empty", "", 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, DateTails, ::testing::ValuesIn(kTails),
                         [](const ::testing::TestParamInfo<TailCase>& info) {
                             return std::string(info.param.name);
                         });

struct DetectionCase {
    const char* name;
    const char* text;
    const char* expected;
};

class DateFormatDetection : public ::testing::TestWithParam<DetectionCase> {};

// DetectDateFormat returns the first format, in its own order, that reads the line's final words.
// It returns empty when none does.
TEST_P(DateFormatDetection, FindsTheFirstFormatThatReadsTheEnd)
{
    EXPECT_EQ(Text(Helper::DetectDateFormat(GBuffer(GetParam().text))), GetParam().expected);
}

// Leading words do not matter: "x 7 Mar 2022 10:11" is detected from its end. A single-digit day
// selects "MMM d" rather than "MMM dd".
const DetectionCase kDetections[] = {
    {"UnixClock", "-rw-r--r-- 1 u g 5 Jan 05 12:00", "MMM dd hh:mm"},
    {"UnixYear", "drwxr-xr-x 2 u g 4096 Jan 05 2021", "MMM dd yyyy"},
    {"UnixSingleDigitDay", "-rw-r--r-- 1 u g 5 Jan 5 12:00", "MMM d hh:mm"},
    {"Windows", "01-15-24 03:45PM", "MM-dd-yy hh:mmAP"},
    {"DayFirst", "x 7 Mar 2022 10:11", "d MMM yyyy hh:mm"},
    {"Nothing", "-rw-r--r-- 1 u g 5", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, DateFormatDetection, ::testing::ValuesIn(kDetections),
                         [](const ::testing::TestParamInfo<DetectionCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
