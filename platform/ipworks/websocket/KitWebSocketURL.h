#pragma once

#include <string>

namespace IPWorksKit {

// A WebSocket address taken apart: "ws://host:port/path?query" or "wss://...". IPv6 hosts come in
// brackets; a missing port is 80 for ws and 443 for wss; a missing path is "/".
struct WebSocketURL {
    bool secure = false;
    std::string host;  // without brackets
    unsigned short port = 0;
    std::string target;  // path and query, as sent in the request line

    // The Host header's value: the host (IPv6 in brackets) and the port when it is not the default.
    std::string HostHeader() const;
    // "host:port" for a proxy's CONNECT request.
    std::string Authority() const;
};

// False, with outError, for addresses that are not ws or wss URLs of this form (user names and
// passwords in the address are refused too).
bool ParseWebSocketURL(const std::string& inURL, WebSocketURL& outURL, std::string& outError);

}  // namespace IPWorksKit
