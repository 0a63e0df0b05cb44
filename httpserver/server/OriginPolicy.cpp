/*
 * Judges origins under one mutex in a fixed order: allow-any, then the allowed list, then recorded
 * refusals, then whether anyone is still asked. Only an origin that passes all of these unanswered
 * reaches the refusal handler. Allow and Refuse change the list and the map that Judge reads, and
 * StopAsking turns every later unknown origin into kNotAsked.
 */
#include "httpserver/server/OriginPolicy.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>

OriginPolicy::OriginPolicy(std::vector<std::string> allowed, bool allowAny, RefusalHandler onRefused)
    : mAllowed(std::move(allowed)), mAllowAny(allowAny), mOnRefused(std::move(onRefused))
{}

OriginPolicy::Verdict OriginPolicy::Judge(const std::string& origin)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Allowed is tested before refused, so an allowed origin is admitted even if a refusal was
        // recorded for it.
        if (mAllowAny || IsAllowedLocked(origin))
            return Verdict::kAdmitted;
        const Verdict refused = RefusedLocked(origin);
        if (refused != Verdict::kNotAllowedYet)
            return refused;
        // After StopAsking, an unknown origin is refused as kNotAsked without being stored in
        // mRefused, and the owner is not told.
        if (!mAsking)
            return Verdict::kNotAsked;
    }
    // The handler runs after the lock is released, so it may call Allow or Refuse without
    // deadlocking on the non-recursive mutex.
    if (mOnRefused)
        mOnRefused(origin);
    return Verdict::kNotAllowedYet;
}

bool OriginPolicy::IsAdmitted(const std::string& origin)
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mAllowAny || IsAllowedLocked(origin);
}

void OriginPolicy::Allow(const std::string& origin)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The origin is appended without a duplicate check, and any_of works the same with repeats.
    mAllowed.push_back(origin);
    mRefused.erase(boost::algorithm::to_lower_copy(origin));
}

void OriginPolicy::Refuse(const std::string& origin, Verdict reason)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRefused[boost::algorithm::to_lower_copy(origin)] = reason;
}

void OriginPolicy::StopAsking()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mAsking = false;
}

bool OriginPolicy::IsAllowedLocked(const std::string& origin) const
{
    return std::any_of(mAllowed.begin(), mAllowed.end(), [&](const std::string& allowed) {
        return boost::algorithm::iequals(origin, allowed);
    });
}

OriginPolicy::Verdict OriginPolicy::RefusedLocked(const std::string& origin) const
{
    const auto refused = mRefused.find(boost::algorithm::to_lower_copy(origin));
    // kNotAllowedYet here means only that no refusal is recorded for the origin.
    return refused == mRefused.end() ? Verdict::kNotAllowedYet : refused->second;
}

std::string OriginRefusal(OriginPolicy::Verdict verdict, bool allowedListIncomplete)
{
    switch (verdict) {
    case OriginPolicy::Verdict::kDenied:
        return kOriginDeniedRefusal;
    case OriginPolicy::Verdict::kNotAsked:
        return allowedListIncomplete ? kOriginNotAskedListUnreadRefusal : kOriginNotAskedRefusal;
    // Covers kNotAllowedYet and also kAdmitted, which callers are not expected to pass.
    default:
        return kOriginNotAllowedYetRefusal;
    }
}
