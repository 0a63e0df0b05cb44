#pragma once

#include "foundation/core/GProgressor.h"
#include "foundation/core/GTypes.h"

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

protected:
    void OnValueChanged() override;
    void OnMaximumChanged() override;

private:
    // With maximum 0 the percentage keeps its last value.
    void Recompute();

    int32 mPercent = 0;
    std::mutex mMutex;  // guards the percentage only
};
