#pragma once

#include <boost/asio/ip/address.hpp>

#include <string>
#include <vector>

namespace IPWorksKit {

// True for names in the special-use domain "invalid" (RFC 6761): they never resolve, so the kit
// answers at once and sends no query for them.
bool IsInvalidDomainName(const std::string& inName);

// True for an IP address literal or a name made of labels of letters, digits, "-" and "_".
bool IsHostNameOrAddress(const std::string& inHost);

// The addresses of a host name or address literal through the system's resolver, limited to
// inFamily (AF_INET, AF_INET6 or AF_UNSPEC for both). Returns 0, or a socket code with outError.
int ResolveHost(const std::string& inHost, int inFamily, std::vector<boost::asio::ip::address>& outAddresses,
                std::string& outError);

}  // namespace IPWorksKit
