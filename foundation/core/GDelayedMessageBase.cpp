#include "foundation/core/GDelayedMessageBase.h"

#include "foundation/core/GSignal.h"
#include "foundation/core/GSignalRegistry.h"

#include <memory>

namespace {

using Queue = GTable<GDelayedMessageBase*>;

// Deletes the messages from the last to the first, then the queue.
struct QueueDeleter {
    void operator()(Queue* inQueue) const
    {
        for (int32 theIndex = inQueue->GetCount() - 1; theIndex >= 0; --theIndex)
            delete (*inQueue)[theIndex];
        delete inQueue;
    }
};

using OwnedQueue = std::unique_ptr<Queue, QueueDeleter>;

// Takes the queued messages, leaving an empty queue for what is posted meanwhile.
OwnedQueue TakeDueMessages()
{
    GSignalRegistry& theRegistry = GSignalRegistry::Get();
    PUNIXMutexLocker theLocker(theRegistry.mLock);
    if (theRegistry.mQueue == nullptr)
        return nullptr;
    OwnedQueue theDue(theRegistry.mQueue);
    theRegistry.mQueue = new Queue();
    return theDue;
}

// Counts a running dispatch for the library's end to wait for.
class DispatchScope {
public:
    DispatchScope() : mRegistry(GSignalRegistry::Get())
    {
        std::lock_guard<std::mutex> theGate(mRegistry.mDispatchGate);
        ++mRegistry.mDispatching;
    }
    ~DispatchScope()
    {
        std::lock_guard<std::mutex> theGate(mRegistry.mDispatchGate);
        if (--mRegistry.mDispatching == 0)
            mRegistry.mDispatchEnded.notify_all();
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    GSignalRegistry& mRegistry;
};

GTable<GSignalBase*> ActiveSignals()
{
    GSignalRegistry& theRegistry = GSignalRegistry::Get();
    PUNIXMutexLocker theLocker(theRegistry.mLock);
    return theRegistry.mActiveSignals;
}

}  // namespace

GDelayedMessageBase::~GDelayedMessageBase() = default;

void GDelayedMessageBase::InitializeQueue()
{
    GSignalRegistry& theRegistry = GSignalRegistry::Get();
    PUNIXMutexLocker theLocker(theRegistry.mLock);
    if (theRegistry.mQueue == nullptr)
        theRegistry.mQueue = new Queue();
}

void GDelayedMessageBase::TerminateQueue()
{
    GSignalRegistry& theRegistry = GSignalRegistry::Get();
    std::unique_lock<std::mutex> theGate(theRegistry.mDispatchGate);
    theRegistry.mDispatchEnded.wait(theGate, [&theRegistry] { return theRegistry.mDispatching == 0; });
    PUNIXMutexLocker theLocker(theRegistry.mLock);
    OwnedQueue(theRegistry.mQueue).reset();
    theRegistry.mQueue = nullptr;
    auto& theSignals = theRegistry.mSignals;
    for (int32 theSlot = 0; theSlot < theSignals.GetCapacity(); ++theSlot)
        if (theSignals.IsOccupied(theSlot))
            delete theSignals.GetValue(theSlot);
    theSignals.RemoveAll();
}

void GDelayedMessageBase::Post(GDelayedMessageBase* inMessage)
{
    GSignalRegistry& theRegistry = GSignalRegistry::Get();
    PUNIXMutexLocker theLocker(theRegistry.mLock);
    if (theRegistry.mQueue == nullptr)
        delete inMessage;
    else
        theRegistry.mQueue->Append(inMessage);
}

// The registry lock is held only to take the messages and the active signals, never
// while delivering or while a signal's lock is taken: senders and listener changes
// take a signal's lock first and the registry lock second, and so cannot block this.
// The library's end waits for the dispatch, so the signals it copied stay alive.
void GDelayedMessageBase::DispatchQueue()
{
    DispatchScope theScope;
    if (OwnedQueue theDue = TakeDueMessages()) {
        const int32 theCount = theDue->GetCount();
        for (int32 theIndex = 0; theIndex < theCount; ++theIndex)
            (*theDue)[theIndex]->Deliver();
    }
    GTable<GSignalListener*> theListeners;
    for (GSignalBase* theSignal : ActiveSignals())
        theSignal->TakeSentListeners(theListeners);
    GTableIterator<GSignalListener*> theWalk(theListeners);
    while (theWalk.Next())
        theWalk.GetCurrent()->OnSignalSent();
}
