#include "foundation/core/GProgressCenter.h"

#include "foundation/core/GProgressor.h"

#include <atomic>

namespace {

std::atomic<GProgressCenter*> sDefaultCenter{nullptr};

}  // namespace

GProgressCenter::~GProgressCenter()
{
    if (mOwnsProgressor)
        delete mProgressor;
}

void GProgressCenter::RequestAbort() {}

void GProgressCenter::SetProgressor(GProgressor* inProgressor)
{
    if (mOwnsProgressor && mProgressor != inProgressor)
        delete mProgressor;
    mProgressor = inProgressor;
}

void GProgressCenter::ResetProgressor()
{
    if (mProgressor != nullptr)
        mProgressor->Reset();
}

GAutoPtr<GProgressCenter> GProgressCenter::SetDefault(GProgressCenter* inCenter)
{
    return GAutoPtr<GProgressCenter>(sDefaultCenter.exchange(inCenter));
}

GProgressCenter* GProgressCenter::GetDefault()
{
    return sDefaultCenter.load();
}
