#include "httpserver/server/PeerSocketOwner.h"

#include "base/TcpTableRow.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

using boost::asio::ip::address;
using boost::asio::ip::tcp;
using Finding = PeerSocketOwner::Finding;

PeerSocketOwner Owner(uid_t user)
{
    return {Finding::kFound, user, std::string()};
}

PeerSocketOwner NoOwner(Finding finding, const std::string& failure)
{
    return {finding, 0, failure};
}

// The kernel keeps a closed socket that waits out its last packets in a small form of its own, shown
// with timer 3 (TIME-WAIT), which has no owner: nobody at that end may be told anything.
constexpr int kTimeWaitFormTimer = 3;

PeerSocketOwner ClosedPeer()
{
    return NoOwner(Finding::kNotFound, "the socket at the other end is closed");
}

PeerSocketOwner NoPeer()
{
    return NoOwner(Finding::kNotFound, "no socket of this machine is the other end");
}

bool IsIPv4(const address& value)
{
    return value.is_v4() || value.to_v6().is_v4_mapped();
}

// The kernel keeps IPv4 connections of IPv6 sockets (IPv4-mapped addresses) under their IPv4
// addresses too, so such connections are looked up as IPv4.
bool IsIPv4Connection(const tcp::endpoint& local, const tcp::endpoint& remote)
{
    return IsIPv4(local.address()) && IsIPv4(remote.address());
}

boost::asio::ip::address_v4::bytes_type IPv4Bytes(const address& value)
{
    return value.is_v4()
               ? value.to_v4().to_bytes()
               : boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, value.to_v6()).to_bytes();
}

boost::asio::ip::address_v6::bytes_type IPv6Bytes(const address& value)
{
    return value.is_v6()
               ? value.to_v6().to_bytes()
               : boost::asio::ip::make_address_v6(boost::asio::ip::v4_mapped, value.to_v4()).to_bytes();
}

// Socket diagnostics ---------------------------------------------------------------------------

void SetDiagnosticsAddress(__be32 (&field)[4], const address& value, bool ipv4)
{
    if (ipv4) {
        const auto bytes = IPv4Bytes(value);
        std::memcpy(field, bytes.data(), bytes.size());
    } else {
        const auto bytes = IPv6Bytes(value);
        std::memcpy(field, bytes.data(), bytes.size());
    }
}

struct DiagnosticsRequest {
    nlmsghdr header;
    inet_diag_req_v2 body;
};

// One exact lookup: the socket whose own end is the peer's (source) and whose remote end is ours.
DiagnosticsRequest ExactLookup(const tcp::endpoint& local, const tcp::endpoint& remote)
{
    const bool ipv4 = IsIPv4Connection(local, remote);
    DiagnosticsRequest request = {};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.body.sdiag_family = ipv4 ? AF_INET : AF_INET6;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0u;
    request.body.id.idiag_sport = htons(remote.port());
    request.body.id.idiag_dport = htons(local.port());
    SetDiagnosticsAddress(request.body.id.idiag_src, remote.address(), ipv4);
    SetDiagnosticsAddress(request.body.id.idiag_dst, local.address(), ipv4);
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return request;
}

// Out of descriptors or memory: the next request may find them.
bool IsPassingLookupFailure(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM || error == EAGAIN
           || error == EINTR;
}

PeerSocketOwner Unavailable(const std::string& what, int error)
{
    return NoOwner(IsPassingLookupFailure(error) ? Finding::kTryAgain : Finding::kUnavailable,
                   what + ": " + std::strerror(error));
}

PeerSocketOwner DiagnosticsUnavailable(const char* step, int error)
{
    return Unavailable(std::string("the kernel's socket diagnostics ") + step, error);
}

// Whether the kernel's diagnostics have answered with a TCP socket in this process: then their "no such
// socket" is an answer, and not what a kernel without TCP diagnostics says too.
std::atomic<bool> gDiagnosticsKnowTcp{false};

PeerSocketOwner OwnerOfDiagnosticsReply(const inet_diag_msg& reply)
{
    gDiagnosticsKnowTcp = true;
    // An exact lookup falls back to a listener on the same port.
    if (reply.idiag_state == TCP_LISTEN)
        return NoPeer();
    // A socket that its process closed shows no inode, but keeps its owner until its TIME-WAIT form.
    if (reply.idiag_timer == kTimeWaitFormTimer)
        return ClosedPeer();
    return Owner(static_cast<uid_t>(reply.idiag_uid));
}

PeerSocketOwner ReadDiagnosticsReply(int socket)
{
    alignas(nlmsghdr) char buffer[8192];
    // The kernel answers while it takes the request: the reply is queued already.
    const ssize_t received = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (received < 0)
        return DiagnosticsUnavailable("gave no answer", errno);
    int left = static_cast<int>(received);
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, left);
         message = NLMSG_NEXT(message, left)) {
        if (message->nlmsg_type == NLMSG_ERROR) {
            const int error = -static_cast<const nlmsgerr*>(NLMSG_DATA(message))->error;
            // Also what a kernel without TCP diagnostics says.
            if (error == ENOENT)
                return NoOwner(Finding::kNotFound, "the kernel's socket diagnostics know no such socket");
            return DiagnosticsUnavailable("refused the question", error);
        }
        if (message->nlmsg_type == SOCK_DIAG_BY_FAMILY
            && message->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return OwnerOfDiagnosticsReply(*static_cast<const inet_diag_msg*>(NLMSG_DATA(message)));
    }
    return DiagnosticsUnavailable("gave no answer", EBADMSG);
}

