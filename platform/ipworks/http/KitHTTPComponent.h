#pragma once

#include "platform/ipworks/http/KitHTTPExchange.h"

#include <cstdint>
#include <string>

namespace IPWorksKit {

// The kit's HTTP component: GET, HEAD, DELETE, and POST and PUT of a body held in memory or read
// from a file, over HTTP/1.1 (IPWorksNumbers.h, HTTPNumbers, gives its numbers). The methods take
// the URL as their one value. Reset clears what describes a request and its answer; time-out,
// proxy, the redirect policy and the configuration stay.
class HTTPComponent : public HTTPExchangeComponent {
public:
    explicit HTTPComponent(const ComponentSetup& inSetup);
    ~HTTPComponent() override;

    static const ComponentTable<HTTPComponent>& Table();

private:
    int Request(const std::string& inMethod, MethodCall& ioCall);
    int Reset();

    std::string mAttachedFile;
    std::string mContentType;
    std::string mPostData;
    int64_t mProperty55 = 0;
};

}  // namespace IPWorksKit
