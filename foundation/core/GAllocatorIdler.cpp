#include "foundation/core/GAllocatorIdler.h"

#include "foundation/core/GAllocator.h"

#include <atomic>

namespace {
std::atomic<GAllocatorIdler*> gAllocatorIdler{nullptr};
}

GAllocatorIdler::GAllocatorIdler()
{
    Subscribe(GMessageID::kIdle);
}

GAllocatorIdler::~GAllocatorIdler() = default;

void GAllocatorIdler::Receive(int32, const GEmptyMessage&)
{
    GAllocator::Instance()->Idle();
}

void GAllocatorIdler::SetInstance(GAllocatorIdler* inIdler)
{
    GAllocatorIdler* thePrevious = gAllocatorIdler.exchange(inIdler);
    if (thePrevious != inIdler)
        delete thePrevious;
}
