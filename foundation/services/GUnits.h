#pragma once

#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"

// Lengths are held in points (1/72 inch); this turns them into text in the unit
// chosen in the preferences ("General"/"UnitV3"). Units by index: 0 pt, 1 p, 2 in,
// 3 cm, 4 mm, 5 m, 6 ft.
class GUnits {
public:
    static constexpr int32 kUnitCount = 7;

    static int32 GetCurrentUnit();
    // Stores the unit for the user and sends message 105.
    static void SetCurrentUnit(int32 inUnit);
    // 0 for anything that is no exact abbreviation.
    static int32 ParseUnitName(const GString& inText);
    static bool TryParseUnitName(const GString& inText, int32& outUnit);
    static void GetUnitName(GString& outText, int32 inUnit);
    static void GetCurrentUnitName(GString& outText);
    static double GetUnitFactor(int32 inUnit);
    static double GetCurrentUnitFactor();
    static int32 GetUnitAtPosition(int32 inPosition);

    static void FormatMeasurement(GString& outText, int inDecimals, double inPoints);
    static GString FormatMeasurement(int inDecimals, double inPoints);
    static void FormatValue(GString& outText, int inDecimals, double inPoints);
    static GString FormatValue(int inDecimals, double inPoints);
    static GString FormatPoint(double inX, double inY, int inDecimals);
    // Written in the order first, third, second, fourth.
    static GString FormatRect(const double inValues[4], int inDecimals);
    static void FormatInPoints(GString& outText, int32 inUnit, double inValue);
    static GString FormatInPoints(int32 inUnit, double inValue);

private:
    static GString FormatNumber(int32 inUnit, int inDecimals, double inPoints);
};

// Registers the English unit names for "enUS".
void RegisterUnitTexts();
