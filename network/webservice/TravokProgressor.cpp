#include "network/webservice/TravokProgressor.h"

#include <limits>

namespace {

// Wide enough for any 64-bit value times 100 and for a value plus any step.
using Wide = __int128;

int32 ClampToInt32(Wide inValue)
{
    if (inValue > std::numeric_limits<int32>::max())
        return std::numeric_limits<int32>::max();
    if (inValue < std::numeric_limits<int32>::min())
        return std::numeric_limits<int32>::min();
    return static_cast<int32>(inValue);
}

}  // namespace

TravokProgressor::TravokProgressor() = default;

TravokProgressor::~TravokProgressor() = default;

void TravokProgressor::Advance(int64 inSteps)
{
    Wide target = Wide(GetValue()) + inSteps;
    if (target > GetMaximum())
        target = GetMaximum();
    if (target > GetValue())
        RaiseValue(static_cast<int64>(target));
}

int TravokProgressor::GetPercent()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPercent < 0 ? 0 : mPercent;
}

void TravokProgressor::OnValueChanged()
{
    Recompute();
}

void TravokProgressor::OnMaximumChanged()
{
    Recompute();
}

// Exact integer arithmetic: a 64-bit value times 100 does not fit in 64 bits (a progressor
// without maximum gets the largest 64-bit value), and doubles lose the last digit (57 / 100 x 100
// is 56.99...).
void TravokProgressor::Recompute()
{
    const int64 maximum = GetMaximum();
    if (maximum == 0)
        return;
    const int32 percent = ClampToInt32(Wide(GetValue()) * 100 / maximum);
    std::lock_guard<std::mutex> lock(mMutex);
    mPercent = percent;
}
