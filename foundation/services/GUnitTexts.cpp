#include "foundation/core/GStringTables.h"
#include "foundation/services/GUnits.h"

namespace {

const GStringTableRow kUnitTexts[] = {
    {1300, "Points"},    {-1, "Picas"},  {-1, "Inches"}, {-1, "Centimeters"},
    {-1, "Millimeters"}, {-1, "Meters"}, {-1, "Feet"},   {1325, "Pixels per inch"},
    {1400, "Point"},     {-1, "Pica"},   {-1, "Inch"},   {-1, "Centimeter"},
    {-1, "Millimeter"},  {-1, "Meter"},  {-1, "Foot"},   {1425, "Pixel per inch"},
    {1500, "pt"},        {-1, "p"},      {-1, "in"},     {-1, "cm"},
    {-1, "mm"},          {-1, "m"},      {-1, "ft"},     {1525, "ppi"},
};

}  // namespace

void RegisterUnitTexts()
{
    AddStringTable(GBuffer(GLanguageCodes::kDefault), "WinAnsiEncoding", kUnitTexts,
                   int32(sizeof kUnitTexts / sizeof kUnitTexts[0]), false);
}
