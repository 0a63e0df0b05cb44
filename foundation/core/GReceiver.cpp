#include "foundation/core/GReceiver.h"

#include "foundation/core/GSignal.h"

// The receiver's lock is released before a signal's lock is taken, so a receiver
// that (un)subscribes from inside a delivery cannot deadlock against another thread.

GReceiver<GEmptyMessage>::~GReceiver()
{
    GTable<int32> theSubscriptions;
    {
        PUNIXMutexLocker theLocker(mLock);
        theSubscriptions = mSubscriptions;
        mSubscriptions.RemoveAll();
    }
    for (int32 theMessageID : theSubscriptions)
        GSignal<GEmptyMessage>::RemoveReceiver(GSignal<GEmptyMessage>::GetOrCreate(theMessageID), this);
}

void GReceiver<GEmptyMessage>::Subscribe(int32 inMessageID)
{
    {
        PUNIXMutexLocker theLocker(mLock);
        mSubscriptions.Append(inMessageID);
    }
    GSignal<GEmptyMessage>::AddReceiver(GSignal<GEmptyMessage>::GetOrCreate(inMessageID), this);
}

void GReceiver<GEmptyMessage>::Unsubscribe(int32 inMessageID)
{
    {
        PUNIXMutexLocker theLocker(mLock);
        mSubscriptions.Remove(inMessageID);
    }
    GSignal<GEmptyMessage>::RemoveReceiver(GSignal<GEmptyMessage>::GetOrCreate(inMessageID), this);
}

bool GReceiver<GEmptyMessage>::IsSubscribed(int32 inMessageID)
{
    PUNIXMutexLocker theLocker(mLock);
    for (int32 theMessageID : mSubscriptions)
        if (theMessageID == inMessageID)
            return true;
    return false;
}
