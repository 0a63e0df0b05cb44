#include "httpserver/server/LineThrottle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = LineThrottle::Clock;
using std::chrono::seconds;

const Clock::time_point kStart = Clock::now();

// The first line of a kind is written, the next ones within the minute only counted, and the first
// one after it carries the count.
TEST(LineThrottle, WritesTheFirstLineOfAKindThenOneLineAMinuteWithTheCount)
{
    LineThrottle throttle(seconds(60));
    EXPECT_EQ(throttle.Pass("closed", "from port 1", kStart), "from port 1");
    for (int port = 2; port <= 1000; ++port)
        EXPECT_EQ(throttle.Pass("closed", "from port " + std::to_string(port), kStart + seconds(59)), "");
    EXPECT_EQ(throttle.Pass("closed", "from port 1001", kStart + seconds(60)),
              "from port 1001 (and 999 more like it since the last one logged)");
    EXPECT_EQ(throttle.Pass("closed", "from port 1002", kStart + seconds(61)), "");
}

TEST(LineThrottle, CountsEachKindOnItsOwn)
{
    LineThrottle throttle(seconds(60));
    EXPECT_EQ(throttle.Pass("closed", "closed 1", kStart), "closed 1");
    EXPECT_EQ(throttle.Pass("other user", "other user 1", kStart), "other user 1");
    EXPECT_EQ(throttle.Pass("closed", "closed 2", kStart), "");
    EXPECT_EQ(throttle.Pass("other user", "other user 2", kStart + seconds(60)), "other user 2");
}

// A quiet kind is written at once again, without a count.
TEST(LineThrottle, ALineAfterAQuietMinuteIsWrittenAsItIs)
{
    LineThrottle throttle(seconds(60));
    EXPECT_EQ(throttle.Pass("closed", "first", kStart), "first");
    EXPECT_EQ(throttle.Pass("closed", "second", kStart + seconds(600)), "second");
}

// At the end what was left out is not lost: the last line of each kind with the count of the others.
TEST(LineThrottle, GivesWhatWasLeftOutAtTheEnd)
{
    LineThrottle throttle(seconds(60));
    throttle.Pass("closed", "closed 1", kStart);
    throttle.Pass("closed", "closed 2", kStart);
    throttle.Pass("closed", "closed 3", kStart);
    throttle.Pass("other user", "other user 1", kStart);
    throttle.Pass("other user", "other user 2", kStart);
    throttle.Pass("busy", "busy 1", kStart);
    EXPECT_EQ(throttle.TakeLeftOut(),
              (std::vector<std::string>{"closed 3 (and 1 more like it since the last one logged)",
                                        "other user 2"}));
    EXPECT_EQ(throttle.TakeLeftOut(), std::vector<std::string>());
}

}  // namespace
