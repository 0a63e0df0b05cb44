/*
 * Checks host names and address literals, and resolves them to Boost.Asio addresses through
 * getaddrinfo. ResolveHost answers an empty name or a name in the domain "invalid" with
 * kHostNotFound before any query. It converts each IPv4 or IPv6 entry of the resolver's list and
 * turns resolver failures into the kit's socket codes through KitSocketErrors. IsHostNameOrAddress
 * only checks the syntax and sends no query.
 */
#include "platform/ipworks/KitHostNames.h"

#include "platform/ipworks/KitSocketErrors.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

namespace IPWorksKit {

namespace {

// Drops one trailing dot, so "example.com." and "example.com" are checked alike; "a.." keeps one
// dot and so ends in an empty label.
std::string WithoutFinalDot(const std::string& inName)
{
    return !inName.empty() && inName.back() == '.' ? inName.substr(0, inName.size() - 1) : inName;
}

bool IsLabelCharacter(char inCharacter)
{
    return std::isalnum(static_cast<unsigned char>(inCharacter)) || inCharacter == '-' || inCharacter == '_';
}

// Maps getaddrinfo's EAI_ codes to the kit's resolver codes; EAI_SYSTEM means the cause is in
// errno, so it goes through the errno table.
int ResolverErrorCode(int inError)
{
    switch (inError) {
    case EAI_NONAME:
        return kHostNotFound;
    case EAI_AGAIN:
        return kTryAgain;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return kNoAddress;
    case EAI_SYSTEM:
        return SocketErrorCode(errno);
    default:
        return kNoRecovery;
    }
}

}  // namespace

bool IsInvalidDomainName(const std::string& inName)
{
    // On the lowered copy, "Foo.INVALID." becomes "foo.invalid", which ends in "invalid" after a
    // dot and so matches; "myinvalid" fails the dot test.
    std::string name = WithoutFinalDot(inName);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string domain = "invalid";
    return name == domain
           || (name.size() > domain.size()
               && name.compare(name.size() - domain.size(), domain.size(), domain) == 0
               && name[name.size() - domain.size() - 1] == '.');
}

bool IsHostNameOrAddress(const std::string& inHost)
{
    boost::system::error_code error;
    boost::asio::ip::make_address(inHost, error);
    if (!error)
        return true;
    const std::string name = WithoutFinalDot(inHost);
    // 253 is the longest text form of a DNS name and 63 the longest label; each label must be
    // non-empty, so "a..b" is refused.
    if (name.empty() || name.size() > 253)
        return false;
    std::string::size_type start = 0;
    // Each pass takes the label from start to the next dot; after the last label start passes the
    // end by one and the loop stops.
    while (start <= name.size()) {
        std::string::size_type end = name.find('.', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string::size_type length = end - start;
        if (length == 0 || length > 63
            || !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(start),
                            name.begin() + static_cast<std::ptrdiff_t>(end), IsLabelCharacter))
            return false;
        start = end + 1;
    }
    return true;
}

int ResolveHost(const std::string& inHost, int inFamily, std::vector<boost::asio::ip::address>& outAddresses,
                std::string& outError)
{
    outAddresses.clear();
    if (inHost.empty() || IsInvalidDomainName(inHost)) {
        outError = "Host not found: " + inHost;
        return kHostNotFound;
    }
    addrinfo hints{};
    hints.ai_family = inFamily;
    // Without a socket type the resolver would list each address once per socket type.
    hints.ai_socktype = SOCK_DGRAM;  // one entry per address
    addrinfo* found = nullptr;
    const int result = getaddrinfo(inHost.c_str(), nullptr, &hints, &found);
    if (result != 0) {
        outError = "Cannot resolve " + inHost + ": " + gai_strerror(result);
        return ResolverErrorCode(result);
    }
    // Frees the list on every return below.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            boost::asio::ip::address_v4::bytes_type bytes;
            std::copy_n(reinterpret_cast<const unsigned char*>(&address->sin_addr), bytes.size(),
                        bytes.begin());
            outAddresses.emplace_back(boost::asio::ip::address_v4(bytes));
        } else if (entry->ai_family == AF_INET6) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
            boost::asio::ip::address_v6::bytes_type bytes;
            std::copy_n(reinterpret_cast<const unsigned char*>(&address->sin6_addr), bytes.size(),
                        bytes.begin());
            // The scope id keeps a link-local IPv6 address tied to its interface.
            outAddresses.emplace_back(boost::asio::ip::address_v6(bytes, address->sin6_scope_id));
        }
    }
    // Entries of other families are skipped, so a list with no IPv4 or IPv6 entry ends here.
    if (outAddresses.empty()) {
        outError = "No address for " + inHost;
        return kNoAddress;
    }
    return 0;
}

}  // namespace IPWorksKit
