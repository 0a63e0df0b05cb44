#pragma once

#include "network/GNIPWorksComponent.h"

// The kit's WebUpload component, which sends multipart form uploads for the HTTP client. So far
// it holds the component as the client's uploads will find it.
template <class WebUpload>
class GNIPWorksWebUploadImp : public GNIPWorksComponent<WebUpload> {
public:
    explicit GNIPWorksWebUploadImp(bool inAcceptAnyCertificate)
        : mAcceptAnyCertificate(inAcceptAnyCertificate)
    {
        // The certificate check is this class's alone.
        this->KitConfig("UsePlatformCertVerification=False");
        this->KitConfig("DontFoldHeaders=True");
    }

    bool AcceptsAnyCertificate() const { return mAcceptAnyCertificate; }

private:
    bool mAcceptAnyCertificate;
};
