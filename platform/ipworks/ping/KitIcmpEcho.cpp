/*
 * Sends a single ICMP or ICMPv6 echo request and waits for the matching reply. SendEchoRequest
 * opens a socket through OpenEchoSocket, connects it to the target, builds the packet with
 * EchoRequest (checksummed by Checksum for IPv4), then polls until a deadline and hands each
 * received packet to IsReplyTo. The raw flag of EchoSocket, fixed at opening, decides how
 * IsReplyTo parses and matches a packet. Failures become a socket code plus text through Fail, and
 * Descriptor closes the socket on every return after opening.
 */
#include "platform/ipworks/ping/KitIcmpEcho.h"

#include "platform/ipworks/KitSocketErrors.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace IPWorksKit {

namespace {

namespace ip = boost::asio::ip;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kEchoRequestV4 = 8;
constexpr std::uint8_t kEchoReplyV4 = 0;
constexpr std::uint8_t kEchoRequestV6 = 128;
constexpr std::uint8_t kEchoReplyV6 = 129;
// Echo header layout: type, code, 16-bit checksum, 16-bit identifier, 16-bit sequence, with
// multi-byte fields big-endian.
constexpr std::size_t kHeaderSize = 8;

class Descriptor {
public:
    explicit Descriptor(int inDescriptor) : mDescriptor(inDescriptor) {}
    ~Descriptor()
    {
        if (mDescriptor >= 0)
            close(mDescriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return mDescriptor; }

private:
    int mDescriptor;
};

struct EchoSocket {
    int descriptor = -1;
    bool raw = false;  // raw sockets see every ICMP packet, with the IPv4 header in front
};

// Builds outError as "Ping: <what>: <strerror text>" and returns the code SocketErrorCode gives
// for the same errno.
int Fail(int inErrno, const std::string& inWhat, std::string& outError)
{
    outError = "Ping: " + inWhat + ": " + std::strerror(inErrno);
    return SocketErrorCode(inErrno);
}

// The unprivileged datagram socket is tried first; only when the system refuses it is a raw socket
// opened. If both fail, the descriptor is negative and errno holds the raw attempt's error.
EchoSocket OpenEchoSocket(bool inV6)
{
    const int family = inV6 ? AF_INET6 : AF_INET;
    const int protocol = inV6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP);
    const int datagram = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
    if (datagram >= 0)
        return {datagram, false};
    return {socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol), true};
}

// The Internet checksum; the kernel fills in that of ICMPv6 itself.
std::uint16_t Checksum(const std::vector<std::uint8_t>& inBytes)
{
    // Sums big-endian 16-bit words, pads an odd last byte with a zero low byte, folds carries back
    // in and returns the complement. For 08 00 00 00 the sum is 0x0800 and the result 0xF7FF; a
    // sum of 0x1FFFE folds to 0xFFFE + 1 = 0xFFFF.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < inBytes.size(); i += 2)
        sum += static_cast<std::uint32_t>(inBytes[i] << 8 | inBytes[i + 1]);
    if (inBytes.size() % 2 != 0)
        sum += static_cast<std::uint32_t>(inBytes.back() << 8);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> EchoRequest(bool inV6, std::uint16_t inIdentifier, std::uint16_t inSequence,
                                      int inPayloadSize)
{
    // Value-initialized, so the code and checksum bytes are 0 when Checksum runs, as the checksum
    // requires. A payload of 32 gives a 40-byte packet.
    std::vector<std::uint8_t> packet(kHeaderSize + static_cast<std::size_t>(inPayloadSize));
    packet[0] = inV6 ? kEchoRequestV6 : kEchoRequestV4;
    packet[4] = static_cast<std::uint8_t>(inIdentifier >> 8);
    packet[5] = static_cast<std::uint8_t>(inIdentifier);
    packet[6] = static_cast<std::uint8_t>(inSequence >> 8);
    packet[7] = static_cast<std::uint8_t>(inSequence);
    for (std::size_t i = kHeaderSize; i < packet.size(); ++i)
        packet[i] = static_cast<std::uint8_t>('a' + (i - kHeaderSize) % 23);
    if (!inV6) {
        const std::uint16_t sum = Checksum(packet);
        packet[2] = static_cast<std::uint8_t>(sum >> 8);
        packet[3] = static_cast<std::uint8_t>(sum);
    }
    return packet;
}

// Whether a received packet is the reply to inRequest. A datagram socket's kernel owns the
// identifier (it rewrites it and routes the replies to the socket), so only raw sockets check it.
bool IsReplyTo(const std::uint8_t* inPacket, std::size_t inLength, const std::vector<std::uint8_t>& inRequest,
               bool inV6, const EchoSocket& inSocket)
{
    // A raw IPv4 socket delivers the IP header first (raw ICMPv6 sockets do not). Its length is
    // the low nibble of the first byte in 32-bit words, so 0x45 gives 20 bytes, the smallest IPv4
    // header.
    if (inSocket.raw && !inV6) {
        if (inLength < 20)
            return false;
        const std::size_t headerLength = static_cast<std::size_t>(inPacket[0] & 0x0f) * 4;
        if (headerLength > inLength)
            return false;
        inPacket += headerLength;
        inLength -= headerLength;
    }
    // Requiring the request's exact length keeps the memcmp calls below inside the packet; longer
    // or truncated packets never match.
    if (inLength != inRequest.size() || inPacket[0] != (inV6 ? kEchoReplyV6 : kEchoReplyV4))
        return false;
    if (inSocket.raw && std::memcmp(inPacket + 4, inRequest.data() + 4, 2) != 0)
        return false;
    // Sequence and payload, bytes 6 onward, must match; the checksum at bytes 2 and 3 is not
    // compared.
    return std::memcmp(inPacket + 6, inRequest.data() + 6, inRequest.size() - 6) == 0;
}

}  // namespace

