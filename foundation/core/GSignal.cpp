#include "foundation/core/GSignal.h"

#include "foundation/core/GDelayedMessage.h"
#include "foundation/core/GReceiver.h"
#include "foundation/core/GSignalRegistry.h"

GSignal<GEmptyMessage>::GSignal(int32 inMessageID) : GSignalBase(inMessageID) {}

GSignal<GEmptyMessage>::~GSignal() = default;

GSignal<GEmptyMessage>* GSignal<GEmptyMessage>::GetOrCreate(int32 inMessageID)
{
    GSignalRegistry& theRegistry = GSignalRegistry::Get();
    // One lock across look-up and registration, so one id never gets two signals.
    PUNIXMutexLocker theLocker(theRegistry.mLock);
    GSignal* theSignal = Find(inMessageID);
    if (theSignal == nullptr) {
        theSignal = new GSignal(inMessageID);
        Register(theSignal);
    }
    return theSignal;
}

void GSignal<GEmptyMessage>::Send(GSignal* inSignal, const GEmptyMessage& inMessage)
{
    PUNIXMutexLocker theLocker(inSignal->mLock);
    if (!inSignal->DeliverTo(inSignal->mReceivers, inMessage))
        return;
    if (!inSignal->mDelayedReceivers.IsEmpty())
        GDelayedMessageBase::Post(new GDelayedMessage<GEmptyMessage>(inMessage, inSignal));
    inSignal->MarkSent();
}

void GSignal<GEmptyMessage>::Dispatch(const GEmptyMessage& inMessage)
{
    PUNIXMutexLocker theLocker(mLock);
    DeliverTo(mDelayedReceivers, inMessage);
}

bool GSignal<GEmptyMessage>::DeliverTo(GTable<Receiver*>& inReceivers, const GEmptyMessage& inMessage)
{
    // The registered iterator keeps the walk right while receivers come and go.
    GTableIterator<Receiver*> theWalk(inReceivers);
    while (theWalk.Next())
        theWalk.GetCurrent()->Receive(GetMessageID(), inMessage);
    return theWalk.GetState() != GTableIterator<Receiver*>::kFinished;
}

void GSignal<GEmptyMessage>::AddReceiver(GSignal* inSignal, Receiver* inReceiver)
{
    PUNIXMutexLocker theLocker(inSignal->mLock);
    inSignal->mReceivers.Append(inReceiver);
}

void GSignal<GEmptyMessage>::RemoveReceiver(GSignal* inSignal, Receiver* inReceiver)
{
    PUNIXMutexLocker theLocker(inSignal->mLock);
    inSignal->mReceivers.Remove(inReceiver);
}
