#pragma once

// One line of the kernel's TCP socket tables (/proc/net/tcp and tcp6): "sl local_address rem_address
// st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode". Header-only, so that the server's
// lookup of a peer's user and the tests that watch sockets read the tables the same way.

#include <sys/types.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace travok {

// The state of a listening socket.
inline constexpr int kTcpTableListening = 0x0A;

struct TcpTableRow {
    // "<address>:<port>", both in hexadecimal; the address as its 32-bit words lie in memory.
    std::string localEnd, remoteEnd;
    int state = 0;
    int timerKind = 0;  // the "tr" of "tr:tm->when"
    uid_t user = 0;
    unsigned long inode = 0;  // 0 for a socket no process holds (not yet accepted, or closed)

    unsigned short LocalPort() const { return PortOf(localEnd); }
    unsigned short RemotePort() const { return PortOf(remoteEnd); }

    static unsigned short PortOf(const std::string& end)
    {
        const auto colon = end.rfind(':');
        return colon == std::string::npos
                   ? 0
                   : static_cast<unsigned short>(std::strtoul(end.c_str() + colon + 1, nullptr, 16));
    }
};

// False for the table's heading and for a line that does not read.
inline bool ReadTcpTableRow(const std::string& line, TcpTableRow& outRow)
{
    std::istringstream fields(line);
    std::string slot, state, queues, timer, retransmits, timeout;
    unsigned long user = 0;
    fields >> slot >> outRow.localEnd >> outRow.remoteEnd >> state >> queues >> timer >> retransmits >> user
        >> timeout >> outRow.inode;
    if (!fields)
        return false;
    outRow.state = static_cast<int>(std::strtol(state.c_str(), nullptr, 16));
    outRow.timerKind = static_cast<int>(std::strtol(timer.c_str(), nullptr, 16));
    outRow.user = static_cast<uid_t>(user);
    return true;
}

}  // namespace travok
