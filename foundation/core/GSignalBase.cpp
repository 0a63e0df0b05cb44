#include "foundation/core/GSignalBase.h"

#include "foundation/core/GSignal.h"
#include "foundation/core/GSignalRegistry.h"

GSignalRegistry& GSignalRegistry::Get()
{
    static GSignalRegistry* sRegistry = new GSignalRegistry();
    return *sRegistry;
}

GSignalListener::~GSignalListener() = default;

GSignalBase::GSignalBase(int32 inMessageID) : mMessageID(inMessageID), mSent(false) {}

GSignalBase::~GSignalBase()
{
    // A deleted signal must not stay among the active ones that dispatching walks.
    if (!mListeners.IsEmpty())
        UnregisterActive();
}

GSignal<GEmptyMessage>* GSignalBase::Find(int32 inMessageID)
{
    GSignalRegistry& theRegistry = GSignalRegistry::Get();
    PUNIXMutexLocker theLocker(theRegistry.mLock);
    GSignal<GEmptyMessage>** theSignal = theRegistry.mSignals.Lookup(inMessageID);
    return theSignal != nullptr ? *theSignal : nullptr;
}

void GSignalBase::Register(GSignal<GEmptyMessage>* inSignal)
{
    GSignalRegistry& theRegistry = GSignalRegistry::Get();
    PUNIXMutexLocker theLocker(theRegistry.mLock);
    theRegistry.mSignals.Insert(inSignal->GetMessageID(), inSignal);
}

void GSignalBase::MarkSent()
{
    PUNIXMutexLocker theLocker(mLock);
    if (!mListeners.IsEmpty())
        mSent = true;
}

void GSignalBase::AddListener(GSignalListener* inListener)
{
    PUNIXMutexLocker theLocker(mLock);
    if (mListeners.IsEmpty())
        RegisterActive();
    mListeners.Append(inListener);
}

void GSignalBase::RemoveListener(GSignalListener* inListener)
{
    PUNIXMutexLocker theLocker(mLock);
    mListeners.Remove(inListener);
    if (mListeners.IsEmpty())
        UnregisterActive();
}

void GSignalBase::RegisterActive()
{
    GSignalRegistry& theRegistry = GSignalRegistry::Get();
    PUNIXMutexLocker theLocker(theRegistry.mLock);
    theRegistry.mActiveSignals.Append(this);
}

void GSignalBase::UnregisterActive()
{
    GSignalRegistry& theRegistry = GSignalRegistry::Get();
    PUNIXMutexLocker theLocker(theRegistry.mLock);
    theRegistry.mActiveSignals.Remove(this);
}

void GSignalBase::TakeSentListeners(GTable<GSignalListener*>& ioListeners)
{
    PUNIXMutexLocker theLocker(mLock);
    if (!mSent)
        return;
    for (GSignalListener* theListener : mListeners) {
        bool theKnown = false;
        for (GSignalListener* theHeld : ioListeners)
            theKnown = theKnown || theHeld == theListener;
        if (!theKnown)
            ioListeners.Append(theListener);
    }
    mSent = false;
}
