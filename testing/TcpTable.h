#pragma once

#include "base/TcpTableRow.h"

#include <string>
#include <vector>

namespace travok::testing {

// The IPv4 TCP sockets of the network namespace the table belongs to (default: the caller's).
std::vector<TcpTableRow> ReadTcpTable(const std::string& table = "/proc/self/net/tcp");

// Whether a socket of this namespace listens on the IPv4 port. Unlike a probing connection, asking
// leaves nothing for the server to accept and judge.
bool IsListeningOn(unsigned short port);

}  // namespace travok::testing
