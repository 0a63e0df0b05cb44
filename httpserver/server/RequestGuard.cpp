#include "httpserver/server/RequestGuard.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <algorithm>

bool IsAllowedHost(const std::string* host, unsigned short port)
{
    if (!host)
        return true;
    const std::string suffix = ":" + std::to_string(port);
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"})
        if (boost::algorithm::iequals(*host, name + suffix))
            return true;
    return false;
}

std::string PeerUserRefusal(const PeerSocketOwner& peer, uid_t ownUser)
{
    if (peer.finding != PeerSocketOwner::Finding::kFound)
        return "Forbidden user: the user at the other end of this connection cannot be told (" + peer.failure
               + ")";
    return peer.user == ownUser ? std::string() : kAnotherUserRefusal;
}

bool IsAllowedContentType(const std::string* origin, const std::string& method, bool hasBody,
                          const std::string* contentType)
{
    if (!origin || (!hasBody && method != "POST"))
        return true;
    if (!contentType)
        return false;
    const std::string mediaType = boost::algorithm::trim_copy(contentType->substr(0, contentType->find(';')));
    return boost::algorithm::iequals(mediaType, "application/json");
}

bool IsBrowserRequestWithoutOrigin(const SimpleWeb::HeaderMap& fields)
{
    if (fields.count("Origin") != 0)
        return false;
    return std::any_of(fields.begin(), fields.end(), [](const auto& field) {
        return boost::algorithm::istarts_with(field.first, "Sec-Fetch-")
               || boost::algorithm::iequals(field.first, "Sec-Purpose");
    });
}

bool HasRepeatedOrigin(const SimpleWeb::HeaderMap& fields)
{
    return fields.count("Origin") > 1;
}
