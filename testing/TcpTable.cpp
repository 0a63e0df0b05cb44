#include "testing/TcpTable.h"

#include <fstream>
#include <sstream>

namespace travok::testing {

namespace {

// "<hex address>:<hex port>"
unsigned short PortOf(const std::string& address)
{
    const auto colon = address.rfind(':');
    return colon == std::string::npos
               ? 0
               : static_cast<unsigned short>(std::stoul(address.substr(colon + 1), nullptr, 16));
}

}  // namespace

std::vector<TcpSocketRow> ReadTcpTable(const std::string& table)
{
    std::vector<TcpSocketRow> rows;
    std::ifstream file(table);
    std::string line;
    std::getline(file, line);  // the column names
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, skipped;
        TcpSocketRow row;
        fields >> slot >> local >> remote >> state;
        for (int column = 0; column < 5; ++column)  // queues, timer, retransmits, uid, time-out
            fields >> skipped;
        fields >> row.inode;
        if (!fields)
            continue;
        row.localPort = PortOf(local);
        row.remotePort = PortOf(remote);
        row.state = std::stoi(state, nullptr, 16);
        rows.push_back(row);
    }
    return rows;
}

bool IsListeningOn(unsigned short port)
{
    for (const TcpSocketRow& row : ReadTcpTable())
        if (row.state == kTcpListening && row.localPort == port)
            return true;
    return false;
}

}  // namespace travok::testing
