#include "helper/crashsettings/X11Handshake.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// libXau's address families.
constexpr unsigned kFamilyInternet = 0;
constexpr unsigned kFamilyInternet6 = 6;
constexpr unsigned kFamilyLocal = 256;
constexpr unsigned kFamilyWild = 65535;
constexpr char kCookieName[] = "MIT-MAGIC-COOKIE-1";
constexpr unsigned short kX11TcpPort = 6000;
constexpr size_t kLongestXauthority = 1 << 20;

// DISPLAY taken apart.
struct DisplayName {
    std::string protocol;
    std::string host;
    std::string number;
    bool valid = false;
};

DisplayName ParseDisplay(const std::string& inDisplay)
{
    DisplayName name;
    std::string rest = inDisplay;
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        name.protocol = rest.substr(0, slash);
        rest.erase(0, slash + 1);
    }
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos)
        return name;
    name.host = rest.substr(0, colon);
    if (name.host.size() >= 2 && name.host.front() == '[' && name.host.back() == ']')
        name.host = name.host.substr(1, name.host.size() - 2);
    name.number = rest.substr(colon + 1);
    name.number.erase(std::min(name.number.find('.'), name.number.size()));
    name.valid = !name.number.empty() && name.number.find_first_not_of("0123456789") == std::string::npos
                 && name.number.size() < 6;
    return name;
}

std::string HostName()
{
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

// Where a connection goes, and how the Xauthority file names it.
struct Endpoint {
    sockaddr_storage address = {};
    socklen_t length = 0;
    unsigned family = kFamilyLocal;
    std::string authAddress;
};

Endpoint LocalEndpoint(const std::string& inPath, bool inAbstract)
{
    Endpoint endpoint;
    auto* address = reinterpret_cast<sockaddr_un*>(&endpoint.address);
    address->sun_family = AF_UNIX;
    const size_t offset = inAbstract ? 1 : 0;
    std::memcpy(address->sun_path + offset, inPath.data(), inPath.size());
    endpoint.length =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + inPath.size() + (inAbstract ? 0 : 1));
    endpoint.authAddress = HostName();
    return endpoint;
}

// libxcb names connections to this machine's loopback by the host's name, as local ones.
void NameForAuthorization(Endpoint& ioEndpoint)
{
    if (ioEndpoint.address.ss_family == AF_INET) {
        const auto* address = reinterpret_cast<const sockaddr_in*>(&ioEndpoint.address);
        const uint32_t host = ntohl(address->sin_addr.s_addr);
        if ((host >> 24) == 127) {
            ioEndpoint.authAddress = HostName();
            return;
        }
        ioEndpoint.family = kFamilyInternet;
        ioEndpoint.authAddress.assign(reinterpret_cast<const char*>(&address->sin_addr), 4);
        return;
    }
    const auto* address = reinterpret_cast<const sockaddr_in6*>(&ioEndpoint.address);
    if (IN6_IS_ADDR_LOOPBACK(&address->sin6_addr)) {
        ioEndpoint.authAddress = HostName();
        return;
    }
    if (IN6_IS_ADDR_V4MAPPED(&address->sin6_addr)) {
        ioEndpoint.family = kFamilyInternet;
        ioEndpoint.authAddress.assign(reinterpret_cast<const char*>(&address->sin6_addr) + 12, 4);
        return;
    }
    ioEndpoint.family = kFamilyInternet6;
    ioEndpoint.authAddress.assign(reinterpret_cast<const char*>(&address->sin6_addr), 16);
}

std::vector<Endpoint> TcpEndpoints(const std::string& inHost, unsigned inPort)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(inPort);
    std::vector<Endpoint> endpoints;
    if (getaddrinfo(inHost.empty() ? "localhost" : inHost.c_str(), port.c_str(), &hints, &found) != 0)
        return endpoints;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6)
            continue;
        Endpoint endpoint;
        std::memcpy(&endpoint.address, entry->ai_addr, entry->ai_addrlen);
        endpoint.length = entry->ai_addrlen;
        NameForAuthorization(endpoint);
        endpoints.push_back(endpoint);
    }
    freeaddrinfo(found);
    return endpoints;
}

std::vector<Endpoint> EndpointsOf(const DisplayName& inName)
{
    const unsigned port = kX11TcpPort + unsigned(std::stoul(inName.number));
    const bool local = inName.protocol == "unix" || inName.host.empty() || inName.host == "unix";
    if (!local)
        return TcpEndpoints(inName.host, port);
    const std::string path = "/tmp/.X11-unix/X" + inName.number;
    std::vector<Endpoint> endpoints = {LocalEndpoint(path, true), LocalEndpoint(path, false)};
    if (inName.protocol.empty() && inName.host.empty())
        for (const Endpoint& endpoint : TcpEndpoints(std::string(), port))
            endpoints.push_back(endpoint);
    return endpoints;
}

