#include "foundation/core/GBuffer.h"
#include "foundation/core/GDateTime.h"

#include "foundation/tests/core/ZoneEnvironment.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

struct Expected {
    int year, month, day, hour, minute, second;
};

void ExpectFields(const GDateTime& inValue, const Expected& inExpected)
{
    EXPECT_EQ(inValue.GetYear(), inExpected.year);
    EXPECT_EQ(inValue.GetMonth(), inExpected.month);
    EXPECT_EQ(inValue.GetDay(), inExpected.day);
    EXPECT_EQ(inValue.GetHour(), inExpected.hour);
    EXPECT_EQ(inValue.GetMinute(), inExpected.minute);
    EXPECT_EQ(inValue.GetSecond(), inExpected.second);
}

std::string PDFText(const GDateTime& inValue)
{
    GBuffer text;
    inValue.GetPDFDate(text);
    return std::string(reinterpret_cast<const char*>(text.GetData()), size_t(text.GetLength()));
}

struct PDFCase {
    const char* text;
    int result;
    Expected utc;
    int zoneSign, zoneHours, zoneMinutes;
    const char* written;  // GetPDFDate of the value read
};

const PDFCase kPDFCases[] = {
    {"D:20240131235959+02'00'", 1, {2024, 1, 31, 21, 59, 59}, 1, 2, 0, "D:20240131235959+02'00'"},
    {"D:20240101-05'30'", 1, {2024, 1, 1, 5, 30, 0}, -1, 5, 30, "D:20240101000000-05'30'"},
    {"D:20240615103000Z", 1, {2024, 6, 15, 10, 30, 0}, 1, 0, 0, "D:20240615103000Z"},
    {"D:2024", 1, {2024, 1, 1, 0, 0, 0}, 1, 0, 0, "D:20240101000000Z"},
    {"2024Z", 1, {2024, 1, 1, 0, 0, 0}, 1, 0, 0, "D:20240101000000Z"},
    {"D:20240231", 1, {2024, 3, 2, 0, 0, 0}, 1, 0, 0, "D:20240302000000Z"},
    // In the gap of the US spring change: UTC values are never moved.
    {"D:20240310023000Z", 1, {2024, 3, 10, 2, 30, 0}, 1, 0, 0, "D:20240310023000Z"},
    // Four-digit years 1910-1919 are those years.
    {"D:19100101", 1, {1910, 1, 1, 0, 0, 0}, 1, 0, 0, "D:19100101000000Z"},
    {"D:19190615120000Z", 1, {1919, 6, 15, 12, 0, 0}, 1, 0, 0, "D:19190615120000Z"},
    {"D:1915", 1, {1915, 1, 1, 0, 0, 0}, 1, 0, 0, "D:19150101000000Z"},
    // Five-digit years of old writers: 19124 is 2024.
    {"D:191240315", 2, {2024, 3, 15, 0, 0, 0}, 1, 0, 0, "D:20240315000000Z"},
    {"D:19100", 2, {2000, 1, 1, 0, 0, 0}, 1, 0, 0, "D:20000101000000Z"},
    {"D:191241231235959Z", 2, {2024, 12, 31, 23, 59, 59}, 1, 0, 0, "D:20241231235959Z"},
};

const char* const kNotPDFDates[] = {
    "",           "D",          "D:",           "D:202",          "DX20240101",       "D:20241301",
    "D:20240001", "D:20240100", "D:2024010124", "D:202401011260", "D:20240101125960", "D:12Z",
    "D:abcd",     "D:-2024"};

class DateTimeZoneTest : public ::testing::TestWithParam<const char*> {
protected:
    ScopedTimeZone mZone{GetParam()};
};

TEST_P(DateTimeZoneTest, DefaultValueIsStartOf1980InUTC)
{
    GDateTime value;
    ExpectFields(value, {1980, 1, 1, 0, 0, 0});
    EXPECT_EQ(value.GetZoneSign(), 1);
    EXPECT_EQ(value.GetZoneHours(), 0);
    EXPECT_EQ(PDFText(value), "D:19800101000000Z");
}

