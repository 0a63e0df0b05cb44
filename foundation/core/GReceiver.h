#pragma once

#include "foundation/core/GSignalBase.h"
#include "foundation/core/GTable.h"
#include "foundation/core/PUNIXMutexImp.h"

// Base of every receiver of the library's messages. A receiver stays subscribed
// from Subscribe until Unsubscribe or its destruction.
template <>
class GReceiver<GEmptyMessage> {
public:
    GReceiver() = default;
    GReceiver(const GReceiver&) = delete;
    GReceiver& operator=(const GReceiver&) = delete;
    virtual ~GReceiver();

    virtual void Receive(int32 inMessageID, const GEmptyMessage& inMessage) = 0;
    // Subscribing twice to one id means two deliveries per message.
    virtual void Subscribe(int32 inMessageID);
    // Removes one subscription to the id, if there is one.
    virtual void Unsubscribe(int32 inMessageID);

protected:
    // Whether the receiver holds a subscription to the id.
    bool IsSubscribed(int32 inMessageID);

private:
    PUNIXMutexImp mLock;
    GTable<int32> mSubscriptions;
};
