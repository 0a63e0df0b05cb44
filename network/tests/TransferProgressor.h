#pragma once

#include "foundation/core/GProgressor.h"
#include "foundation/core/GTypes.h"

#include <mutex>
#include <vector>

// A progressor that keeps every value it is given, for tests of progress.
class TransferProgressor : public GProgressor {
public:
    explicit TransferProgressor(int64 inMaximum = 100) { SetMaximum(inMaximum); }

    std::vector<int64> Values()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mValues;
    }

protected:
    void OnValueChanged() override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mValues.push_back(GetValue());
    }

private:
    std::mutex mMutex;
    std::vector<int64> mValues;
};