TEST_P(DateTimeZoneTest, PDFDatesReadAndWriteBack)
{
    for (const PDFCase& entry : kPDFCases) {
        SCOPED_TRACE(entry.text);
        GDateTime value;
        ASSERT_EQ(value.SetFromPDFDate(GBuffer(entry.text)), entry.result);
        ExpectFields(value, entry.utc);
        EXPECT_EQ(value.GetZoneSign(), entry.zoneSign);
        EXPECT_EQ(value.GetZoneHours(), entry.zoneHours);
        EXPECT_EQ(value.GetZoneMinutes(), entry.zoneMinutes);
        EXPECT_EQ(PDFText(value), entry.written);

        GDateTime again;
        EXPECT_EQ(again.SetFromPDFDate(GBuffer(entry.written)), 1);
        EXPECT_EQ(again, value);
        EXPECT_EQ(PDFText(again), entry.written);
        EXPECT_EQ(GDateTime::IsPDFDate(GBuffer(entry.text)), entry.result);
    }
}

TEST_P(DateTimeZoneTest, TextsThatAreNoPDFDateLeaveTheValueAlone)
{
    const GDateTime before(5, 6, 2007, 8, 9, 10, -1, 3, 0);
    for (const char* text : kNotPDFDates) {
        SCOPED_TRACE(text);
        GDateTime value(before);
        EXPECT_EQ(value.SetFromPDFDate(GBuffer(text)), 0);
        EXPECT_EQ(value, before);
        EXPECT_EQ(value.GetZoneSign(), -1);
        EXPECT_EQ(value.GetZoneHours(), 3);
        EXPECT_EQ(GDateTime::IsPDFDate(GBuffer(text)), 0);
    }
}

TEST_P(DateTimeZoneTest, DateWithoutZoneMarkKeepsTheStoredZone)
{
    GDateTime value(1, 1, 2000, 0, 0, 0, 1, 3, 0);
    ASSERT_EQ(value.SetFromPDFDate(GBuffer("D:20240501120000")), 1);
    ExpectFields(value, {2024, 5, 1, 12, 0, 0});
    EXPECT_EQ(value.GetZoneHours(), 3);
    EXPECT_EQ(PDFText(value), "D:20240501150000+03'00'");
}

TEST_P(DateTimeZoneTest, NormalisationCarriesInUTC)
{
    GDateTime value(32, 1, 2024, 0, -1, 0, true);
    ExpectFields(value, {2024, 1, 31, 23, 59, 0});

    GDateTime endOfYear(31, 12, 2024, 10, 0, 0, true);
    endOfYear.AddDays(1);
    ExpectFields(endOfYear, {2025, 1, 1, 10, 0, 0});

    GDateTime endOfJanuary(31, 1, 2024, 10, 0, 0, true);
    endOfJanuary.AddMonths(1);
    ExpectFields(endOfJanuary, {2024, 3, 2, 10, 0, 0});

    // Across the US spring change a day is still 24 hours.
    GDateTime spring(9, 3, 2024, 2, 30, 0, true);
    spring.Add(1, 0, 0, 0, 0, 0);
    ExpectFields(spring, {2024, 3, 10, 2, 30, 0});
}

TEST_P(DateTimeZoneTest, DifferencesAreExactSeconds)
{
    const GDateTime a(1, 3, 2024, 0, 0, 0, true);
    const GDateTime b(2, 3, 2024, 12, 0, 0, true);
    EXPECT_EQ(GDateTime::DiffSeconds(b, a), 36 * 3600.0);
    EXPECT_EQ(GDateTime::DaysBetween(b, a), 1);
    EXPECT_EQ(GDateTime::DaysBetween(a, b), -1);
    EXPECT_TRUE(GDateTime::IsWithin(a, b, 36 * 3600.0 + 1));
    EXPECT_FALSE(GDateTime::IsWithin(a, b, 36 * 3600.0));

    const GDateTime beforeChange(9, 3, 2024, 12, 0, 0, true);
    const GDateTime afterChange(10, 3, 2024, 12, 0, 0, true);
    EXPECT_EQ(GDateTime::DiffSeconds(afterChange, beforeChange), 86400.0);
}

