#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "network/GNRingMessage.h"
#include "network/GNUDPServerImp.h"
#include "network/GNetworkMessage.h"
#include "network/ipworks/GNIPWorksComponent.h"
#include "platform/ipworks/IPWorksNumbers.h"

#include <string>
#include <string_view>

namespace GNUDPPortProperty = IPWorks::UDPPortNumbers::Property;

// A UDP server over the kit's UDPPort component (T: IPWorks::UDPPort, or a test binding). It
// answers each ring message that its listener accepts with the listener's reply, sent back to the
// sender. A reply is never longer than the request it answers, so that a forged sender address
// cannot turn the server into an amplifier; a longer reply is not sent and leaves an error detail.
template <class T>
class GNIPWorksUDPServerImp : public GNUDPServerImp, public GNIPWorksComponent<T> {
public:
    explicit GNIPWorksUDPServerImp(GNUDPServerListener* inListener) : mListener(inListener) {}

    bool Start(int inPort) override
    {
        this->KitSetInt(GNUDPPortProperty::kLocalPort, inPort);
        return this->KitGetInt(GNUDPPortProperty::kActive) != 0
               || this->KitSetInt(GNUDPPortProperty::kActive, 1) == 0;
    }

    void Stop() override
    {
        if (this->KitGetInt(GNUDPPortProperty::kActive) != 0)
            this->KitSetInt(GNUDPPortProperty::kActive, 0);
    }

    void ProcessEvents() override { this->KitDo(IPWorks::UDPPortNumbers::Method::kProcessEvents); }

protected:
    int FireDataIn(IPWorks::EventRecord& ioEvent) override
    {
        const std::string_view datagram = ioEvent.Bytes(0);
        const std::string sender = ioEvent.Text(1);
        const int32 senderPort = ioEvent.Int(2);
        GNetworkMessage request(-1, 0);
        if (!GNParseRingMessage(datagram.data(), static_cast<int32>(datagram.size()), sender.c_str(),
                                request))
            return 0;
        GNetworkMessage reply(-1, 0);
        if (mListener == nullptr || !mListener->OnRequest(request, reply))
            return 0;
        const GBuffer answer = GNFormatRingMessage(reply);
        if (answer.GetLength() > static_cast<int32>(datagram.size())) {
            this->AddErrorDetail(GString("A reply of ") + GString(answer.GetLength()) + GString(" bytes to ")
                                 + GString(sender.c_str())
                                 + GString(" was not sent: it is longer than the request of ")
                                 + GString(static_cast<int>(datagram.size())) + GString(" bytes"));
            return 0;
        }
        this->KitSetText(GNUDPPortProperty::kRemoteHost, GBuffer(sender.c_str()));
        this->KitSetInt(GNUDPPortProperty::kRemotePort, senderPort);
        return this->KitSetBytes(GNUDPPortProperty::kDataToSend, answer);
    }

private:
    GNUDPServerListener* mListener;
};
