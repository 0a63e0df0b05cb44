/*
 * Checks a stopwatch that adds up running time over its start and stop spans. Tests that hold a
 * FakeClock move time with FakeClock::Advance, so elapsed times are exact; the last test has no
 * FakeClock and only checks that elapsed time never falls between reads.
 */
#include "foundation/services/GStopwatch.h"
#include "foundation/tests/services/FakeClock.h"

#include <gtest/gtest.h>

TEST(Stopwatch, NewOneIsStoppedAtZero)
{
    GStopwatch watch;
    EXPECT_FALSE(watch.IsRunning());
    EXPECT_EQ(watch.GetElapsed(), 0.0);
    EXPECT_EQ(watch, GStopwatch());
}

TEST(Stopwatch, AccumulatesAcrossStartAndStop)
{
    FakeClock clock;
    GStopwatch watch;
    watch.Start();
    FakeClock::Advance(1.0);
    watch.Stop();
    FakeClock::Advance(5.0);  // stopped time does not count
    EXPECT_DOUBLE_EQ(watch.GetElapsed(), 1.0);
    watch.Start();
    FakeClock::Advance(1.0);
    EXPECT_DOUBLE_EQ(watch.GetElapsed(), 2.0);
    watch.Stop();
    EXPECT_DOUBLE_EQ(watch.GetElapsed(), 2.0);
}

TEST(Stopwatch, SecondStartKeepsTheFirstStartTime)
{
    FakeClock clock;
    GStopwatch watch;
    watch.Start();
    FakeClock::Advance(1.5);
    // A Start while running keeps the first start: 1.5 + 0.5 gives 2.0, not 0.5.
    watch.Start();
    FakeClock::Advance(0.5);
    EXPECT_DOUBLE_EQ(watch.GetElapsed(), 2.0);
}

TEST(Stopwatch, StopWhenStoppedChangesNothing)
{
    FakeClock clock;
    GStopwatch watch;
    watch.Start();
    FakeClock::Advance(1.0);
    watch.Stop();
    // A copy taken while stopped; a second Stop must leave the watch equal to it even after time
    // moves on.
    const GStopwatch before = watch;
    FakeClock::Advance(1.0);
    watch.Stop();
    EXPECT_EQ(watch, before);
}

TEST(Stopwatch, RestartDropsAccumulatedTime)
{
    FakeClock clock;
    GStopwatch watch;
    watch.Start();
    FakeClock::Advance(3.0);
    // Restart drops the 3.0 already counted and keeps running from now.
    watch.Restart();
    EXPECT_TRUE(watch.IsRunning());
    EXPECT_DOUBLE_EQ(watch.GetElapsed(), 0.0);
    FakeClock::Advance(0.25);
    EXPECT_DOUBLE_EQ(watch.GetElapsed(), 0.25);
}

TEST(Stopwatch, ResetStopsAtZero)
{
    FakeClock clock;
    GStopwatch watch;
    watch.Start();
    FakeClock::Advance(2.0);
    watch.Reset();
    FakeClock::Advance(2.0);
    EXPECT_FALSE(watch.IsRunning());
    EXPECT_EQ(watch.GetElapsed(), 0.0);
}

TEST(Stopwatch, SteadyClockNeverRunsBackwards)
{
    GStopwatch watch;
    watch.Start();
    double previous = 0.0;
    for (int i = 0; i < 1000; ++i) {
        const double elapsed = watch.GetElapsed();
        ASSERT_GE(elapsed, previous);
        previous = elapsed;
    }
}
