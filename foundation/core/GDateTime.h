#pragma once

#include "foundation/core/GTypes.h"

#include <ctime>

class GBuffer;
class GString;

// A calendar date and time of day held in UTC, with the zone offset in which the
// value is shown: local time = UTC + sign x (hours x 3600 + minutes x 60) seconds.
// Calendar arithmetic is done in UTC, so results never depend on the machine's
// time zone; only the operations that say "local" consult it.
class GDateTime {
public:
    static constexpr int32 kMonthNameBaseID = 2400;
    static constexpr int32 kDateFormatID = 2413;
    static constexpr int32 kTimeFormatID = 2414;

    // 1 January 1980, 00:00:00, zone +00:00; with inNow the current time in the
    // machine's current zone.
    explicit GDateTime(bool inNow = false);
    GDateTime(const GDateTime& inOther) = default;
    // Noon of that day.
    GDateTime(int32 inDay, int32 inMonth, int32 inYear, bool inUTC);
    GDateTime(int32 inDay, int32 inMonth, int32 inYear, int32 inHour, int32 inMinute, int32 inSecond,
              bool inUTC);
    // The values are a time in the given zone, which the value keeps.
    GDateTime(int32 inDay, int32 inMonth, int32 inYear, int32 inHour, int32 inMinute, int32 inSecond,
              int32 inZoneSign, int32 inZoneHours, int32 inZoneMinutes);
    GDateTime& operator=(const GDateTime& inOther) = default;

    void Assign(const GDateTime& inOther);
    // inUTC false: the values are the machine's local time.
    void Set(int32 inDay, int32 inMonth, int32 inYear, int32 inHour, int32 inMinute, int32 inSecond,
             bool inUTC);
    // The values are a time in the given zone; the stored zone is not touched.
    void SetInZone(int32 inDay, int32 inMonth, int32 inYear, int32 inHour, int32 inMinute, int32 inSecond,
                   int32 inZoneSign, int32 inZoneHours, int32 inZoneMinutes);
    // inUTC false: the date (or time) is meant in the value's own zone.
    void SetDate(int32 inDay, int32 inMonth, int32 inYear, bool inUTC);
    void SetTime(int32 inHour, int32 inMinute, int32 inSecond, bool inUTC);
    // Carries out-of-range fields into the next larger unit.
    void Normalize();
    void FromTm(const struct tm& inTime, bool inUTC);
    void ToTm(struct tm& outTime) const;

    // 0 when the text is no PDF date (the value unchanged), 1 when read, 2 when
    // read in the old form whose year exceeds the real one by 17100.
    int32 SetFromPDFDate(const GBuffer& inText);
    static int32 IsPDFDate(const GBuffer& inText);
    void GetPDFDate(GBuffer& outText) const;

    // Localised texts from templates; an empty format takes the registered one.
    void GetDateText(GString& outText, bool inUTC, const GString& inFormat, const GString& inLanguage) const;
    void GetTimeText(GString& outText, bool inUTC, const GString& inFormat) const;
    static void GetLocalizedDateString(const GString& inLanguage, int32 inID, GString& outText);
    // Registers the English month names and templates.
    static void RegisterStrings();

    // Comparisons look at the date and time only, never at the zone.
    friend bool operator==(const GDateTime& inA, const GDateTime& inB);
    friend bool operator!=(const GDateTime& inA, const GDateTime& inB) { return !(inA == inB); }
    static int32 Compare(const GDateTime& inA, const GDateTime& inB);
    // Seconds from inB to inA.
    static double DiffSeconds(const GDateTime& inA, const GDateTime& inB);
    static int32 DaysBetween(const GDateTime& inA, const GDateTime& inB);
    static bool IsWithin(const GDateTime& inA, const GDateTime& inB, double inSeconds);

    void AddDays(int32 inDays);
    void AddMonths(int32 inMonths);
    void Add(int32 inDays, int32 inMonths, int32 inYears, int32 inHours, int32 inMinutes, int32 inSeconds);

    // The machine's current offset from UTC.
    static void GetLocalZoneOffset(int32& outSign, int32& outHours, int32& outMinutes);
    // Moves loose UTC fields into the given zone.
    static void ShiftByZone(int32& ioDay, int32& ioMonth, int32& ioYear, int32& ioHour, int32& ioMinute,
                            int32& ioSecond, int32 inSign, int32 inHours, int32 inMinutes);
    static int32 GetSecondsSinceBoot();

    int32 GetDay() const { return mDay; }
    int32 GetMonth() const { return mMonth; }
    int32 GetYear() const { return mYear; }
    int32 GetHour() const { return mHour; }
    int32 GetMinute() const { return mMinute; }
    int32 GetSecond() const { return mSecond; }
    int32 GetZoneSign() const { return mZoneSign; }
    int32 GetZoneHours() const { return mZoneHours; }
    int32 GetZoneMinutes() const { return mZoneMinutes; }
    void SetZone(int32 inSign, int32 inHours, int32 inMinutes);

private:
    int64 ToEpochSeconds() const;
    void SetFromEpochSeconds(int64 inSeconds);
    int32 ZoneSeconds() const;
    // The six fields as shown in the value's zone (or in UTC).
    GDateTime Shown(bool inUTC) const;

    int32 mDay = 1;
    int32 mMonth = 1;
    int32 mYear = 1980;
    int32 mHour = 0;
    int32 mMinute = 0;
    int32 mSecond = 0;
    int32 mZoneSign = 1;
    int32 mZoneHours = 0;
    int32 mZoneMinutes = 0;
};