TEST_P(DateTimeZoneTest, ZoneIsNotCompared)
{
    const GDateTime a(5, 3, 2024, 10, 0, 0, 1, 0, 0);
    GDateTime b(a);
    b.SetZone(-1, 7, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(GDateTime::Compare(a, b), 0);
    const GDateTime later(5, 3, 2024, 10, 0, 1, true);
    EXPECT_EQ(GDateTime::Compare(a, later), -1);
    EXPECT_EQ(GDateTime::Compare(later, a), 1);
}

TEST_P(DateTimeZoneTest, DateAndTimeSetInTheValuesZone)
{
    GDateTime value(1, 1, 2024, 23, 30, 0, 1, 2, 0);  // 21:30 UTC
    value.SetTime(10, 0, 0, false);                   // 10:00 at +02:00
    ExpectFields(value, {2024, 1, 1, 8, 0, 0});
    value.SetDate(15, 2, 2024, false);
    ExpectFields(value, {2024, 2, 15, 8, 0, 0});
    value.SetTime(23, 0, 0, true);
    ExpectFields(value, {2024, 2, 15, 23, 0, 0});
    value.SetDate(1, 3, 2024, true);
    ExpectFields(value, {2024, 3, 1, 23, 0, 0});
}

TEST_P(DateTimeZoneTest, TmRoundTrip)
{
    const GDateTime value(29, 2, 2024, 13, 14, 15, true);
    struct tm broken {};
    value.ToTm(broken);
    EXPECT_EQ(broken.tm_year, 124);
    EXPECT_EQ(broken.tm_mon, 1);
    EXPECT_EQ(broken.tm_isdst, -1);
    GDateTime back;
    back.FromTm(broken, true);
    EXPECT_EQ(back, value);
}

// A zone's test name: the letters and digits of its rule before the first comma ("EST5EDT").
std::string ZoneTestName(const ::testing::TestParamInfo<const char*>& inInfo)
{
    std::string name;
    for (const char* c = inInfo.param; *c != '\0' && *c != ','; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Zones, DateTimeZoneTest, ::testing::ValuesIn(kTestZones), ZoneTestName);

TEST(DateTimeTest, LocalTimeFollowsTheMachinesZone)
{
    {
        ScopedTimeZone zone("UTC0");
        ExpectFields(GDateTime(1, 7, 2024, 12, 0, 0, false), {2024, 7, 1, 12, 0, 0});
    }
    {
        ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
        ExpectFields(GDateTime(1, 7, 2024, 12, 0, 0, false), {2024, 7, 1, 16, 0, 0});
        ExpectFields(GDateTime(1, 12, 2024, 12, 0, 0, false), {2024, 12, 1, 17, 0, 0});
    }
}

TEST(DateTimeTest, LocalZoneOffsetOfTheMachine)
{
    const struct {
        const char* zone;
        int sign, hours, minutes;
    } cases[] = {{"UTC0", 1, 0, 0}, {"IST-5:30", 1, 5, 30}, {"BRT3", -1, 3, 0}, {"NPT-5:45", 1, 5, 45}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.zone);
        ScopedTimeZone zone(entry.zone);
        int32 sign = 0, hours = 0, minutes = 0;
        GDateTime::GetLocalZoneOffset(sign, hours, minutes);
        EXPECT_EQ(sign, entry.sign);
        EXPECT_EQ(hours, entry.hours);
        EXPECT_EQ(minutes, entry.minutes);

        const GDateTime now(true);
        EXPECT_EQ(now.GetZoneSign(), entry.sign);
        EXPECT_EQ(now.GetZoneHours(), entry.hours);
        EXPECT_EQ(now.GetZoneMinutes(), entry.minutes);
    }
}

TEST(DateTimeTest, NowIsTheCurrentTime)
{
    const time_t before = time(nullptr);
    const GDateTime now(true);
    struct tm utc {};
    gmtime_r(&before, &utc);
    GDateTime expected;
    expected.FromTm(utc, true);
    EXPECT_TRUE(GDateTime::IsWithin(now, expected, 60.0));
    EXPECT_GT(GDateTime::GetSecondsSinceBoot(), 0);
}

TEST(DateTimeTest, ShiftByZoneMovesLooseFields)
{
    int32 day = 31, month = 12, year = 2024, hour = 23, minute = 30, second = 0;
    GDateTime::ShiftByZone(day, month, year, hour, minute, second, 1, 1, 0);
    EXPECT_EQ(year, 2025);
    EXPECT_EQ(month, 1);
    EXPECT_EQ(day, 1);
    EXPECT_EQ(hour, 0);
    EXPECT_EQ(minute, 30);
}

}  // namespace
