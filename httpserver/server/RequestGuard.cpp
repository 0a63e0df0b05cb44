/*
 * Decides which requests and connections the local API refuses, each check working only on the
 * values passed in. The host check accepts loopback names with the server's port, and the peer
 * check turns a socket-owner lookup into a refusal text. The content-type check holds back bodies
 * a browser could send without asking first. The remaining checks read the Sec-Fetch-* and
 * Sec-Purpose fields and count Origin fields. Names and values are matched ignoring letter case.
 */
#include "httpserver/server/RequestGuard.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <algorithm>
#include <vector>

// The whole Host must match, port included, ignoring case: with port 8080, "LocalHost:8080"
// passes, while "localhost" or "localhost:80" fails.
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
    // Any finding other than kFound refuses and quotes the lookup's failure text; only kFound
    // compares the owner with ownUser.
    if (peer.finding != PeerSocketOwner::Finding::kFound)
        return "Forbidden user: the user at the other end of this connection cannot be told (" + peer.failure
               + ")";
    return peer.user == ownUser ? std::string() : kAnotherUserRefusal;
}

bool IsAllowedContentType(const std::string* origin, const std::string& method, bool hasBody,
                          const std::string* contentType)
{
    // A bodiless non-POST passes, but a bodiless POST that carries Origin must still name JSON.
    if (!origin || (!hasBody && method != "POST"))
        return true;
    if (!contentType)
        return false;
    // Parameters after the first ';' are dropped and spaces trimmed, so "Application/JSON;
    // charset=utf-8" passes; without ';', find gives npos and the whole value is kept.
    const std::string mediaType = boost::algorithm::trim_copy(contentType->substr(0, contentType->find(';')));
    return boost::algorithm::iequals(mediaType, "application/json");
}

namespace {

// Whether the field is there with a value other than the one a non-browser fetch sends.
bool HasFieldOtherThan(const SimpleWeb::HeaderMap& fields, const char* name, const char* fetchValue)
{
    const auto range = fields.equal_range(name);
    return std::any_of(range.first, range.second, [fetchValue](const auto& field) {
        return !boost::algorithm::iequals(field.second, fetchValue);
    });
}

}  // namespace

bool IsBrowserLoad(const SimpleWeb::HeaderMap& fields)
{
    return fields.count("Sec-Purpose") != 0 || HasFieldOtherThan(fields, "Sec-Fetch-Dest", "empty");
}

bool IsBrowserRequestWithoutOrigin(const SimpleWeb::HeaderMap& fields)
{
    if (fields.count("Origin") != 0)
        return false;
    return fields.count("Sec-Fetch-Site") != 0 || HasFieldOtherThan(fields, "Sec-Fetch-Mode", "cors")
           || IsBrowserLoad(fields);
}

bool IsPrerenderedPageFetch(const SimpleWeb::HeaderMap& fields)
{
    const auto purpose = fields.find("Sec-Purpose");
    if (fields.count("Origin") == 0 || purpose == fields.end() || fields.count("Sec-Fetch-Mode") == 0
        || fields.count("Sec-Fetch-Dest") == 0 || HasFieldOtherThan(fields, "Sec-Fetch-Mode", "cors")
        || HasFieldOtherThan(fields, "Sec-Fetch-Dest", "empty"))
        return false;
    // A token with parameters: "prefetch;prerender".
    std::vector<std::string> parts;
    // split always yields at least one part, so skipping the first one (the token) is valid; only
    // parameters count, so "prefetch;prerender" is true and "prerender" alone is false.
    boost::algorithm::split(parts, purpose->second, boost::algorithm::is_any_of(";"));
    return std::any_of(parts.begin() + 1, parts.end(), [](const std::string& part) {
        return boost::algorithm::iequals(boost::algorithm::trim_copy(part), "prerender");
    });
}

bool HasRepeatedOrigin(const SimpleWeb::HeaderMap& fields)
{
    return fields.count("Origin") > 1;
}
