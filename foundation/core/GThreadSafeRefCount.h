#pragma once

#include "foundation/core/GTypes.h"

#include <atomic>

// Intrusive, atomically counted base of shared objects. The count starts at 0;
// the creator takes the first reference with AddRef. The last Release deletes.
class GThreadSafeRefCount {
public:
    GThreadSafeRefCount() = default;
    GThreadSafeRefCount(const GThreadSafeRefCount&) = delete;
    GThreadSafeRefCount& operator=(const GThreadSafeRefCount&) = delete;
    virtual ~GThreadSafeRefCount();

    void AddRef();
    void Release();
    int32 GetRefCount() const;

private:
    std::atomic<int32> mCount{0};
};
