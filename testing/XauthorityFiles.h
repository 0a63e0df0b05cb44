#pragma once

// Xauthority files for tests of X11 clients: the entries a user's file gathers, written as the X
// tools write them.

#include <string>
#include <vector>

namespace travok::testing {

struct XauthorityRecord {
    unsigned family;  // 256 local (address: the host's name), 0 IPv4, 6 IPv6, 65535 any
    std::string address;
    std::string number;  // the display number in decimal; empty for any
    std::string name;    // "MIT-MAGIC-COOKIE-1", ...
    std::string data;
};

// Each record's family, then each field as a big-endian length and its bytes.
std::string XauthorityBytes(const std::vector<XauthorityRecord>& inRecords);
void WriteXauthority(const std::string& inPath, const std::vector<XauthorityRecord>& inRecords);

// A MIT-MAGIC-COOKIE-1 for the local connections of this machine (by its host name) to the display.
XauthorityRecord LocalCookie(const std::string& inNumber, const std::string& inCookie);
// A MIT-MAGIC-COOKIE-1 for every display of every host.
XauthorityRecord WildCookie(const std::string& inCookie);
// The cookies of inCount other hosts for the display number, as a file gathers them over years of
// remote sessions: some 66 bytes each.
std::vector<XauthorityRecord> OtherHostsCookies(int inCount, const std::string& inNumber);

// This machine's host name, as the X library names its local connections.
std::string ThisHostName();

}  // namespace travok::testing
