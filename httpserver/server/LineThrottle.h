#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Log lines that anybody on the machine can cause at will, such as one for each connection of another
// user: the first line of each kind is written, later ones are counted, and at most once an interval
// one of them is written with the count of those left out, so that nobody can fill the log until it is
// emptied. Any thread.
class LineThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit LineThrottle(Clock::duration interval = std::chrono::minutes(1));

    // What to write for this line of its kind: the line itself for the first of its kind; once the
    // interval has passed since the kind's last written line, the line with the count of those left
    // out meanwhile; else nothing (empty).
    std::string Pass(const std::string& kind, const std::string& line, Clock::time_point now = Clock::now());

    // For the end: of each kind with lines left out, the last one with the count of the others; the
    // counts start again.
    std::vector<std::string> TakeLeftOut();

private:
    struct Kind {
        Clock::time_point lastWritten;
        long leftOut = 0;
        std::string lastLeftOut;
    };

    const Clock::duration mInterval;
    std::mutex mMutex;
    std::map<std::string, Kind> mKinds;
};
