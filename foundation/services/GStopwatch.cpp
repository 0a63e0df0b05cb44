#include "foundation/services/GStopwatch.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace {

std::atomic<GStopwatch::ClockReader> gClockReader{nullptr};

double SteadySeconds()
{
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point epoch = Clock::now();
    const std::int64_t nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - epoch).count();
    return static_cast<double>(nanoseconds) / 1e9;
}

}  // namespace

double GStopwatch::Now()
{
    const ClockReader reader = gClockReader.load();
    return reader ? reader() : SteadySeconds();
}

void GStopwatch::SetClockReader(ClockReader reader)
{
    gClockReader.store(reader);
}

void GStopwatch::Start()
{
    if (mRunning)
        return;
    mRunning = true;
    mStart = Now();
}

void GStopwatch::Stop()
{
    if (!mRunning)
        return;
    mRunning = false;
    mAccumulated += Now() - mStart;
}

void GStopwatch::Restart()
{
    mRunning = true;
    mAccumulated = 0.0;
    mStart = Now();
}

void GStopwatch::Reset()
{
    mRunning = false;
    mAccumulated = 0.0;
}

double GStopwatch::GetElapsed() const
{
    return mRunning ? mAccumulated + (Now() - mStart) : mAccumulated;
}

bool GStopwatch::operator==(const GStopwatch& other) const
{
    return mStart == other.mStart && mAccumulated == other.mAccumulated && mRunning == other.mRunning;
}
