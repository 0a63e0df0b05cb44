/*
 * Finds the system's proxy on Linux by building a ProxyDictionary from GNOME's settings, read
 * through a gsettings child process, or from the http_proxy and https_proxy variables when the
 * desktop's mode is neither "manual" nor "auto". Both sources fill only the HTTP and HTTPS keys or
 * the automatic configuration's two keys, with values as text and each enable flag as "1".
 * ReadProxyDictionary then reads any dictionary by the same rules, turning the texts into a host,
 * a port or an address.
 */
#include "crashreporter/PMacXssNetworkSettings.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <charconv>
#include <cstdlib>
#include <optional>

namespace {

using namespace ProxyKeys;
using SettingTexts = std::map<std::string, std::string>;

// gsettings answers at once; a desktop service that hangs must not hold the caller for long.
constexpr int kGSettingsWaitMs = 5000;

const std::string* FindValue(const ProxyDictionary& inDictionary, const char* inKey)
{
    const auto entry = inDictionary.values.find(inKey);
    return entry == inDictionary.values.end() ? nullptr : &entry->second;
}

// Only a text that from_chars reads whole counts: "8080" gives 8080, while "8080x", " 80", "" or
// an overflowing number give false.
bool ReadWholeNumber(const std::string* inText, long long& outValue)
{
    if (inText == nullptr || inText->empty())
        return false;
    const char* end = inText->data() + inText->size();
    const auto [next, error] = std::from_chars(inText->data(), end, outValue);
    return error == std::errc() && next == end;
}

bool IsEnabled(const ProxyDictionary& inDictionary, const char* inKey)
{
    long long value = 0;
    return ReadWholeNumber(FindValue(inDictionary, inKey), value) && value != 0;
}

// A port outside 0..65535 or no whole number reads as 0, as a missing one does: "70000" and "-1"
// both give 0.
unsigned int PortOf(const ProxyDictionary& inDictionary, const char* inKey)
{
    long long value = 0;
    if (!ReadWholeNumber(FindValue(inDictionary, inKey), value) || value < 0 || value > 65535)
        return 0;
    return static_cast<unsigned int>(value);
}

// The proxy of one protocol when it is enabled and named.
bool ReadProtocolProxy(const ProxyDictionary& inDictionary, const char* inEnableKey, const char* inProxyKey,
                       const char* inPortKey, std::string& outHost, unsigned int& outPort)
{
    // A host key that exists is taken even when its text is empty; a missing port key just leaves
    // the port at 0.
    const std::string* host = FindValue(inDictionary, inProxyKey);
    if (!IsEnabled(inDictionary, inEnableKey) || host == nullptr)
        return false;
    outHost = *host;
    outPort = PortOf(inDictionary, inPortKey);
    return true;
}

// A value as gsettings prints it: a quoted text ('...' or "..." with backslash escapes) or a number.
std::string SettingText(const std::string& inValue)
{
    // An unquoted value such as 8080 is kept as printed. A quoted one ends at the first unescaped
    // matching quote, so 'a\'b' gives a'b.
    if (inValue.empty() || (inValue.front() != '\'' && inValue.front() != '"'))
        return inValue;
    std::string text;
    for (size_t i = 1; i < inValue.size() && inValue[i] != inValue.front(); ++i) {
        if (inValue[i] == '\\' && i + 1 < inValue.size())
            ++i;
        text += inValue[i];
    }
    return text;
}

// GNOME's proxy settings as "<schema> <key>" -> text; empty when they cannot be read (no gsettings,
// no such schema).
SettingTexts ReadGnomeProxySettings()
{
    QProcess gsettings;
    gsettings.start(QStringLiteral("gsettings"),
                    {QStringLiteral("list-recursively"), QStringLiteral("org.gnome.system.proxy")});
    // A gsettings that does not end within the wait is killed and reaped; the empty result then
    // sends the caller to the environment's variables.
    if (!gsettings.waitForFinished(kGSettingsWaitMs)) {
        gsettings.kill();
        gsettings.waitForFinished();
        return {};
    }
    if (gsettings.exitStatus() != QProcess::NormalExit || gsettings.exitCode() != 0)
        return {};
    SettingTexts settings;
    for (const QByteArray& line : gsettings.readAllStandardOutput().split('\n')) {
        // Each line is "<schema> <key> <value>", and the map's key keeps schema and key with their
        // space, so "org.gnome.system.proxy.http port 8080" gives "org.gnome.system.proxy.http
        // port" -> "8080". Lines with fewer than two spaces are skipped.
        const int schemaEnd = line.indexOf(' ');
        const int keyEnd = schemaEnd < 0 ? -1 : line.indexOf(' ', schemaEnd + 1);
        if (keyEnd > 0)
            settings[line.left(keyEnd).toStdString()] =
                SettingText(line.mid(keyEnd + 1).trimmed().toStdString());
    }
    return settings;
}

std::string Setting(const SettingTexts& inSettings, const char* inName)
{
    const auto entry = inSettings.find(inName);
    return entry == inSettings.end() ? std::string() : entry->second;
}

void AddProxy(ProxyDictionary& ioDictionary, const char* inEnableKey, const char* inProxyKey,
              const char* inPortKey, const std::string& inHost, const std::string& inPort)
{
    // An empty host adds nothing, so a manual mode without a host names no proxy; without a port
    // text no port key is set and PortOf reads 0.
    if (inHost.empty())
        return;
    ioDictionary.values[inEnableKey] = "1";
    ioDictionary.values[inProxyKey] = inHost;
    if (!inPort.empty())
        ioDictionary.values[inPortKey] = inPort;
}

// The desktop's settings; none when it has none to give (no GNOME settings, or mode "none", which
// is also what a system without a desktop reports).
std::optional<ProxyDictionary> DesktopProxyDictionary()
{
    const SettingTexts settings = ReadGnomeProxySettings();
    const std::string mode = Setting(settings, "org.gnome.system.proxy mode");
    ProxyDictionary dictionary;
    if (mode == "manual") {
        AddProxy(dictionary, kHTTPEnable, kHTTPProxy, kHTTPPort,
                 Setting(settings, "org.gnome.system.proxy.http host"),
                 Setting(settings, "org.gnome.system.proxy.http port"));
        AddProxy(dictionary, kHTTPSEnable, kHTTPSProxy, kHTTPSPort,
                 Setting(settings, "org.gnome.system.proxy.https host"),
                 Setting(settings, "org.gnome.system.proxy.https port"));
    } else if (mode == "auto") {
        // The address is stored even when empty, and ReadProxyDictionary stops at it without
        // looking for a host.
        dictionary.values[kProxyAutoConfigEnable] = "1";
        dictionary.values[kProxyAutoConfigURLString] =
            Setting(settings, "org.gnome.system.proxy autoconfig-url");
    } else {
        return std::nullopt;
    }
    return dictionary;
}

// The variable in lower case as programs usually set it, else in upper case.
std::string ProxyVariable(const char* inLowerName, const char* inUpperName)
{
    const char* value = std::getenv(inLowerName);
    // An empty lower-case variable counts as unset, so HTTP_PROXY then applies.
    if (value == nullptr || *value == '\0')
        value = std::getenv(inUpperName);
    return value == nullptr ? std::string() : std::string(value);
}

// Host and port of "[scheme://][user[:password]@]host[:port][/path]"; an IPv6 host is in brackets.
void SplitProxyAddress(const std::string& inAddress, std::string& outHost, std::string& outPort)
{
    std::string rest = inAddress;
    const size_t scheme = rest.find("://");
    if (scheme != std::string::npos)
        rest.erase(0, scheme + 3);
    rest = rest.substr(0, rest.find('/'));
    const size_t at = rest.rfind('@');
    if (at != std::string::npos)
        rest.erase(0, at + 1);
    size_t hostEnd = rest.find(':');
    if (!rest.empty() && rest.front() == '[') {
        hostEnd = rest.find(']');
        outHost = rest.substr(1, hostEnd == std::string::npos ? std::string::npos : hostEnd - 1);
        hostEnd = hostEnd == std::string::npos ? rest.size() : hostEnd + 1;
    } else {
        outHost = rest.substr(0, hostEnd);
    }
    outPort = hostEnd < rest.size() && rest[hostEnd] == ':' ? rest.substr(hostEnd + 1) : std::string();
}

ProxyDictionary EnvironmentProxyDictionary()
{
    ProxyDictionary dictionary;
    std::string host;
    std::string port;
    // Both outputs are assigned on every call, so nothing of the HTTP value carries into the HTTPS
    // one.
    SplitProxyAddress(ProxyVariable("http_proxy", "HTTP_PROXY"), host, port);
    AddProxy(dictionary, kHTTPEnable, kHTTPProxy, kHTTPPort, host, port);
    SplitProxyAddress(ProxyVariable("https_proxy", "HTTPS_PROXY"), host, port);
    AddProxy(dictionary, kHTTPSEnable, kHTTPSProxy, kHTTPSPort, host, port);
    return dictionary;
}

}  // namespace

