#pragma once

#include "foundation/core/GBuffer.h"
#include "network/GNRingMessage.h"
#include "network/GNUDPClient.h"
#include "network/GNetworkMessage.h"
#include "network/ipworks/GNIPWorksComponent.h"
#include "platform/ipworks/IPWorksNumbers.h"

#include <mutex>
#include <string_view>

namespace GNUDPPortProperty = IPWorks::UDPPortNumbers::Property;

// A client's UDP port over the kit's UDPPort component (T: IPWorks::UDPPort, or a test binding).
// Ring messages that arrive go to the listener; an accepted reply ends the owner's exchange. The
// exchange's thread and the client's caller (IsActive, Stop) both reach the port: one at a time.
template <class T>
class GNIPWorksUDPClientImp : public GNUDPClientImp, public GNIPWorksComponent<T> {
public:
    GNIPWorksUDPClientImp(GNUDPClient* inOwner, int inLocalPort, const GBuffer& inRemoteHost,
                          int inRemotePort, GNUDPClientListener* inListener)
        : mOwner(inOwner), mListener(inListener)
    {
        this->KitSetInt(GNUDPPortProperty::kLocalPort, inLocalPort);
        this->KitSetText(GNUDPPortProperty::kRemoteHost, inRemoteHost);
        this->KitSetInt(GNUDPPortProperty::kRemotePort, inRemotePort);
        this->KitConfig(GBuffer("ShareLocalPort=true"));
    }

    bool Open() override
    {
        const std::lock_guard<std::recursive_mutex> lock(mKitMutex);
        return IsActive() || this->KitSetInt(GNUDPPortProperty::kActive, 1) == 0;
    }

    void Close() override
    {
        const std::lock_guard<std::recursive_mutex> lock(mKitMutex);
        if (IsActive())
            this->KitSetInt(GNUDPPortProperty::kActive, 0);
    }

    bool IsActive() override
    {
        const std::lock_guard<std::recursive_mutex> lock(mKitMutex);
        return this->KitGetInt(GNUDPPortProperty::kActive) != 0;
    }

    void Send(const void* inBytes, int32 inLength) override
    {
        const std::lock_guard<std::recursive_mutex> lock(mKitMutex);
        this->KitSetBytes(GNUDPPortProperty::kDataToSend, GBuffer(inBytes, inLength));
    }

    // The listener runs inside; it may ask the client whether it is active.
    void ProcessEvents() override
    {
        const std::lock_guard<std::recursive_mutex> lock(mKitMutex);
        this->KitDo(IPWorks::UDPPortNumbers::Method::kProcessEvents);
    }

protected:
    int FireDataIn(IPWorks::EventRecord& ioEvent) override
    {
        const std::string_view datagram = ioEvent.Bytes(0);
        GNetworkMessage reply(-1, 0);
        if (GNParseRingMessage(datagram.data(), static_cast<int32>(datagram.size()), ioEvent.Text(1), reply)
            && mListener != nullptr && mListener->OnReply(reply))
            mOwner->RequestStop();
        return 0;
    }

private:
    GNUDPClient* mOwner;
    GNUDPClientListener* mListener;
    std::recursive_mutex mKitMutex;
};
