#pragma once

#include "foundation/core/GProgressor.h"
#include "foundation/core/GTypes.h"

#include <functional>
#include <mutex>

// The progress of one web-service client as a whole percentage. The thread that runs a request
// raises the value; any other thread may read the percentage.
class TravokProgressor : public GProgressor {
public:
    TravokProgressor();
    ~TravokProgressor() override;

    // Raises the value by inSteps, never past the maximum; a negative step changes nothing.
    virtual void Advance(int64 inSteps);
    // value / maximum x 100, truncated towards zero; 0 when that is negative.
    virtual int GetPercent();
    // Run on the request's thread at each rise of the value: an upload raises it as its body is
    // read, the last time once the whole body was read and before its last bytes go out. What the
    // check throws ends the request with that error. Set before the request starts.
    void SetStepCheck(std::function<void()> inCheck) { mStepCheck = std::move(inCheck); }

protected:
    void OnValueChanged() override;
    void OnMaximumChanged() override;

private:
    // With maximum 0 the percentage keeps its last value.
    void Recompute();

    int32 mPercent = 0;
    std::function<void()> mStepCheck;
    std::mutex mMutex;  // guards the percentage only
};
