#pragma once

#include "foundation/core/GException.h"
#include "network/GNPingImp.h"
#include "network/ipworks/GNIPWorksComponent.h"
#include "platform/ipworks/IPWorksNumbers.h"

// Ping over the kit's Ping component (T: IPWorks::Ping, or a test binding). Every call makes a
// component of its own, so calls share nothing. The kit takes the first number as its time-out in
// seconds and the second as the size of the echo request's payload.
template <class T>
class GNIPWorksPingImp : public GNPingImp {
public:
    bool PingHost(const GBuffer& inHost, int inFirst, int inSecond) override
    {
        namespace Ping = IPWorks::PingNumbers;
        try {
            GNIPWorksComponent<T> ping;
            if (ping.KitSetText(Ping::Property::kRemoteHost, inHost) != 0)
                return false;
            ping.KitSetInt(Ping::Property::kPacketSize, inSecond);
            ping.KitSetInt(Ping::Property::kTimeout, inFirst);
            return ping.KitDo(Ping::Method::kPingHost, {inHost}) == 0;
        } catch (const GException&) {
            return false;  // the kit could not make the component
        }
    }
};
