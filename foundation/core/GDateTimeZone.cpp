#include "foundation/core/GDateTime.h"

#include "foundation/core/GCalendar.h"

#include <cstdlib>

void GDateTime::GetLocalZoneOffset(int32& outSign, int32& outHours, int32& outMinutes)
{
    outSign = 1;
    outHours = 0;
    outMinutes = 0;
    const time_t now = time(nullptr);
    struct tm local {};
    if (now == time_t(-1) || localtime_r(&now, &local) == nullptr)
        return;
    // The offset that localtime_r reports already includes daylight saving.
    const long offset = local.tm_gmtoff;
    outSign = offset >= 0 ? 1 : -1;
    const long magnitude = std::labs(offset);
    outHours = int32(magnitude / 3600);
    outMinutes = int32(magnitude % 3600 / 60);
}

void GDateTime::ShiftByZone(int32& ioDay, int32& ioMonth, int32& ioYear, int32& ioHour, int32& ioMinute,
                            int32& ioSecond, int32 inSign, int32 inHours, int32 inMinutes)
{
    GDateTime shifted(ioDay, ioMonth, ioYear, ioHour, ioMinute, ioSecond, 1, 0, 0);
    shifted.SetZone(inSign, inHours, inMinutes);
    shifted = shifted.Shown(false);
    ioDay = shifted.mDay;
    ioMonth = shifted.mMonth;
    ioYear = shifted.mYear;
    ioHour = shifted.mHour;
    ioMinute = shifted.mMinute;
    ioSecond = shifted.mSecond;
}

int32 GDateTime::GetSecondsSinceBoot()
{
    // Linux keeps the time since boot (suspend included) as a clock of its own.
    struct timespec sinceBoot {};
    if (clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0 || sinceBoot.tv_sec < 0)
        return 0;
    return int32(sinceBoot.tv_sec);
}
