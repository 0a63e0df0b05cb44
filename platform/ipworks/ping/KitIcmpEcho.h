#pragma once

#include <boost/asio/ip/address.hpp>

#include <string>

namespace IPWorksKit {

// Sends one ICMP (or ICMPv6) echo request of inPayloadSize bytes to inAddress and waits up to
// inTimeoutMilliseconds for its reply. It uses an unprivileged ICMP datagram socket where the
// system allows one (net.ipv4.ping_group_range), a raw socket otherwise. Returns 0 when the
// reply came back, or a socket code with outError.
int SendEchoRequest(const boost::asio::ip::address& inAddress, int inPayloadSize, int inTimeoutMilliseconds,
                    std::string& outError);

}  // namespace IPWorksKit
