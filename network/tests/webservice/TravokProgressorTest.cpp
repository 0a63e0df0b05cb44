/*
 * Checks how TravokProgressor turns a value and a maximum into a percentage, and how it clamps.
 * The cases cover truncation, negative values, a zero maximum, extremes of int64, Advance staying
 * inside the maximum, and a percentage read on another thread while a writer raises the value.
 * Each test builds its own progressor, so no state is shared between tests.
 */
#include "network/webservice/TravokProgressor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

namespace {

struct PercentCase {
    const char* name;
    int64 maximum;
    int64 value;
    int percent;
};

class ProgressPercent : public ::testing::TestWithParam<PercentCase> {};

TEST_P(ProgressPercent, OfValueAndMaximum)
{
    TravokProgressor progressor;
    progressor.SetMaximum(GetParam().maximum);
    progressor.SetValue(GetParam().value);
    EXPECT_EQ(progressor.GetPercent(), GetParam().percent);
}

// Traced cases: 2 of 3 gives 66, because the result is truncated and not rounded. 150 of 100 gives
// 150, so values above the maximum are not capped at 100. Negative values give 0. INT64_MAX/2 of
// INT64_MAX gives 49, because the value is just under half. The INT64_MAX cases expect a
// percentage with no overflow, and a huge value over a maximum of 1 is capped at INT32_MAX.
const PercentCase kCases[] = {
    {"Plain", 100, 57, 57},
    {"TruncatedNotRounded", 3, 2, 66},
    {"Complete", 100, 100, 100},
    {"AboveTheMaximum", 100, 150, 150},
    {"NotStarted", 100, -1, 0},
    {"NegativeIsZero", 3, -2, 0},
    {"LargestMaximumAtStart", INT64_MAX, 1, 0},
    {"LargestMaximumNearlyHalf", INT64_MAX, INT64_MAX / 2, 49},
    {"LargestMaximumReached", INT64_MAX, INT64_MAX, 100},
    {"HugeValueOverTinyMaximum", 1, INT64_MAX, INT32_MAX},
    {"HugeNegativeValue", 1, INT64_MIN, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProgressPercent, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PercentCase>& info) {
                             return std::string(info.param.name);
                         });

// After SetMaximum(0), SetValue(90) leaves the percentage at 40, the value it had while the
// maximum was 100.
TEST(TravokProgressor, StartsAtZeroAndMaximumZeroKeepsTheLastPercentage)
{
    TravokProgressor progressor;
    EXPECT_EQ(progressor.GetPercent(), 0);
    progressor.SetMaximum(100);
    progressor.SetValue(40);
    progressor.SetMaximum(0);
    progressor.SetValue(90);
    EXPECT_EQ(progressor.GetPercent(), 40);
}

// A negative Advance leaves the value unchanged. Advancing by 1000 from 15 stops at the maximum of
// 100.
TEST(TravokProgressor, AdvanceStopsAtTheMaximumAndNeverGoesBack)
{
    TravokProgressor progressor;
    progressor.SetMaximum(100);
    progressor.SetValue(10);
    progressor.Advance(5);
    EXPECT_EQ(progressor.GetValue(), 15);
    progressor.Advance(-5);
    EXPECT_EQ(progressor.GetValue(), 15);
    progressor.Advance(1000);
    EXPECT_EQ(progressor.GetValue(), 100);
    EXPECT_EQ(progressor.GetPercent(), 100);
}

TEST(TravokProgressor, AdvanceNearTheLargestValueDoesNotOverflow)
{
    TravokProgressor progressor;
    progressor.SetMaximum(INT64_MAX);
    progressor.SetValue(INT64_MAX - 1);
    progressor.Advance(INT64_MAX);
    EXPECT_EQ(progressor.GetValue(), INT64_MAX);
    EXPECT_EQ(progressor.GetPercent(), 100);
}

// The reader checks that every percentage it sees is no lower than the last one and never above
// 100. The loop ends only once it sees 100, so the writer must reach value 100.
TEST(TravokProgressor, PercentageReadOnAnotherThread)
{
    TravokProgressor progressor;
    progressor.SetMaximum(100);
    std::thread writer([&progressor] {
        for (int64 value = 0; value <= 100; ++value)
            progressor.RaiseValue(value);
    });
    int last = 0;
    while (last < 100) {
        const int percent = progressor.GetPercent();
        ASSERT_GE(percent, last);
        ASSERT_LE(percent, 100);
        last = percent;
    }
    writer.join();
}

}  // namespace
