#include "helper/crashsettings/X11Handshake.h"

#include "foundation/core/PMacFileSystemSupport.h"
#include "helper/crashsettings/XauthorityFile.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned short kX11TcpPort = 6000;
// A display number of more digits (leading zeros aside) is no display anybody runs.
constexpr size_t kLongestDisplayNumber = 9;

// DISPLAY taken apart.
struct DisplayName {
    std::string protocol;
    std::string host;
    std::string number;  // in decimal without leading zeros, as the X library names it
    bool valid = false;
};

// A number as strtoul reads it, leading blanks and a plus sign let through; the rest after it.
bool ReadNumber(const std::string& inText, size_t& ioAt, std::string& outDigits)
{
    while (ioAt < inText.size() && std::isspace(static_cast<unsigned char>(inText[ioAt])))
        ++ioAt;
    if (ioAt < inText.size() && inText[ioAt] == '+')
        ++ioAt;
    const size_t start = ioAt;
    while (ioAt < inText.size() && std::isdigit(static_cast<unsigned char>(inText[ioAt])))
        ++ioAt;
    outDigits = inText.substr(start, ioAt - start);
    return !outDigits.empty();
}

// "number[.screen]": the X library reads ":05625" as display 5625, with its socket X5625.
bool ReadDisplayNumber(const std::string& inText, std::string& outNumber)
{
    size_t at = 0;
    if (!ReadNumber(inText, at, outNumber))
        return false;
    outNumber.erase(0, std::min(outNumber.find_first_not_of('0'), outNumber.size() - 1));
    if (outNumber.size() > kLongestDisplayNumber)
        return false;
    if (at == inText.size())
        return true;
    if (inText[at] != '.')
        return false;
    ++at;
    if (at < inText.size() && inText[at] == '-')
        ++at;
    std::string screen;
    return ReadNumber(inText, at, screen) && at == inText.size();
}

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
    name.valid = ReadDisplayNumber(rest.substr(colon + 1), name.number);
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
    unsigned family = kXauFamilyLocal;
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

void NameByIPv4(Endpoint& ioEndpoint, const in_addr& inAddress)
{
    // The X library names only 127.0.0.1 as this machine: 127.0.1.1, which Debian gives the
    // machine's own name, and the rest of 127/8 are Internet addresses to it.
    if (ntohl(inAddress.s_addr) == INADDR_LOOPBACK) {
        ioEndpoint.authAddress = HostName();
        return;
    }
    ioEndpoint.family = kXauFamilyInternet;
    ioEndpoint.authAddress.assign(reinterpret_cast<const char*>(&inAddress), sizeof inAddress);
}

// The X library names connections to this machine's loopback by the host's name, as local ones.
void NameForAuthorization(Endpoint& ioEndpoint)
{
    if (ioEndpoint.address.ss_family == AF_INET) {
        NameByIPv4(ioEndpoint, reinterpret_cast<const sockaddr_in*>(&ioEndpoint.address)->sin_addr);
        return;
    }
    const in6_addr& address = reinterpret_cast<const sockaddr_in6*>(&ioEndpoint.address)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&address)) {
        in_addr mapped = {};
        std::memcpy(&mapped, address.s6_addr + 12, sizeof mapped);
        NameByIPv4(ioEndpoint, mapped);
    } else if (IN6_IS_ADDR_LOOPBACK(&address)) {
        ioEndpoint.authAddress = HostName();
    } else {
        ioEndpoint.family = kXauFamilyInternet6;
        ioEndpoint.authAddress.assign(reinterpret_cast<const char*>(address.s6_addr), sizeof address.s6_addr);
    }
}

// The display's local socket: the abstract one first, then the file.
std::vector<Endpoint> LocalEndpoints(const std::string& inNumber)
{
    const std::string path = "/tmp/.X11-unix/X" + inNumber;
    return {LocalEndpoint(path, true), LocalEndpoint(path, false)};
}

