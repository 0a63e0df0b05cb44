#pragma once

#include "foundation/services/GStopwatch.h"

// Drives every stopwatch from a hand-moved clock while it lives.
class FakeClock {
public:
    FakeClock()
    {
        sSeconds = 100.0;
        GStopwatch::SetClockReader(&Read);
    }
    ~FakeClock() { GStopwatch::SetClockReader(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    static void Advance(double seconds) { sSeconds += seconds; }

private:
    static double Read() { return sSeconds; }
    static inline double sSeconds = 0.0;
};
