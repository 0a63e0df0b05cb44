#pragma once

// Measures running time in seconds on the steady clock; adds up the time between
// each Start and the following Stop.
class GStopwatch {
public:
    using ClockReader = double (*)();

    GStopwatch() = default;

    void Start();
    void Stop();
    void Restart();
    void Reset();

    double GetElapsed() const;
    bool IsRunning() const { return mRunning; }

    // Seconds since the process epoch (the first reading of any stopwatch).
    static double Now();

    // Lets tests drive every stopwatch from their own clock; null restores the steady clock.
    static void SetClockReader(ClockReader reader);

    bool operator==(const GStopwatch& other) const;
    bool operator!=(const GStopwatch& other) const { return !(*this == other); }

private:
    double mStart = 0.0;
    double mAccumulated = 0.0;
    bool mRunning = false;
};