std::vector<Endpoint> TcpEndpoints(const std::string& inHost, unsigned inPort)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(inPort);
    std::vector<Endpoint> endpoints;
    if (getaddrinfo(inHost.c_str(), port.c_str(), &hints, &found) != 0)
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

// Where the X library connects: "unix" as the protocol, or as the host without one, takes the local
// socket alone; no host and no protocol the local socket, then TCP on localhost; a host TCP to it.
// Another protocol than these, or one for TCP without a host, reaches nothing.
std::vector<Endpoint> EndpointsOf(const DisplayName& inName)
{
    const unsigned port = kX11TcpPort + unsigned(std::stoul(inName.number));
    const bool tcp = inName.protocol == "tcp" || inName.protocol == "inet" || inName.protocol == "inet6";
    if (inName.protocol == "unix" || (inName.protocol.empty() && inName.host == "unix"))
        return LocalEndpoints(inName.number);
    if (!inName.protocol.empty() && !tcp)
        return {};
    if (!inName.host.empty())
        return TcpEndpoints(inName.host, port);
    if (tcp)
        return {};
    std::vector<Endpoint> endpoints = LocalEndpoints(inName.number);
    for (const Endpoint& endpoint : TcpEndpoints("localhost", port))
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

// The connection setup request, little-endian, protocol 11.0, with the proof to present (none
// when its name is empty).
std::string SetupRequest(const XauthorityEntry& inProof)
{
    std::string request = {'l', '\0'};
    AppendCard16(request, 11);
    AppendCard16(request, 0);
    AppendCard16(request, unsigned(inProof.name.size()));
    AppendCard16(request, unsigned(inProof.data.size()));
    AppendCard16(request, 0);
    AppendPadded(request, inProof.name);
    AppendPadded(request, inProof.data);
    return request;
}

// The server's reason as a text of one line: its padding and the line end servers add go, and
// control characters and bytes that are no UTF-8 are escaped (\xNN), so that a server cannot put
// escape sequences or lines of its own on the user's terminal or into the log.
QString ShownReason(std::string inReason)
{
    const size_t end = inReason.find_last_not_of(std::string(" \t\r\n\0", 5));
    inReason.erase(end == std::string::npos ? 0 : end + 1);
    inReason.erase(0, std::min(inReason.find_first_not_of(" \t"), inReason.size()));
    return QString::fromStdString(PMacFileSupport::EscapedText(inReason));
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
    return {X11Answer::Declined, ShownReason(rest.substr(0, reasonLength)), -1};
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

X11Handshake ShakeHandsWithX11(const std::string& inDisplay, DisplayWait& ioWait)
{
    const DisplayName name = ParseDisplay(inDisplay);
    if (!name.valid)
        return {};
    Endpoint taken;
    const int socket = ConnectToFirst(EndpointsOf(name), ioWait, taken);
    if (socket < 0)
        return {};
    XauthorityEntry proof =
        FindXauthorityEntry(XauthorityPath(), taken.family, taken.authAddress, name.number);
    // This proof is made of the moment and the connection, encrypted with its key; none is presented in
    // its place, and a server that wants one has not decided about the X library's connection yet.
    const bool provesLikeTheXLibrary = proof.name != kXdmAuthorization;
    if (!provesLikeTheXLibrary)
        proof = {};
    const std::string request = SetupRequest(proof);
    X11Handshake result = ioWait.Send(socket, request.data(), request.size())
                              ? ReadSetupAnswer(socket, ioWait)
                              : X11Handshake{X11Answer::Silent, QString(), -1};
    if (result.answer == X11Answer::Declined && !provesLikeTheXLibrary)
        result.answer = X11Answer::Undecided;
    if (result.answer == X11Answer::Answered && !MakeARoundTrip(socket, ioWait))
        result.answer = X11Answer::Silent;
    if (result.answer == X11Answer::Answered)
        result.socket = socket;
    else
        ::close(socket);
    return result;
}
