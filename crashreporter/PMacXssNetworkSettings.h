#pragma once

#include <map>
#include <string>
#include <vector>

// The system's proxy settings, read on Linux from the desktop (GNOME's org.gnome.system.proxy
// through gsettings, whatever its back-end) or else from the http_proxy and https_proxy variables.

// One set of proxy settings as the proxy rules read it.
struct ProxyDictionary {
    // The keys of ProxyKeys, each value as text; an absent key is not set.
    std::map<std::string, std::string> values;
    // Settings of single network interfaces, in the order the system gives them.
    std::vector<ProxyDictionary> scoped;
};

namespace ProxyKeys {

inline constexpr char kHTTPEnable[] = "HTTPEnable";
inline constexpr char kHTTPProxy[] = "HTTPProxy";
inline constexpr char kHTTPPort[] = "HTTPPort";
inline constexpr char kHTTPSEnable[] = "HTTPSEnable";
inline constexpr char kHTTPSProxy[] = "HTTPSProxy";
inline constexpr char kHTTPSPort[] = "HTTPSPort";
inline constexpr char kProxyAutoConfigEnable[] = "ProxyAutoConfigEnable";
inline constexpr char kProxyAutoConfigURLString[] = "ProxyAutoConfigURLString";

}  // namespace ProxyKeys

class PMacXssNetworkSettings {
public:
    // The current proxy: the desktop's settings when they name one (GNOME's mode "manual" or
    // "auto"), else the environment's. host is cleared and port set to 0 first; autoConfigUrl
    // changes only for an automatic configuration.
    static void GetSystemProxy(std::string& ioAutoConfigUrl, std::string& outHost, unsigned int& outPort);
};

// Reads one set of settings: the HTTP proxy when it is enabled and named, else the HTTPS proxy,
// each with its port (0 unless 0..65535); else the automatic configuration's address; else the
// first interface's settings that name either.
void ReadProxyDictionary(const ProxyDictionary& inDictionary, std::string& ioAutoConfigUrl,
                         std::string& outHost, unsigned int& outPort);
