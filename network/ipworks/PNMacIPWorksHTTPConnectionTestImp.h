#pragma once

#include "network/PNMacHTTPConnectionTestImp.h"
#include "network/ipworks/GNIPWorksComponent.h"
#include "platform/ipworks/IPWorksNumbers.h"

// The connection probe over the kit's HTTP component. Server certificates are left to the kit's
// own verdict: an untrusted one ends the request, but the connection was made.
template <class HTTP>
class PNMacIPWorksHTTPConnectionTestImp : public GNIPWorksComponent<HTTP>, public PNMacHTTPConnectionTestImp {
public:
    PNMacIPWorksHTTPConnectionTestImp() = default;

    int32 Test(const GBuffer& inURL) override
    {
        return this->KitDo(IPWorks::HTTPNumbers::Method::kGet, {inURL});
    }
    bool WasConnected() override { return mConnected; }

protected:
    // Connected: status code (0 for a connection made), description.
    int FireConnected(IPWorks::EventRecord& ioEvent) override
    {
        mConnected = ioEvent.Int(0) == 0;
        return 0;
    }
};
