/*
 * Tests GUnits, which stores the current unit in the General section of the prefs. UnitV3 holds an
 * abbreviation; the older "Unit" key and a numeric key are used when UnitV3 is absent. Each
 * fixture test adds an in-memory module at user level. The tests format measurements, points and
 * rects with the unit's abbreviation. They also check the unit table's display order and factors,
 * and that SetCurrentUnit both stores the unit and notifies subscribers.
 */
#include "foundation/core/GReceiver.h"
#include "foundation/core/GStringTables.h"
#include "foundation/services/GPrefMemoryModule.h"
#include "foundation/services/GUnits.h"
#include "foundation/tests/services/PrefTestSupport.h"

#include <gtest/gtest.h>

namespace {

const GBuffer kGeneral("General");

class Units : public testing::Test {
protected:
    // A fresh in-memory store at user level, so UseUnit and SetCurrentUnit values stay within one
    // test.
    Units() { GPrefs::AddModule(GPrefs::kUserLevel, new GPrefMemoryModule, true); }

    static void UseUnit(const char* inName)
    {
        // UnitV3 takes the unit's abbreviation, not its number.
        GPrefs::SetValue(GPrefs::kUserLevel, kGeneral, GBuffer("UnitV3"), GString(inName));
    }

    PrefsManagerScope mScope;
};

TEST(UnitsWithoutStore, AreNamedInPoints)
{
    PrefsManagerScope scope;
    // With no store added, the unit is 0 and values print in points.
    EXPECT_EQ(GUnits::GetCurrentUnit(), 0);
    EXPECT_EQ(PrefText(GUnits::FormatMeasurement(4, 12.5)), "12.5 pt");
}

TEST_F(Units, MeasurementsInEveryUnit)
{
    struct Case {
        const char* unit;
        int decimals;
        double points;
        const char* text;
    };
    // For example, 72 pt is 2.54 cm, and 36 pt is 12.7 mm, which rounds to "13 mm" with no
    // decimals.
    const Case cases[] = {
        {"pt", 2, 72, "72 pt"},   {"p", 0, 18, "1.5 p"},    {"in", 2, 72, "1 in"},
        {"in", 0, 36, "0.5 in"},  {"cm", 2, 72, "2.54 cm"}, {"mm", 0, 36, "13 mm"},
        {"mm", 1, 72, "25.4 mm"}, {"m", 1, 7200, "2.54 m"}, {"ft", 0, 432, "0.5 ft"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UseUnit(c.unit);
        EXPECT_EQ(PrefText(GUnits::FormatMeasurement(c.decimals, c.points)), c.text);
    }
}

TEST_F(Units, PointsAndRectsInInches)
{
    UseUnit("in");
    // 72 and 144 points are 1 and 2 inches.
    EXPECT_EQ(PrefText(GUnits::FormatPoint(72, 144, 0)), "(1, 2) in");
    const double rect[4] = {0, 72, 144, 216};
    // The input {0, 72, 144, 216} prints as (0, 2, 1, 3), so the second and third values swap
    // places in the text.
    EXPECT_EQ(PrefText(GUnits::FormatRect(rect, 0)), "(0, 2, 1, 3) in");
    // FormatValue gives the converted number without the unit suffix.
    EXPECT_EQ(PrefText(GUnits::FormatValue(2, 72)), "1");
}

TEST_F(Units, TheNewKeyWinsAndOnlyExactAbbreviationsCount)
{
    GPrefs::SetValue(GPrefs::kUserLevel, kGeneral, GBuffer("Unit"), GString("in"));
    // The old "Unit" key counts while UnitV3 is absent; once UnitV3 is set, it wins.
    EXPECT_EQ(GUnits::GetCurrentUnit(), 2);
    UseUnit("mm");
    EXPECT_EQ(GUnits::GetCurrentUnit(), 4);
    // Matching is case-sensitive: "MM" is not "mm" and falls back to 0.
    UseUnit("MM");
    EXPECT_EQ(GUnits::GetCurrentUnit(), 0);
    int32 unit = 3;
    // A failed parse leaves the output unchanged.
    EXPECT_FALSE(GUnits::TryParseUnitName(GString("yd"), unit));
    EXPECT_EQ(unit, 3);
    EXPECT_TRUE(GUnits::TryParseUnitName(GString("ft"), unit));
    EXPECT_EQ(unit, 6);
}

TEST_F(Units, TheOldUnitNumberCountsOnlyInsideTheTable)
{
    const struct {
        const char* stored;
        int32 unit;
    } cases[] = {{"2", 2}, {"6", 6}, {"7", 0}, {"9", 0}, {"-1", 0}, {"x", 0}};
    for (const auto& c : cases) {
        // Key "2" holds an old unit number. Values 0 to 6 are used as they stand; 7, 9, -1 and
        // non-numbers give 0, and formatting still produces text.
        GPrefs::SetValue(GPrefs::kUserLevel, kGeneral, GBuffer("2"), GString(c.stored));
        EXPECT_EQ(GUnits::GetCurrentUnit(), c.unit) << c.stored;
        EXPECT_FALSE(PrefText(GUnits::FormatMeasurement(0, 72)).empty()) << c.stored;
    }
}

TEST_F(Units, ConversionsToPointsDropTrailingZeros)
{
    // Unit 2 is 72 points, unit 3 is 72 / 2.54 = 28.346457, and half of unit 1 is 6 points.
    EXPECT_EQ(PrefText(GUnits::FormatInPoints(2, 1)), "72");
    EXPECT_EQ(PrefText(GUnits::FormatInPoints(3, 1)), "28.346457");
    EXPECT_EQ(PrefText(GUnits::FormatInPoints(1, 0.5)), "6");
}

TEST(UnitsTable, DisplayOrderAndFactors)
{
    // The display position differs from the unit number: position 3 shows unit 6.
    const int32 order[] = {0, 1, 2, 6, 4, 3, 5};
    for (int32 position = 0; position < GUnits::kUnitCount; ++position)
        EXPECT_EQ(GUnits::GetUnitAtPosition(position), order[position]);
    EXPECT_DOUBLE_EQ(GUnits::GetUnitFactor(3), 72.0 / 2.54);
    // 864 = 72 × 12, the factor for unit 6.
    EXPECT_DOUBLE_EQ(GUnits::GetUnitFactor(6), 864.0);
}

TEST(UnitTexts, AreRegisteredInEnglish)
{
    InitStringTables();
    RegisterUnitTexts();
    struct Case {
        int32 id;
        const char* text;
    };
    for (const Case& c :
         {Case{1300, "Points"}, Case{1306, "Feet"}, Case{1325, "Pixels per inch"}, Case{1403, "Centimeter"},
          Case{1425, "Pixel per inch"}, Case{1505, "m"}, Case{1525, "ppi"}})
        EXPECT_EQ(PrefText(GetLanguageString(GString("enUS"), c.id)), c.text) << c.id;
    FreeStringTables();
}

class CountingReceiver : public GReceiver<GEmptyMessage> {
public:
    // Counts every message received, so the test can check how many notices SetCurrentUnit sent.
    void Receive(int32, const GEmptyMessage&) override { ++mCount; }
    int mCount = 0;
};

TEST_F(Units, SettingTheUnitStoresItAndAnnouncesIt)
{
    CountingReceiver receiver;
    receiver.Subscribe(105);
    GUnits::SetCurrentUnit(5);
    EXPECT_EQ(PrefText(GPrefs::GetValue(kGeneral, GBuffer("UnitV3"))), "m");
    EXPECT_EQ(GUnits::GetCurrentUnit(), 5);
    GUnits::SetCurrentUnit(5);
    // Setting the same unit a second time still sends a notice, so two calls give two.
    EXPECT_EQ(receiver.mCount, 2);
    // Only UnitV3 is written; the old "Unit" key stays absent.
    EXPECT_FALSE(GPrefs::HasKey(kGeneral, GBuffer("Unit")));
}

}  // namespace
