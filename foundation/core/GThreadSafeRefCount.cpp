#include "foundation/core/GThreadSafeRefCount.h"

GThreadSafeRefCount::~GThreadSafeRefCount() = default;

void GThreadSafeRefCount::AddRef()
{
    mCount.fetch_add(1, std::memory_order_relaxed);
}

void GThreadSafeRefCount::Release()
{
    // Only the thread that takes the count from 1 to 0 deletes.
    if (mCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int32 GThreadSafeRefCount::GetRefCount() const
{
    return mCount.load(std::memory_order_relaxed);
}
