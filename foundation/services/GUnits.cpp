#include "foundation/services/GUnits.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/services/GMessageSenders.h"
#include "foundation/services/GPrefs.h"

#include <array>

namespace {

struct Unit {
    const char* abbreviation;
    double pointsPerUnit;
};

const std::array<Unit, GUnits::kUnitCount> kUnits{{
    {"pt", 1.0},
    {"p", 12.0},
    {"in", 72.0},
    {"cm", 72.0 / 2.54},
    {"mm", 72.0 / 25.4},
    {"m", 72.0 / 0.0254},
    {"ft", 864.0},
}};

const GBuffer kGeneral("General");
const GBuffer kUnitKey("UnitV3");
const GBuffer kOldUnitKey("Unit");
const GBuffer kFallbackKey("2");

// Points and millimetres show the requested decimals, the coarser units one more.
int DecimalsFor(int32 inUnit, int inDecimals)
{
    return inUnit == 0 || inUnit == 4 ? inDecimals : inDecimals + 1;
}

}  // namespace

int32 GUnits::GetCurrentUnit()
{
    if (GPrefs::HasKey(kGeneral, kUnitKey))
        return ParseUnitName(GPrefs::GetValue(kGeneral, kUnitKey));
    if (GPrefs::HasKey(kGeneral, kOldUnitKey))
        return ParseUnitName(GPrefs::GetValue(kGeneral, kOldUnitKey));
    // The oldest form is a bare unit number; one outside the table would index past it.
    const int32 unit = GPrefs::GetValue(kGeneral, kFallbackKey).ToInt();
    return unit >= 0 && unit < kUnitCount ? unit : 0;
}

void GUnits::SetCurrentUnit(int32 inUnit)
{
    GString name;
    GetUnitName(name, inUnit);
    GPrefs::SetValue(GPrefs::kUserLevel, kGeneral, kUnitKey, name);
    SendUnitsChangedMessage();
}

bool GUnits::TryParseUnitName(const GString& inText, int32& outUnit)
{
    GBuffer bytes = inText.ToBuffer(GASCIIEncoding::GetDefault());
    for (int32 unit = 0; unit < kUnitCount; ++unit) {
        if (bytes == GBuffer(kUnits[unit].abbreviation)) {
            outUnit = unit;
            return true;
        }
    }
    return false;
}

int32 GUnits::ParseUnitName(const GString& inText)
{
    int32 unit = 0;
    TryParseUnitName(inText, unit);
    return unit;
}

void GUnits::GetUnitName(GString& outText, int32 inUnit)
{
    outText = GString(kUnits[inUnit].abbreviation, GASCIIEncoding::GetDefault(), GString::kKeepEncoding);
}

void GUnits::GetCurrentUnitName(GString& outText)
{
    GetUnitName(outText, GetCurrentUnit());
}

double GUnits::GetUnitFactor(int32 inUnit)
{
    return kUnits[inUnit].pointsPerUnit;
}

double GUnits::GetCurrentUnitFactor()
{
    return GetUnitFactor(GetCurrentUnit());
}

int32 GUnits::GetUnitAtPosition(int32 inPosition)
{
    static const std::array<int32, kUnitCount> displayOrder{0, 1, 2, 6, 4, 3, 5};
    return displayOrder[inPosition];
}

GString GUnits::FormatNumber(int32 inUnit, int inDecimals, double inPoints)
{
    GString text;
    text.AssignRealWithDecimals(DecimalsFor(inUnit, inDecimals), inPoints / GetUnitFactor(inUnit));
    return text;
}

void GUnits::FormatValue(GString& outText, int inDecimals, double inPoints)
{
    outText = FormatNumber(GetCurrentUnit(), inDecimals, inPoints);
}

GString GUnits::FormatValue(int inDecimals, double inPoints)
{
    GString text;
    FormatValue(text, inDecimals, inPoints);
    return text;
}

void GUnits::FormatMeasurement(GString& outText, int inDecimals, double inPoints)
{
    FormatValue(outText, inDecimals, inPoints);
    GString name;
    GetCurrentUnitName(name);
    outText += GString(" ");
    outText += name;
}

GString GUnits::FormatMeasurement(int inDecimals, double inPoints)
{
    GString text;
    FormatMeasurement(text, inDecimals, inPoints);
    return text;
}

GString GUnits::FormatPoint(double inX, double inY, int inDecimals)
{
    int32 unit = GetCurrentUnit();
    GString name;
    GetUnitName(name, unit);
    return GString("(") + FormatNumber(unit, inDecimals, inX) + GString(", ")
           + FormatNumber(unit, inDecimals, inY) + GString(") ") + name;
}

GString GUnits::FormatRect(const double inValues[4], int inDecimals)
{
    int32 unit = GetCurrentUnit();
    GString name;
    GetUnitName(name, unit);
    return GString("(") + FormatNumber(unit, inDecimals, inValues[0]) + GString(", ")
           + FormatNumber(unit, inDecimals, inValues[2]) + GString(", ")
           + FormatNumber(unit, inDecimals, inValues[1]) + GString(", ")
           + FormatNumber(unit, inDecimals, inValues[3]) + GString(") ") + name;
}

void GUnits::FormatInPoints(GString& outText, int32 inUnit, double inValue)
{
    outText.AssignRealFormatted(GBuffer("%f"), inValue * GetUnitFactor(inUnit));
    GBuffer ascii = outText.ToBuffer(GASCIIEncoding::GetDefault());
    int32 point = ascii.FindChar('.');
    if (point < 0)
        return;
    int32 end = ascii.GetLength();
    while (end > point + 1 && ascii.GetData()[end - 1] == '0')
        --end;
    if (end == point + 1)
        end = point;
    outText = GString(GBuffer(ascii, 0, end), GASCIIEncoding::GetDefault(), GString::kKeepEncoding);
}

GString GUnits::FormatInPoints(int32 inUnit, double inValue)
{
    GString text;
    FormatInPoints(text, inUnit, inValue);
    return text;
}
