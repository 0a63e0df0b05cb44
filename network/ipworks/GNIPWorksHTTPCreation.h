#pragma once

#include "network/ipworks/GNIPWorksDepHTTPImp.h"
#include "network/ipworks/GNIPWorksHTTPMimeImp.h"
#include "network/ipworks/GNIPWorksHTTPNoMimeImp.h"
#include "network/ipworks/GNIPWorksTransferDefaults.h"
#include "network/ipworks/GNIPWorksWebUploadImp.h"
#include "platform/ipworks/IPWorksNumbers.h"

#include <memory>

class GNHTTPImp;

// Builds an HTTP client's implementation over kit component classes HTTP and WebUpload: the HTTP
// component, with inMime also the upload component, then the implementation on them; the upload
// component gets its transfer settings last.
template <class HTTP, class WebUpload>
GNHTTPImp* GNIPWorksCreateHTTP(bool inMime, bool inAcceptAnyCertificate)
{
    auto http = std::make_unique<GNIPWorksDepHTTPImp<HTTP>>(inAcceptAnyCertificate);
    if (!inMime)
        return new GNIPWorksHTTPNoMimeImp<HTTP>(std::move(http));
    auto upload = std::make_unique<GNIPWorksWebUploadImp<WebUpload>>(inAcceptAnyCertificate);
    auto client = std::make_unique<GNIPWorksHTTPMimeImp<HTTP, WebUpload>>(std::move(http), std::move(upload));
    GNIPWorksApplyTransferDefaults(client->GetUpload(), IPWorks::WebUploadNumbers::Property::kProperty56);
    return client.release();
}
