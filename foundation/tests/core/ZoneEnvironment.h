#pragma once

#include "testing/ScopedTimeZone.h"

// Zones every time test runs under: UTC and one with daylight saving (US rules,
// written out so that no zone database is needed).
inline const char* const kTestZones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0"};
