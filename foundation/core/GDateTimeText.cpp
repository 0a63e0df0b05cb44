#include "foundation/core/GDateTime.h"

#include "foundation/core/GString.h"
#include "foundation/core/GStringTables.h"

#include <cstdio>

namespace {

const GStringTableRow kEnglishTexts[] = {
    {2401, "January"},
    {2402, "February"},
    {2403, "March"},
    {2404, "April"},
    {2405, "May"},
    {2406, "June"},
    {2407, "July"},
    {2408, "August"},
    {2409, "September"},
    {2410, "October"},
    {2411, "November"},
    {2412, "December"},
    {GDateTime::kDateFormatID, "%2 %1, %3"},
    {GDateTime::kTimeFormatID, "%3:%2:%1"},
};

GString TwoDigits(int32 inValue)
{
    char text[16];
    snprintf(text, sizeof text, "%02u", unsigned(inValue));
    text[2] = '\0';
    return GString(text);
}

}  // namespace

void GDateTime::GetDateText(GString& outText, bool inUTC, const GString& inFormat,
                            const GString& inLanguage) const
{
    const GDateTime shown = Shown(inUTC);
    GString monthName;
    GetLocalizedDateString(inLanguage, kMonthNameBaseID + shown.mMonth, monthName);
    GString text(inFormat);
    if (text.IsEmpty())
        GetLocalizedDateString(inLanguage, kDateFormatID, text);
    text.Format3(GString(int(shown.mDay)), monthName, GString(int(shown.mYear)));
    outText = text;
}

void GDateTime::GetTimeText(GString& outText, bool inUTC, const GString& inFormat) const
{
    const GDateTime shown = Shown(inUTC);
    GString text(inFormat.IsEmpty() ? GetLocalizedString(kTimeFormatID) : inFormat);
    text.Format3(TwoDigits(shown.mSecond), TwoDigits(shown.mMinute), TwoDigits(shown.mHour));
    outText = text;
}

void GDateTime::GetLocalizedDateString(const GString& inLanguage, int32 inID, GString& outText)
{
    if (inLanguage.IsEmpty()) {
        outText = GetLocalizedString(inID);
        return;
    }
    if (!FindLocalizedString(inLanguage, inID, outText))
        FindLocalizedString(GString(GLanguageCodes::kDefault), inID, outText);
}

void GDateTime::RegisterStrings()
{
    AddStringTable(GBuffer(GLanguageCodes::kDefault), "WinAnsiEncoding", kEnglishTexts,
                   int32(sizeof kEnglishTexts / sizeof kEnglishTexts[0]), false);
}