// /proc/net/tcp and tcp6 -------------------------------------------------------------------------

// Addresses as the tables print them: each 32-bit word of the address as it lies in memory, in
// hexadecimal, then the port.
template <std::size_t Size>
std::string TableAddress(const std::array<unsigned char, Size>& bytes, unsigned short port)
{
    std::string text;
    char word[9];
    for (std::size_t offset = 0; offset < Size; offset += 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + offset, 4);
        std::snprintf(word, sizeof word, "%08X", value);
        text += word;
    }
    char portText[6];
    std::snprintf(portText, sizeof portText, "%04X", port);
    return text + ":" + portText;
}

struct TableSearch {
    std::string table;
    std::string peerEnd;  // the peer socket's own end
    std::string ourEnd;   // its remote end
};

std::vector<TableSearch> TableSearches(const tcp::endpoint& local, const tcp::endpoint& remote)
{
    std::vector<TableSearch> searches;
    // The thread's own network namespace: /proc/net follows the process's first thread.
    if (IsIPv4Connection(local, remote))
        searches.push_back({"/proc/thread-self/net/tcp",
                            TableAddress(IPv4Bytes(remote.address()), remote.port()),
                            TableAddress(IPv4Bytes(local.address()), local.port())});
    searches.push_back({"/proc/thread-self/net/tcp6",
                        TableAddress(IPv6Bytes(remote.address()), remote.port()),
                        TableAddress(IPv6Bytes(local.address()), local.port())});
    return searches;
}

bool FindInTable(std::istream& table, const TableSearch& search, PeerSocketOwner& outOwner)
{
    std::string line;
    travok::TcpTableRow row;
    while (std::getline(table, line)) {
        if (!travok::ReadTcpTableRow(line, row) || row.localEnd != search.peerEnd
            || row.remoteEnd != search.ourEnd || row.state == travok::kTcpTableListening)
            continue;
        outOwner = row.timerKind == kTimeWaitFormTimer ? ClosedPeer() : Owner(row.user);
        return true;
    }
    return false;
}

// The owner of a listener on the port in one table; false when the table has none.
bool FindListenerInTable(std::istream& table, unsigned short port, PeerSocketOwner& outOwner)
{
    std::string line;
    travok::TcpTableRow row;
    while (std::getline(table, line)) {
        if (travok::ReadTcpTableRow(line, row) && row.state == travok::kTcpTableListening
            && row.LocalPort() == port) {
            outOwner = Owner(row.user);
            return true;
        }
    }
    return false;
}

}  // namespace

PeerSocketOwner FindPeerSocketOwnerBySocketDiagnostics(const tcp::endpoint& local,
                                                       const tcp::endpoint& remote)
{
    const int socket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (socket < 0)
        return DiagnosticsUnavailable("cannot be opened", errno);
    const DiagnosticsRequest request = ExactLookup(local, remote);
    sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    PeerSocketOwner owner;
    if (sendto(socket, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel)
        < 0)
        owner = DiagnosticsUnavailable("cannot be asked", errno);
    else
        owner = ReadDiagnosticsReply(socket);
    close(socket);
    return owner;
}

PeerSocketOwner FindPeerSocketOwnerInProcTables(const tcp::endpoint& local, const tcp::endpoint& remote)
{
    bool anyRead = false;
    int openError = 0;
    for (const TableSearch& search : TableSearches(local, remote)) {
        errno = 0;
        std::ifstream table(search.table);
        if (!table) {
            openError = errno;
            continue;
        }
        anyRead = true;
        PeerSocketOwner owner;
        if (FindInTable(table, search, owner))
            return owner;
    }
    return anyRead ? NoPeer() : Unavailable("/proc/net/tcp cannot be read", openError != 0 ? openError : EIO);
}

PeerSocketOwner FindPeerSocketOwner(const tcp::endpoint& local, const tcp::endpoint& remote)
{
    const PeerSocketOwner asked = FindPeerSocketOwnerBySocketDiagnostics(local, remote);
    // The tables hold every socket of the machine: read for each connection, another user's flood of
    // them would cost in proportion to the machine. Only where the diagnostics cannot answer.
    if (asked.finding == Finding::kFound || (asked.finding == Finding::kNotFound && gDiagnosticsKnowTcp))
        return asked;
    // The diagnostics say "no such socket" also when the kernel has none for TCP.
    const PeerSocketOwner read = FindPeerSocketOwnerInProcTables(local, remote);
    if (read.finding == Finding::kFound || read.finding == Finding::kNotFound)
        return read;
    // Neither way answered: a passing failure of either is no answer about the user.
    return asked.finding == Finding::kUnavailable && read.finding == Finding::kTryAgain ? read : asked;
}

PeerSocketOwner FindListeningSocketOwner(unsigned short port)
{
    for (const char* path : {"/proc/thread-self/net/tcp", "/proc/thread-self/net/tcp6"}) {
        std::ifstream table(path);
        PeerSocketOwner owner;
        if (table && FindListenerInTable(table, port, owner))
            return owner;
    }
    return NoOwner(Finding::kNotFound, "nothing listens on port " + std::to_string(port));
}
