#pragma once

#include "network/GNIPWorksComponent.h"
#include "network/ipworks/GNIPWorksDepHTTPImp.h"
#include "network/ipworks/GNIPWorksUnavailable.h"
#include "network/ipworks/GNIPWorksWebUploadImp.h"
#include "platform/ipworks/IPWorksNumbers.h"

#include <memory>

class GNHTTPImp;

// The settings an HTTP-speaking kit component gets before its first request, in this order;
// inProperty is the component's own number for the middle one (HTTP 55, WebUpload 56).
template <class T>
void GNIPWorksApplyTransferDefaults(GNIPWorksComponent<T>& ioComponent, int32 inProperty)
{
    ioComponent.KitConfig("InterruptImmediately=False");
    ioComponent.KitSetInt64(inProperty, 1);
    ioComponent.KitConfig("SelectWaitMillis=20");
}

// Builds an HTTP client's implementation over kit component classes HTTP and WebUpload: the HTTP
// component, with inMime also the upload component, each configured as the client relies on.
// The client itself is not in this build yet, so the creation ends with GNException 10111001
// after the components are built (and destroyed again).
template <class HTTP, class WebUpload>
GNHTTPImp* GNIPWorksCreateHTTP(bool inMime, bool inAcceptAnyCertificate)
{
    auto http = std::make_unique<GNIPWorksDepHTTPImp<HTTP>>(inAcceptAnyCertificate);
    std::unique_ptr<GNIPWorksWebUploadImp<WebUpload>> upload;
    if (inMime) {
        upload = std::make_unique<GNIPWorksWebUploadImp<WebUpload>>(inAcceptAnyCertificate);
        // The HTTP implementation over both components is built here, before the upload settings.
        GNIPWorksApplyTransferDefaults(*upload, IPWorks::WebUploadNumbers::Property::kProperty56);
    }
    GNIPWorksThrowUnavailable("the HTTP client");
}
