#pragma once

#include "foundation/core/GDelayedMessageBase.h"
#include "foundation/core/GSignal.h"

// A signal's message on its way through the delayed-message queue.
template <>
class GDelayedMessage<GEmptyMessage> : public GDelayedMessageBase {
public:
    GDelayedMessage(const GEmptyMessage& inMessage, GSignal<GEmptyMessage>* inSignal)
        : mMessage(inMessage), mSignal(inSignal)
    {}

    void Deliver() override { mSignal->Dispatch(mMessage); }

private:
    GEmptyMessage mMessage;
    GSignal<GEmptyMessage>* mSignal;
};
