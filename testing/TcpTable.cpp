#include "testing/TcpTable.h"

#include <fstream>

namespace travok::testing {

std::vector<TcpTableRow> ReadTcpTable(const std::string& table)
{
    std::vector<TcpTableRow> rows;
    std::ifstream file(table);
    std::string line;
    TcpTableRow row;
    while (std::getline(file, line))
        if (ReadTcpTableRow(line, row))
            rows.push_back(row);
    return rows;
}

bool IsListeningOn(unsigned short port)
{
    for (const TcpTableRow& row : ReadTcpTable())
        if (row.state == kTcpTableListening && row.LocalPort() == port)
            return true;
    return false;
}

}  // namespace travok::testing
