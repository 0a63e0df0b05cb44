#include "foundation/core/GCalendar.h"

namespace {

int64 FloorDiv(int64 inValue, int64 inDivisor)
{
    int64 quotient = inValue / inDivisor;
    if ((inValue % inDivisor != 0) && ((inValue < 0) != (inDivisor < 0)))
        --quotient;
    return quotient;
}

// Days since 1970-01-01 of a date with a month in 1-12 (any day number).
int64 DaysFromCivil(int64 inYear, int64 inMonth, int64 inDay)
{
    const int64 year = inYear - (inMonth <= 2 ? 1 : 0);
    const int64 era = FloorDiv(year, 400);
    const int64 yearOfEra = year - era * 400;
    const int64 dayOfYear = (153 * (inMonth + (inMonth > 2 ? -3 : 9)) + 2) / 5 + inDay - 1;
    const int64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64 inDays, int64& outYear, int64& outMonth, int64& outDay)
{
    const int64 days = inDays + 719468;
    const int64 era = FloorDiv(days, 146097);
    const int64 dayOfEra = days - era * 146097;
    const int64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64 monthIndex = (5 * dayOfYear + 2) / 153;
    outDay = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    outMonth = monthIndex + (monthIndex < 10 ? 3 : -9);
    outYear = yearOfEra + era * 400 + (outMonth <= 2 ? 1 : 0);
}

}  // namespace

namespace GCalendar {

int64 ToEpochSeconds(const Fields& inFields)
{
    const int64 monthIndex = inFields.month - 1;
    const int64 year = inFields.year + FloorDiv(monthIndex, 12);
    const int64 month = monthIndex - FloorDiv(monthIndex, 12) * 12 + 1;
    const int64 days = DaysFromCivil(year, month, 1) + inFields.day - 1;
    return days * 86400 + inFields.hour * 3600 + inFields.minute * 60 + inFields.second;
}

Fields FromEpochSeconds(int64 inSeconds)
{
    const int64 days = FloorDiv(inSeconds, 86400);
    const int64 secondOfDay = inSeconds - days * 86400;
    Fields fields{};
    CivilFromDays(days, fields.year, fields.month, fields.day);
    fields.hour = secondOfDay / 3600;
    fields.minute = secondOfDay % 3600 / 60;
    fields.second = secondOfDay % 60;
    return fields;
}

}  // namespace GCalendar