int SendEchoRequest(const ip::address& inAddress, int inPayloadSize, int inTimeoutMilliseconds,
                    std::string& outError)
{
    const bool v6 = inAddress.is_v6();
    const EchoSocket echoSocket = OpenEchoSocket(v6);
    if (echoSocket.descriptor < 0)
        return Fail(errno, "the system allows neither ICMP datagram sockets nor raw sockets", outError);
    // Ownership is taken only after the check, so a negative descriptor is never closed, and every
    // return below closes the socket.
    const Descriptor holder(echoSocket.descriptor);

    sockaddr_storage target{};
    socklen_t targetLength = 0;
    if (v6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&target);
        address->sin6_family = AF_INET6;
        const auto bytes = inAddress.to_v6().to_bytes();
        std::memcpy(&address->sin6_addr, bytes.data(), bytes.size());
        address->sin6_scope_id = static_cast<std::uint32_t>(inAddress.to_v6().scope_id());
        targetLength = sizeof(sockaddr_in6);
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&target);
        address->sin_family = AF_INET;
        const auto bytes = inAddress.to_v4().to_bytes();
        std::memcpy(&address->sin_addr, bytes.data(), bytes.size());
        targetLength = sizeof(sockaddr_in);
    }
    // Connected, a raw socket only hears from the target.
    if (connect(echoSocket.descriptor, reinterpret_cast<const sockaddr*>(&target), targetLength) != 0)
        return Fail(errno, "connect to " + inAddress.to_string(), outError);

    // A fresh random identifier and sequence on each call keep replies to earlier pings from
    // matching this one.
    std::random_device random;
    const auto identifier = static_cast<std::uint16_t>(random());
    const auto sequence = static_cast<std::uint16_t>(random());
    const std::vector<std::uint8_t> request = EchoRequest(v6, identifier, sequence, inPayloadSize);
    if (send(echoSocket.descriptor, request.data(), request.size(), 0) < 0)
        return Fail(errno, "send to " + inAddress.to_string(), outError);

    // The extra room holds a raw socket's IPv4 header, which is at most 60 bytes.
    std::vector<std::uint8_t> received(request.size() + 128);
    // The remaining time is recomputed on every pass, so interruptions and unrelated packets do
    // not extend the wait: with 10000 ms and a stray packet at 3000 ms, the next poll waits about
    // 7000 ms.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(inTimeoutMilliseconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd wait{echoSocket.descriptor, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Fail(errno, "wait for the answer", outError);
        if (ready == 0)
            break;
        // MSG_DONTWAIT keeps recv from blocking if the packet poll announced is gone; EAGAIN then
        // loops back to poll.
        const ssize_t length = recv(echoSocket.descriptor, received.data(), received.size(), MSG_DONTWAIT);
        if (length < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (length < 0)
            return Fail(errno, "answer from " + inAddress.to_string(), outError);
        if (IsReplyTo(received.data(), static_cast<std::size_t>(length), request, v6, echoSocket))
            return 0;
    }
    outError = "Ping: no answer from " + inAddress.to_string() + " within "
               + std::to_string(inTimeoutMilliseconds) + " ms";
    return kTimedOut;
}

}  // namespace IPWorksKit
