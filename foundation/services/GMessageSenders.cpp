#include "foundation/services/GMessageSenders.h"

#include "foundation/core/GSignal.h"

namespace {

void SendEmptyMessage(int32 inMessageID)
{
    GSignal<GEmptyMessage>::Send(GSignal<GEmptyMessage>::GetOrCreate(inMessageID), GEmptyMessage());
}

}  // namespace

void SendIdleMessage()
{
    SendEmptyMessage(GMessageID::kIdle);
}

void SendIdleTimeMessage()
{
    SendEmptyMessage(GMessageID::kIdleTime);
}

void SendUnitsChangedMessage()
{
    SendEmptyMessage(GMessageID::kUnitsChanged);
}
