#pragma once

#include "network/GNetworkMessage.h"

#include <memory>
#include <string>

// A network message's parts as texts, for comparisons in tests.
inline std::string Payload(const GNetworkMessage& inMessage)
{
    int32 length = 0;
    const std::unique_ptr<char[]> data = inMessage.GetData(length);
    return std::string(data.get(), static_cast<std::size_t>(length));
}

inline std::string Sender(const GNetworkMessage& inMessage)
{
    int32 length = 0;
    const std::unique_ptr<char[]> text = inMessage.GetText(length);
    return std::string(text.get(), static_cast<std::size_t>(length));
}

// "id/kind/payload/sender"
inline std::string Describe(const GNetworkMessage& inMessage)
{
    return std::to_string(inMessage.GetID()) + "/" + std::to_string(inMessage.GetKind()) + "/"
           + Payload(inMessage) + "/" + Sender(inMessage);
}
