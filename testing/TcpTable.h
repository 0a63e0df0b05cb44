#pragma once

#include <string>
#include <vector>

namespace travok::testing {

inline constexpr int kTcpListening = 0x0A;

// One IPv4 TCP socket as the kernel lists it in /proc/<pid>/net/tcp.
struct TcpSocketRow {
    unsigned short localPort = 0;
    unsigned short remotePort = 0;
    int state = 0;
    unsigned long inode = 0;  // 0 for a socket no process holds (not yet accepted, or closed)
};

// The IPv4 TCP sockets of the network namespace the table belongs to (default: the caller's).
std::vector<TcpSocketRow> ReadTcpTable(const std::string& table = "/proc/self/net/tcp");

// Whether a socket of this namespace listens on the IPv4 port. Unlike a probing connection, asking
// leaves nothing for the server to accept and judge.
bool IsListeningOn(unsigned short port);

}  // namespace travok::testing
