#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace IPWorksKit::OAuth {

struct ProxySettings {
    std::string server;
    int port = 0;
    std::string user;
    std::string password;
};

// One form POST to the token endpoint over libcurl (certificates verified, no redirects followed).
struct TokenRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> form;
    std::vector<std::string> headerLines;  // sent as they are
    ProxySettings proxy;
    long timeoutSeconds = 60;
};

struct TokenReply {
    long status = 0;
    std::string body;
};

// Percent-encoding of a form or query value (unreserved characters stay).
std::string FormEncode(const std::string& inValue);
std::string FormBody(const std::vector<std::pair<std::string, std::string>>& inForm);

// Throws Failure when no reply comes; an error status is a reply.
TokenReply PostTokenRequest(const TokenRequest& inRequest, const std::atomic<bool>& inInterrupted);

}  // namespace IPWorksKit::OAuth
