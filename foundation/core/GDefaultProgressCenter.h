#pragma once

#include "foundation/core/GHashTable.h"
#include "foundation/core/GProgressCenter.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"
#include "foundation/core/PUNIXMutexImp.h"

#include <atomic>

// Keeps each thread's nested ranges apart, so threads report progress independently.
class GDefaultProgressCenter : public GProgressCenter {
public:
    GDefaultProgressCenter();
    ~GDefaultProgressCenter() override;

    void BeginRange(double inShare) override;
    void RequestAbort() override;
    void UpdateProgressor() override;
    void CheckAbort() override;
    // The completed fraction of the calling thread's work; 1 without open ranges.
    virtual double GetFraction();

private:
    struct Range {
        double share;  // part of the enclosing range that this one covers
        double done;   // completed part of this range, 0 to 1
    };
    using RangeStack = GTable<Range>;
    using ThreadKey = uint64;

    static constexpr int32 kMaxSpareStacks = 5;

    static ThreadKey CurrentThreadKey();
    RangeStack& StackOfThisThread();
    RangeStack* FindStackOfThisThread();
    void ReleaseStackOfThisThread();

    PUNIXMutexImp mLock;
    GHashTable<ThreadKey, RangeStack*> mStacks;
    GTable<RangeStack*> mSpareStacks;
    std::atomic<bool> mAbortRequested{false};
    bool mSetMode = false;
};
