#pragma once

#include "foundation/core/GSignalBase.h"
#include "foundation/core/GTable.h"

// Delivers a message id to every subscribed receiver, synchronously on the
// sender's thread, under the signal's lock. Receivers may subscribe and
// unsubscribe (themselves or others) while they are being called.
template <>
class GSignal<GEmptyMessage> : public GSignalBase {
public:
    using Receiver = GReceiver<GEmptyMessage>;

    explicit GSignal(int32 inMessageID);
    ~GSignal() override;

    // The signal registered for the id, created and registered when there is none.
    // Never null; the signal lives until the library's last end.
    static GSignal* GetOrCreate(int32 inMessageID);

    static void Send(GSignal* inSignal, const GEmptyMessage& inMessage);
    static void AddReceiver(GSignal* inSignal, Receiver* inReceiver);
    // Removes one occurrence: the one a running delivery is visiting, else the first.
    static void RemoveReceiver(GSignal* inSignal, Receiver* inReceiver);

    // Delivery to the delayed receivers, from the delayed-message queue.
    virtual void Dispatch(const GEmptyMessage& inMessage);

private:
    // Returns false when the table went away during the walk.
    bool DeliverTo(GTable<Receiver*>& inReceivers, const GEmptyMessage& inMessage);

    GTable<Receiver*> mReceivers;
    GTable<Receiver*> mDelayedReceivers;
};
