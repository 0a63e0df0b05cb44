#pragma once

#include "network/GNIPWorksComponent.h"

// The kit-facing half of the HTTP client: the kit's HTTP component with the client's own
// certificate decision. So far it holds the component as the client's requests will find it.
template <class HTTP>
class GNIPWorksDepHTTPImp : public GNIPWorksComponent<HTTP> {
public:
    explicit GNIPWorksDepHTTPImp(bool inAcceptAnyCertificate) : mAcceptAnyCertificate(inAcceptAnyCertificate)
    {
        // The certificate check is this class's alone.
        this->KitConfig("UsePlatformCertVerification=False");
    }

    bool AcceptsAnyCertificate() const { return mAcceptAnyCertificate; }

private:
    bool mAcceptAnyCertificate;
};
