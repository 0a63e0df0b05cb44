#include "foundation/core/GDateTime.h"
#include "foundation/core/GString.h"
#include "foundation/core/GStringTable.h"
#include "foundation/core/GStringTables.h"

#include "foundation/tests/core/TextTestSupport.h"
#include "foundation/tests/core/ZoneEnvironment.h"

#include <gtest/gtest.h>

using texttest::UTF8;

namespace {

class DateTimeTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitStringTables();
        GDateTime::RegisterStrings();
    }
    void TearDown() override { FreeStringTables(); }

    ScopedTimeZone mZone{"EST5EDT,M3.2.0,M11.1.0"};
};

TEST_F(DateTimeTextTest, EnglishTextsAreRegistered)
{
    EXPECT_EQ(UTF8(GetLocalizedString(2401)), "January");
    EXPECT_EQ(UTF8(GetLocalizedString(2412)), "December");
    EXPECT_EQ(UTF8(GetLocalizedString(2413)), "%2 %1, %3");
    EXPECT_EQ(UTF8(GetLocalizedString(2414)), "%3:%2:%1");
}

TEST_F(DateTimeTextTest, DateTextFromTheTemplate)
{
    const GDateTime value(6, 3, 2024, 1, 30, 0, 1, 2, 0);  // 5 March 23:30 UTC
    GString text;
    value.GetDateText(text, true, GString(), GString());
    EXPECT_EQ(UTF8(text), "March 5, 2024");
    value.GetDateText(text, false, GString(), GString());
    EXPECT_EQ(UTF8(text), "March 6, 2024");
    value.GetDateText(text, true, GString("%1.%2.%3"), GString("enUS"));
    EXPECT_EQ(UTF8(text), "5.March.2024");
}

TEST_F(DateTimeTextTest, DateTextOfAnotherLanguageFallsBackToEnglish)
{
    GStringTable* french = FindOrCreateLanguageTable(GString("frFR"));
    french->Set(2403, GStringTableEntry{GString("mars"), nullptr});
    const GDateTime value(5, 3, 2024, 12, 0, 0, true);
    GString text;
    value.GetDateText(text, true, GString(), GString("frFR"));
    EXPECT_EQ(UTF8(text), "mars 5, 2024");
}

TEST_F(DateTimeTextTest, TimeTextHasTwoDigitsEach)
{
    const GDateTime value(5, 3, 2024, 7, 8, 9, 1, 5, 30);
    GString text;
    value.GetTimeText(text, true, GString());
    EXPECT_EQ(UTF8(text), "01:38:09");
    value.GetTimeText(text, false, GString());
    EXPECT_EQ(UTF8(text), "07:08:09");
    value.GetTimeText(text, false, GString("%3h%2m"));
    EXPECT_EQ(UTF8(text), "07h08m");
}

}  // namespace
