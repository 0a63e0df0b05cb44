#include "httpserver/server/OriginPolicy.h"

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>

OriginPolicy::OriginPolicy(std::vector<std::string> allowed, bool allowAny, RefusalHandler onRefused)
    : mAllowed(std::move(allowed)), mAllowAny(allowAny), mOnRefused(std::move(onRefused))
{}

bool OriginPolicy::Admits(const std::string& origin)
{
    if (mAllowAny || IsAllowed(origin))
        return true;
    if (mOnRefused)
        mOnRefused(origin);
    return false;
}

void OriginPolicy::Allow(const std::string& origin)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mAllowed.push_back(origin);
}

bool OriginPolicy::IsAllowed(const std::string& origin)
{
    std::lock_guard<std::mutex> lock(mMutex);
    return std::any_of(mAllowed.begin(), mAllowed.end(), [&](const std::string& allowed) {
        return boost::algorithm::iequals(origin, allowed);
    });
}
