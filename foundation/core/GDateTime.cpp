#include "foundation/core/GDateTime.h"

#include "foundation/core/GCalendar.h"

#include <cmath>

GDateTime::GDateTime(bool inNow)
{
    if (!inNow)
        return;
    const time_t now = time(nullptr);
    if (now == time_t(-1))
        return;
    SetFromEpochSeconds(int64(now));
    GetLocalZoneOffset(mZoneSign, mZoneHours, mZoneMinutes);
}

GDateTime::GDateTime(int32 inDay, int32 inMonth, int32 inYear, bool inUTC)
    : GDateTime(inDay, inMonth, inYear, 12, 0, 0, inUTC)
{}

GDateTime::GDateTime(int32 inDay, int32 inMonth, int32 inYear, int32 inHour, int32 inMinute, int32 inSecond,
                     bool inUTC)
{
    Set(inDay, inMonth, inYear, inHour, inMinute, inSecond, inUTC);
    GetLocalZoneOffset(mZoneSign, mZoneHours, mZoneMinutes);
}

GDateTime::GDateTime(int32 inDay, int32 inMonth, int32 inYear, int32 inHour, int32 inMinute, int32 inSecond,
                     int32 inZoneSign, int32 inZoneHours, int32 inZoneMinutes)
{
    SetInZone(inDay, inMonth, inYear, inHour, inMinute, inSecond, inZoneSign, inZoneHours, inZoneMinutes);
    SetZone(inZoneSign, inZoneHours, inZoneMinutes);
}

void GDateTime::Assign(const GDateTime& inOther)
{
    *this = inOther;
    Normalize();
}

void GDateTime::Set(int32 inDay, int32 inMonth, int32 inYear, int32 inHour, int32 inMinute, int32 inSecond,
                    bool inUTC)
{
    mDay = inDay;
    mMonth = inMonth;
    mYear = inYear;
    mHour = inHour;
    mMinute = inMinute;
    mSecond = inSecond;
    if (!inUTC) {
        struct tm local {};
        ToTm(local);
        const time_t utc = mktime(&local);  // the machine's local time is what is asked for
        if (utc != time_t(-1)) {
            SetFromEpochSeconds(int64(utc));
            return;
        }
    }
    Normalize();
}

void GDateTime::SetInZone(int32 inDay, int32 inMonth, int32 inYear, int32 inHour, int32 inMinute,
                          int32 inSecond, int32 inZoneSign, int32 inZoneHours, int32 inZoneMinutes)
{
    const GCalendar::Fields fields{inYear, inMonth, inDay, inHour, inMinute, inSecond};
    const int64 offset = int64(inZoneSign) * (int64(inZoneHours) * 3600 + int64(inZoneMinutes) * 60);
    SetFromEpochSeconds(GCalendar::ToEpochSeconds(fields) - offset);
}

void GDateTime::SetDate(int32 inDay, int32 inMonth, int32 inYear, bool inUTC)
{
    const GDateTime shown = Shown(inUTC);
    SetInZone(inDay, inMonth, inYear, shown.mHour, shown.mMinute, shown.mSecond, mZoneSign,
              inUTC ? 0 : mZoneHours, inUTC ? 0 : mZoneMinutes);
}

void GDateTime::SetTime(int32 inHour, int32 inMinute, int32 inSecond, bool inUTC)
{
    const GDateTime shown = Shown(inUTC);
    SetInZone(shown.mDay, shown.mMonth, shown.mYear, inHour, inMinute, inSecond, mZoneSign,
              inUTC ? 0 : mZoneHours, inUTC ? 0 : mZoneMinutes);
}

void GDateTime::Normalize()
{
    SetFromEpochSeconds(ToEpochSeconds());
}

void GDateTime::FromTm(const struct tm& inTime, bool inUTC)
{
    Set(inTime.tm_mday, inTime.tm_mon + 1, inTime.tm_year + 1900, inTime.tm_hour, inTime.tm_min,
        inTime.tm_sec, inUTC);
    GetLocalZoneOffset(mZoneSign, mZoneHours, mZoneMinutes);
}

void GDateTime::ToTm(struct tm& outTime) const
{
    outTime.tm_sec = mSecond;
    outTime.tm_min = mMinute;
    outTime.tm_hour = mHour;
    outTime.tm_mday = mDay;
    outTime.tm_mon = mMonth - 1;
    outTime.tm_year = mYear - 1900;
    outTime.tm_isdst = -1;
}

bool operator==(const GDateTime& inA, const GDateTime& inB)
{
    return inA.mDay == inB.mDay && inA.mMonth == inB.mMonth && inA.mYear == inB.mYear
           && inA.mHour == inB.mHour && inA.mMinute == inB.mMinute && inA.mSecond == inB.mSecond;
}

int32 GDateTime::Compare(const GDateTime& inA, const GDateTime& inB)
{
    const int32 a[] = {inA.mYear, inA.mMonth, inA.mDay, inA.mHour, inA.mMinute, inA.mSecond};
    const int32 b[] = {inB.mYear, inB.mMonth, inB.mDay, inB.mHour, inB.mMinute, inB.mSecond};
    for (int i = 0; i < 6; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

double GDateTime::DiffSeconds(const GDateTime& inA, const GDateTime& inB)
{
    return double(inA.ToEpochSeconds() - inB.ToEpochSeconds());
}

int32 GDateTime::DaysBetween(const GDateTime& inA, const GDateTime& inB)
{
    return int32(DiffSeconds(inA, inB) / 86400.0);
}

bool GDateTime::IsWithin(const GDateTime& inA, const GDateTime& inB, double inSeconds)
{
    return std::fabs(DiffSeconds(inA, inB)) < inSeconds;
}

void GDateTime::AddDays(int32 inDays)
{
    Add(inDays, 0, 0, 0, 0, 0);
}

void GDateTime::AddMonths(int32 inMonths)
{
    Add(0, inMonths, 0, 0, 0, 0);
}

void GDateTime::Add(int32 inDays, int32 inMonths, int32 inYears, int32 inHours, int32 inMinutes,
                    int32 inSeconds)
{
    const GCalendar::Fields fields{int64(mYear) + inYears,     int64(mMonth) + inMonths,
                                   int64(mDay) + inDays,       int64(mHour) + inHours,
                                   int64(mMinute) + inMinutes, int64(mSecond) + inSeconds};
    SetFromEpochSeconds(GCalendar::ToEpochSeconds(fields));
}

void GDateTime::SetZone(int32 inSign, int32 inHours, int32 inMinutes)
{
    mZoneSign = inSign;
    mZoneHours = inHours;
    mZoneMinutes = inMinutes;
}

int64 GDateTime::ToEpochSeconds() const
{
    return GCalendar::ToEpochSeconds({mYear, mMonth, mDay, mHour, mMinute, mSecond});
}

void GDateTime::SetFromEpochSeconds(int64 inSeconds)
{
    const GCalendar::Fields fields = GCalendar::FromEpochSeconds(inSeconds);
    mYear = int32(fields.year);
    mMonth = int32(fields.month);
    mDay = int32(fields.day);
    mHour = int32(fields.hour);
    mMinute = int32(fields.minute);
    mSecond = int32(fields.second);
}

int32 GDateTime::ZoneSeconds() const
{
    return mZoneSign * (mZoneHours * 3600 + mZoneMinutes * 60);
}

GDateTime GDateTime::Shown(bool inUTC) const
{
    GDateTime shown(*this);
    if (!inUTC)
        shown.SetFromEpochSeconds(ToEpochSeconds() + ZoneSeconds());
    return shown;
}