void PMacXssNetworkSettings::GetSystemProxy(std::string& ioAutoConfigUrl, std::string& outHost,
                                            unsigned int& outPort)
{
    outHost.clear();
    outPort = 0;
    // Linux has no system-wide store: the desktop's settings stand first, as they do for the
    // desktop's own programs, and the variables that shells and command-line programs use after them.
    const std::optional<ProxyDictionary> desktop = DesktopProxyDictionary();
    // A desktop in mode "manual" or "auto" keeps the variables unread even when its manual mode
    // names no host.
    ReadProxyDictionary(desktop ? *desktop : EnvironmentProxyDictionary(), ioAutoConfigUrl, outHost, outPort);
}

void ReadProxyDictionary(const ProxyDictionary& inDictionary, std::string& ioAutoConfigUrl,
                         std::string& outHost, unsigned int& outPort)
{
    outHost.clear();
    outPort = 0;
    // HTTP is tried before HTTPS, and either wins over an automatic configuration in the same set.
    if (ReadProtocolProxy(inDictionary, kHTTPEnable, kHTTPProxy, kHTTPPort, outHost, outPort)
        || ReadProtocolProxy(inDictionary, kHTTPSEnable, kHTTPSProxy, kHTTPSPort, outHost, outPort))
        return;
    const std::string* autoConfig = FindValue(inDictionary, kProxyAutoConfigURLString);
    if (IsEnabled(inDictionary, kProxyAutoConfigEnable)) {
        if (autoConfig != nullptr)
            ioAutoConfigUrl = *autoConfig;
        return;
    }
    // Each recursive call clears host and port first; the next scoped set is read only while
    // neither an address nor a host was found, so an address the caller passed in stops the loop
    // before any is read.
    for (const ProxyDictionary& scoped : inDictionary.scoped) {
        if (!ioAutoConfigUrl.empty() || !outHost.empty())
            return;
        ReadProxyDictionary(scoped, ioAutoConfigUrl, outHost, outPort);
    }
}