// The connection to the first endpoint that takes it; -1 when none does.
int ConnectToFirst(const std::vector<Endpoint>& inEndpoints, DisplayWait& ioWait, Endpoint& outTaken)
{
    for (const Endpoint& endpoint : inEndpoints) {
        const int socket =
            ::socket(endpoint.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (socket < 0)
            continue;
        if (ioWait.Connect(socket, &endpoint.address, endpoint.length)) {
            outTaken = endpoint;
            return socket;
        }
        ::close(socket);
    }
    return -1;
}

void AppendCard16(std::string& ioBytes, unsigned inValue)
{
    ioBytes += char(inValue & 0xFF);
    ioBytes += char((inValue >> 8) & 0xFF);
}

void AppendPadded(std::string& ioBytes, const std::string& inText)
{
    ioBytes += inText;
    ioBytes.append((4 - inText.size() % 4) % 4, '\0');
}

// The connection setup request, little-endian, protocol 11.0.
std::string SetupRequest(const std::string& inCookie)
{
    const std::string name = inCookie.empty() ? std::string() : std::string(kCookieName);
    std::string request = {'l', '\0'};
    AppendCard16(request, 11);
    AppendCard16(request, 0);
    AppendCard16(request, unsigned(name.size()));
    AppendCard16(request, unsigned(inCookie.size()));
    AppendCard16(request, 0);
    AppendPadded(request, name);
    AppendPadded(request, inCookie);
    return request;
}

std::string XauthorityFile()
{
    if (const char* file = std::getenv("XAUTHORITY"); file && *file)
        return file;
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.Xauthority" : std::string();
}

// A regular file's first MiB, far more than any user's cookies: a variable that names something else
// (a pipe, a device) must not hold the start.
std::string ReadXauthority(const std::string& inPath)
{
    const int file = ::open(inPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat status = {};
    std::string bytes;
    if (file >= 0 && ::fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
        bytes.resize(kLongestXauthority);
        size_t filled = 0;
        while (filled < bytes.size()) {
            const ssize_t part = ::read(file, bytes.data() + filled, bytes.size() - filled);
            if (part <= 0)
                break;
            filled += size_t(part);
        }
        bytes.resize(filled);
    }
    if (file >= 0)
        ::close(file);
    return bytes;
}

// The server's answer to the setup: Answered, or Declined with its reason.
X11Handshake ReadSetupAnswer(int inSocket, DisplayWait& ioWait)
{
    unsigned char head[8];
    if (!ioWait.Receive(inSocket, head, sizeof head))
        return {X11Answer::Silent, QString(), -1};
    std::string rest(size_t(4) * (head[6] | unsigned(head[7]) << 8), '\0');
    if (!ioWait.Receive(inSocket, rest.data(), rest.size()))
        return {X11Answer::Silent, QString(), -1};
    if (head[0] == 1)
        return {X11Answer::Answered, QString(), -1};
    // Failed (0) gives its reason's length in the second byte; Authenticate (2) fills the data with it.
    const size_t reasonLength = head[0] == 0 ? std::min<size_t>(head[1], rest.size()) : rest.size();
    return {X11Answer::Declined,
            QString::fromLatin1(rest.data(), int(reasonLength)).trimmed().remove(QChar('\0')), -1};
}

// GetInputFocus, which every server answers with a 32-byte reply.
bool MakeARoundTrip(int inSocket, DisplayWait& ioWait)
{
    const unsigned char getInputFocus[] = {43, 0, 1, 0};
    unsigned char reply[32];
    return ioWait.Send(inSocket, getInputFocus, sizeof getInputFocus)
           && ioWait.Receive(inSocket, reply, sizeof reply);
}

}  // namespace

std::string FindX11Cookie(const std::string& inXauthorityFile, unsigned inFamily,
                          const std::string& inAddress, const std::string& inDisplayNumber)
{
    const std::string bytes = ReadXauthority(inXauthorityFile);
    size_t at = 0;
    auto card16 = [&](unsigned& outValue) {
        if (at + 2 > bytes.size())
            return false;
        outValue = unsigned(uint8_t(bytes[at])) << 8 | uint8_t(bytes[at + 1]);
        at += 2;
        return true;
    };
    auto counted = [&](std::string& outText) {
        unsigned length = 0;
        if (!card16(length) || at + length > bytes.size())
            return false;
        outText = bytes.substr(at, length);
        at += length;
        return true;
    };
    for (;;) {
        unsigned family = 0;
        std::string address, number, name, data;
        if (!card16(family) || !counted(address) || !counted(number) || !counted(name) || !counted(data))
            return std::string();
        const bool addressMatches = family == kFamilyWild || (family == inFamily && address == inAddress);
        const bool numberMatches = number.empty() || number == inDisplayNumber;
        if (addressMatches && numberMatches && name == kCookieName)
            return data;
    }
}

X11Handshake ShakeHandsWithX11(const std::string& inDisplay, DisplayWait& ioWait)
{
    const DisplayName name = ParseDisplay(inDisplay);
    if (!name.valid)
        return {};
    Endpoint taken;
    const int socket = ConnectToFirst(EndpointsOf(name), ioWait, taken);
    if (socket < 0)
        return {};
    const std::string cookie = FindX11Cookie(XauthorityFile(), taken.family, taken.authAddress, name.number);
    const std::string request = SetupRequest(cookie);
    X11Handshake result = ioWait.Send(socket, request.data(), request.size())
                              ? ReadSetupAnswer(socket, ioWait)
                              : X11Handshake{X11Answer::Silent, QString(), -1};
    if (result.answer == X11Answer::Answered && !MakeARoundTrip(socket, ioWait))
        result.answer = X11Answer::Silent;
    if (result.answer == X11Answer::Answered)
        result.socket = socket;
    else
        ::close(socket);
    return result;
}
