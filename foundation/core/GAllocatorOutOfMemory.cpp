#include "foundation/core/GAllocatorOutOfMemory.h"

#include "foundation/core/GAllocator.h"
#include "foundation/core/GException.h"
#include "foundation/core/GSignal.h"

#include <atomic>
#include <new>

namespace {

std::atomic<uint8*> sReserve{nullptr};
std::atomic<std::new_handler> sPreviousHandler{nullptr};

// Depth and fail-fast state are per thread, so threads that run short of memory
// at the same time each run the policy in full instead of seeing one another's state.
thread_local int32 tHandlerDepth = 1;
thread_local int32 tFailFastScopes = 0;

class HandlerDepthGuard {
public:
    HandlerDepthGuard() : mDepth(tHandlerDepth--) {}
    ~HandlerDepthGuard() { ++tHandlerDepth; }
    bool IsNested() const { return mDepth < 1; }

private:
    int32 mDepth;
};

void ReleaseReserve()
{
    delete[] sReserve.exchange(nullptr);
}

void TakeReserve()
{
    // Another thread may have taken one meanwhile: keep a single reserve.
    delete[] sReserve.exchange(new uint8[GAllocator::kReserveSize]);
}

// True when the previous handler made room; false when it gave up with bad_alloc
// or there is none.
bool RunPreviousHandler()
{
    const std::new_handler thePrevious = sPreviousHandler.load();
    if (thePrevious == nullptr)
        return false;
    try {
        thePrevious();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void OutOfMemoryHandler()
{
    if (tFailFastScopes > 0)
        throw std::bad_alloc();
    HandlerDepthGuard theDepth;
    if (theDepth.IsNested())
        throw GMemoryException();
    GAllocator* theAllocator = GAllocator::Instance();
    ReleaseReserve();
    theAllocator->SetRetryAllocation(false);
    // Receivers of the low-memory message may free memory and ask for a retry.
    GSignal<GEmptyMessage>::Send(GSignal<GEmptyMessage>::GetOrCreate(GMessageID::kLowMemory),
                                 GEmptyMessage());
    theAllocator->Compact(-1);
    if (!RunPreviousHandler() && !theAllocator->GetRetryAllocation())
        throw GMemoryException();
    TakeReserve();
}

}  // namespace

void GAllocatorOutOfMemory::Install()
{
    TakeReserve();
    const std::new_handler thePrevious = std::set_new_handler(&OutOfMemoryHandler);
    if (thePrevious != &OutOfMemoryHandler)
        sPreviousHandler.store(thePrevious);
}

GAllocationFailFastScope::GAllocationFailFastScope()
{
    ++tFailFastScopes;
}

GAllocationFailFastScope::~GAllocationFailFastScope()
{
    --tFailFastScopes;
}

bool GAllocationFailFastScope::IsActive()
{
    return tFailFastScopes > 0;
}
