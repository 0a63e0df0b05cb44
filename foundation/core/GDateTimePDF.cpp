#include "foundation/core/GDateTime.h"

#include "foundation/core/GBuffer.h"

#include <cstdio>
#include <string>

namespace {

constexpr int32 kOldFormYearOffset = 17100;

struct PDFFields {
    unsigned year = 2000;
    unsigned month = 1;
    unsigned day = 1;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
};

int32 CountLeadingDigits(const std::string& inText)
{
    int32 count = 0;
    while (count < int32(inText.size()) && inText[count] >= '0' && inText[count] <= '9')
        ++count;
    return count;
}

// Old writers put "19" in front of (year - 1900), giving five year digits such as
// 19124 for 2024. Whole two-digit fields follow the year, so a five-digit year
// shows as an odd number of digits; a four-digit year 1910-1919 stays that year.
bool IsOldYearForm(const std::string& inDigits)
{
    return inDigits.size() >= 3 && inDigits[1] == '9' && inDigits[2] == '1'
           && CountLeadingDigits(inDigits) % 2 == 1;
}

bool AreValid(const PDFFields& inFields)
{
    return inFields.day >= 1 && inFields.day <= 31 && inFields.month >= 1 && inFields.month <= 12
           && inFields.hour <= 23 && inFields.minute <= 59 && inFields.second <= 59;
}

}  // namespace

int32 GDateTime::SetFromPDFDate(const GBuffer& inText)
{
    std::string text(reinterpret_cast<const char*>(inText.GetData()), size_t(inText.GetLength()));
    if (text.size() < 2)
        return 0;
    if (text[0] == 'D') {
        if (text[1] != ':')
            return 0;
        text.erase(0, 2);
    }
    if (text.size() < 4)
        return 0;

    const size_t markPosition = text.find_first_of("Z+-");
    if (markPosition != std::string::npos && markPosition < 4)
        return 0;
    const std::string digits = text.substr(0, markPosition);

    const bool oldForm = IsOldYearForm(digits);
    PDFFields fields;
    const int read =
        sscanf(digits.c_str(), oldForm ? "%5u%2u%2u%2u%2u%2u" : "%4u%2u%2u%2u%2u%2u", &fields.year,
               &fields.month, &fields.day, &fields.hour, &fields.minute, &fields.second);
    if (read < 1)
        return 0;
    int32 year = int32(fields.year);
    if (oldForm)
        year -= kOldFormYearOffset;
    if (!AreValid(fields))
        return 0;

    int32 hour = int32(fields.hour);
    int32 minute = int32(fields.minute);
    if (markPosition != std::string::npos) {
        const char mark = text[markPosition];
        if (mark == 'Z') {
            SetZone(1, 0, 0);
        } else {
            const int32 sign = mark == '+' ? 1 : -1;
            unsigned zoneHours = 0;
            unsigned zoneMinutes = 0;
            sscanf(text.c_str() + markPosition + 1, "%2u'%2u'", &zoneHours, &zoneMinutes);
            SetZone(sign, int32(zoneHours), int32(zoneMinutes));
            hour -= sign * int32(zoneHours);
            minute -= sign * int32(zoneMinutes);
        }
    }
    Set(int32(fields.day), int32(fields.month), year, hour, minute, int32(fields.second), true);
    return oldForm ? 2 : 1;
}

int32 GDateTime::IsPDFDate(const GBuffer& inText)
{
    GDateTime scratch(true);
    return scratch.SetFromPDFDate(inText);
}

void GDateTime::GetPDFDate(GBuffer& outText) const
{
    const GDateTime shown = Shown(false);
    char text[128];
    const unsigned fields[] = {unsigned(shown.mYear), unsigned(shown.mMonth),  unsigned(shown.mDay),
                               unsigned(shown.mHour), unsigned(shown.mMinute), unsigned(shown.mSecond)};
    int length;
    if (mZoneHours <= 0 && mZoneMinutes <= 0) {
        length = snprintf(text, sizeof text, "D:%04u%02u%02u%02u%02u%02uZ", fields[0], fields[1], fields[2],
                          fields[3], fields[4], fields[5]);
    } else {
        length = snprintf(text, sizeof text, "D:%04u%02u%02u%02u%02u%02u%c%02u'%02u'", fields[0], fields[1],
                          fields[2], fields[3], fields[4], fields[5], mZoneSign < 0 ? '-' : '+',
                          unsigned(mZoneHours), unsigned(mZoneMinutes));
    }
    outText.SetBytes(text, length);
}
