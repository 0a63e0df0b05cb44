#include "httpserver/server/RequestGuard.h"

#include <boost/algorithm/string/predicate.hpp>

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

bool IsAllowedOrigin(const std::string* origin, const std::vector<std::string>& allowedOrigins)
{
    if (!origin || allowedOrigins.empty())
        return true;
    for (const std::string& allowed : allowedOrigins)
        if (boost::algorithm::iequals(*origin, allowed))
            return true;
    return false;
}
