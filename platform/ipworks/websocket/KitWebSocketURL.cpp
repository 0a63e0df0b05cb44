#include "platform/ipworks/websocket/KitWebSocketURL.h"

#include "platform/ipworks/KitHostNames.h"

#include <algorithm>
#include <cctype>

namespace IPWorksKit {

namespace {

std::string Lower(std::string inText)
{
    std::transform(inText.begin(), inText.end(), inText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return inText;
}

bool ParsePort(const std::string& inText, unsigned short& outPort)
{
    // The five-digit cap and the digits-only check keep std::stoi from throwing or overflowing.
    // The range check then rejects values such as "0" and "65536".
    if (inText.empty() || inText.size() > 5
        || !std::all_of(inText.begin(), inText.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return false;
    const int port = std::stoi(inText);
    if (port < 1 || port > 65535)
        return false;
    outPort = static_cast<unsigned short>(port);
    return true;
}

std::string BracketedHost(const std::string& inHost)
{
    // A colon can only appear in an IPv6 literal, so "::1" becomes "[::1]".
    return inHost.find(':') != std::string::npos ? "[" + inHost + "]" : inHost;
}

}  // namespace

std::string WebSocketURL::HostHeader() const
{
    const unsigned short defaultPort = secure ? 443 : 80;
    // The port is left out when it is the scheme's default: wss on 443 gives "example.com", while
    // ws on 8080 gives "example.com:8080".
    return port == defaultPort ? BracketedHost(host) : Authority();
}

std::string WebSocketURL::Authority() const
{
    return BracketedHost(host) + ":" + std::to_string(port);
}

bool ParseWebSocketURL(const std::string& inURL, WebSocketURL& outURL, std::string& outError)
{
    // Resetting first means a failed parse leaves no fields from an earlier address behind.
    outURL = WebSocketURL();
    const std::string::size_type schemeEnd = inURL.find("://");
    const std::string scheme =
        schemeEnd == std::string::npos ? std::string() : Lower(inURL.substr(0, schemeEnd));
    if (scheme != "ws" && scheme != "wss") {
        outError = "WebSocket: \"" + inURL + "\" is not a ws:// or wss:// address";
        return false;
    }
    outURL.secure = scheme == "wss";
    const std::string rest = inURL.substr(schemeEnd + 3);
    const std::string::size_type authorityEnd = rest.find_first_of("/?#");
    const std::string authority = rest.substr(0, authorityEnd);
    std::string target = authorityEnd == std::string::npos ? std::string() : rest.substr(authorityEnd);
    target = target.substr(0, target.find('#'));
    if (target.empty() || target[0] != '/')
        target = "/" + target;
    outURL.target = target;

    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        const std::string::size_type close = authority.find(']');
        if (close == std::string::npos) {
            outError = "WebSocket: unclosed \"[\" in \"" + inURL + "\"";
            return false;
        }
        outURL.host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        // After the closing bracket, the only thing allowed is a ":" followed by a port.
        if (!after.empty() && after[0] != ':') {
            outError = "WebSocket: unexpected text after the host in \"" + inURL + "\"";
            return false;
        }
        portText = after.empty() ? std::string() : after.substr(1);
    } else {
        const std::string::size_type colon = authority.rfind(':');
        outURL.host = authority.substr(0, colon);
        portText = colon == std::string::npos ? std::string() : authority.substr(colon + 1);
    }
    // An "@" is refused, so an address that carries user information does not parse.
    if (authority.find('@') != std::string::npos || !IsHostNameOrAddress(outURL.host)) {
        outError = "WebSocket: \"" + inURL + "\" does not name a host";
        return false;
    }
    if (portText.empty())
        outURL.port = outURL.secure ? 443 : 80;
    else if (!ParsePort(portText, outURL.port)) {
        outError = "WebSocket: invalid port in \"" + inURL + "\"";
        return false;
    }
    return true;
}

}  // namespace IPWorksKit
