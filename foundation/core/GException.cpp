#include "foundation/core/GException.h"

#include "foundation/core/GAllocator.h"
#include "foundation/core/GExceptionContextRegistry.h"

GException::GException(int32 inID) : mID(inID)
{
    CaptureContext();
}

GException::GException(const GException& inOther) : mID(inOther.mID)
{
    CaptureContext();
}

GException& GException::operator=(const GException& inOther)
{
    if (this != &inOther) {
        mID = inOther.mID;
        mContext = inOther.mContext;
    }
    return *this;
}

GException::~GException() = default;

// Building the context must not eat into the memory reserve or fail the throw:
// on this thread an allocation failure gives up at once and the context stays
// as far as it got. Other threads keep the normal out-of-memory policy.
void GException::CaptureContext()
{
    if (mID == GErrorID::kOutOfMemory)
        return;
    GAllocationFailFastScope failFast;
    try {
        mContext = GExceptionContextRegistry::GetCurrentContextMessage();
    } catch (const std::bad_alloc&) {
    }
}

GMessageText GException::GetMessage() const
{
    return GMessageText(mID);
}

GMessageText GException::GetFullMessage() const
{
    if (mContext.IsEmpty())
        return GetMessage();
    GMessageText full(mContext);
    full.Append(GMessageText(GString(": ")));
    full.Append(GetMessage());
    return full;
}

int32 GException::GetID() const
{
    return mID;
}

GString GException::GetMessageString() const
{
    return GetMessage().Render();
}

GString GException::GetFullMessageString() const
{
    return GetFullMessage().Render();
}

GSimpleException::GSimpleException(int32 inID) : GException(inID) {}

GSimpleException::~GSimpleException() = default;

GMemoryException::GMemoryException() : GException(GErrorID::kOutOfMemory) {}

GMemoryException::~GMemoryException() = default;

GAbortException::GAbortException() : GException(GErrorID::kCanceled) {}

GAbortException::~GAbortException() = default;
