/*
 * Wraps one UDP socket bound to a port the system picks on the IPv4 or IPv6 loopback address, so a
 * test can send datagrams to the library's UDP side and wait for its replies. The constructor
 * fixes the address family for the object's life. Loopback and Length build every address from
 * that choice, and Receive reads the sender's port back in the same family. Port() gives the bound
 * port that a peer needs in order to reach this socket.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

// A plain UDP socket on the loopback address, to talk to the library's UDP side from a test.
class TestDatagramSocket {
public:
    explicit TestDatagramSocket(bool inV6 = false)
        : mV6(inV6), mSocket(socket(inV6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0))
    {
        // Port 0 lets the system choose a free port, so parallel tests do not collide on a fixed
        // number.
        sockaddr_storage address = Loopback(0);
        if (mSocket < 0 || bind(mSocket, reinterpret_cast<sockaddr*>(&address), Length()) != 0)
            throw std::runtime_error("cannot bind a UDP socket on the loopback address");
        // Only getsockname can tell which port the system picked for the port-0 bind.
        socklen_t length = sizeof(address);
        getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(inV6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    }
    ~TestDatagramSocket() { close(mSocket); }
    // Copying is deleted so that only one object owns, and later closes, the descriptor.
    TestDatagramSocket(const TestDatagramSocket&) = delete;
    TestDatagramSocket& operator=(const TestDatagramSocket&) = delete;

    int Port() const { return mPort; }

    // Sends one datagram to inPort on the loopback address of this socket's own family.
    void SendTo(int inPort, const std::string& inDatagram)
    {
        sockaddr_storage address = Loopback(inPort);
        sendto(mSocket, inDatagram.data(), inDatagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
               Length());
    }

    // The next datagram within the time, with its sender's port; nothing when none came.
    std::optional<std::string> Receive(int inMilliseconds, int* outSenderPort = nullptr)
    {
        // A result of 0 (time ran out) or below 0 (poll failed) both give nothing; a negative
        // inMilliseconds waits without limit.
        pollfd wait{mSocket, POLLIN, 0};
        if (poll(&wait, 1, inMilliseconds) <= 0)
            return std::nullopt;
        // A UDP length field is 16 bits, so any datagram fits in this buffer whole.
        char buffer[65536];
        sockaddr_storage sender{};
        socklen_t length = sizeof(sender);
        const ssize_t count =
            recvfrom(mSocket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&sender), &length);
        if (count < 0)
            return std::nullopt;
        if (outSenderPort != nullptr)
            *outSenderPort = ntohs(mV6 ? reinterpret_cast<sockaddr_in6*>(&sender)->sin6_port
                                       : reinterpret_cast<sockaddr_in*>(&sender)->sin_port);
        return std::string(buffer, static_cast<std::size_t>(count));
    }

private:
    // The port is cast to 16 bits and put in network byte order; a value above 65535 wraps.
    sockaddr_storage Loopback(int inPort) const
    {
        sockaddr_storage address{};
        if (mV6) {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            v6->sin6_port = htons(static_cast<uint16_t>(inPort));
        } else {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            v4->sin_port = htons(static_cast<uint16_t>(inPort));
        }
        return address;
    }
    // bind and sendto need the size of the family's own structure, not the size of
    // sockaddr_storage.
    socklen_t Length() const { return mV6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in); }

    bool mV6;
    int mSocket;
    int mPort = 0;
};
