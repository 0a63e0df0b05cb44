#pragma once

#include "foundation/core/GTypes.h"

// Proleptic Gregorian calendar arithmetic in UTC, independent of the machine's
// time zone and safe on any thread. Fields may be out of range; they carry.
namespace GCalendar {

struct Fields {
    int64 year;
    int64 month;  // 1-12 after normalisation
    int64 day;    // 1-31 after normalisation
    int64 hour;
    int64 minute;
    int64 second;
};

// Seconds since 1970-01-01 00:00:00 UTC.
int64 ToEpochSeconds(const Fields& inFields);
Fields FromEpochSeconds(int64 inSeconds);

}  // namespace GCalendar
