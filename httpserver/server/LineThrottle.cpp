/*
 * Keeps, for each kind, the time of its last written line, the count left out since then and the
 * last line left out. One mutex guards all of them. Pass decides for each line whether it is
 * written, and TakeLeftOut flushes what is still counted.
 */
#include "httpserver/server/LineThrottle.h"

namespace {

std::string WithLeftOutCount(const std::string& line, long leftOut)
{
    if (leftOut == 0)
        return line;
    return line + " (and " + std::to_string(leftOut) + " more like it since the last one logged)";
}

}  // namespace

LineThrottle::LineThrottle(Clock::duration interval) : mInterval(interval) {}

std::string LineThrottle::Pass(const std::string& kind, const std::string& line, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto [entry, first] = mKinds.try_emplace(kind);
    Kind& seen = entry->second;
    // The first line of a kind is always written, whatever lastWritten holds.
    if (!first && now - seen.lastWritten < mInterval) {
        ++seen.leftOut;
        seen.lastLeftOut = line;
        return std::string();
    }
    // With a one-minute interval and lines at 0 s, 10 s, 20 s and 70 s, the lines at 10 s and 20 s
    // are left out, and the line at 70 s is written with "(and 2 more…)".
    const std::string written = WithLeftOutCount(line, seen.leftOut);
    seen.lastWritten = now;
    seen.leftOut = 0;
    seen.lastLeftOut.clear();
    return written;
}

std::vector<std::string> LineThrottle::TakeLeftOut()
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::string> lines;
    for (auto& [kind, seen] : mKinds) {
        if (seen.leftOut == 0)
            continue;
        // The line written is itself one of those left out: with three left out, the last one goes
        // out with "(and 2 more…)".
        lines.push_back(WithLeftOutCount(seen.lastLeftOut, seen.leftOut - 1));
        seen.leftOut = 0;
        seen.lastLeftOut.clear();
    }
    return lines;
}
