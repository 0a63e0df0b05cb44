/*
 * Each parameter case feeds its lines one by one to a new ServerIDTracker and checks the ID it
 * settles on. The cases pin these rules: only the first line starting "220" decides, and earlier
 * lines are skipped; server names match in any letter case; Pure-FTPd is looked for before
 * Microsoft; an unknown greeting gives -1; no greeting at all gives -2.
 */
#include "crashreporter/ftp/ServerIDTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct GreetingCase {
    const char* name;
    std::vector<const char*> lines;
    int32 expected;
};

class ServerIdentification : public ::testing::TestWithParam<GreetingCase> {};

TEST_P(ServerIdentification, NamesTheServerFromTheFirstGreetingLine)
{
    ServerIDTracker tracker;
    for (const char* line : GetParam().lines)
        tracker.OnLine(line);
    EXPECT_EQ(tracker.GetID(), GetParam().expected);
}

const GreetingCase kGreetings[] = {
    {"PureFtpd", {"220---------- Welcome to Pure-FTPd [privsep] ----------"}, 1},
    {"MicrosoftInAnyCase", {"220 MiCrOsOfT FTP sErViCe"}, 3},
    {"Cerberus", {"220-Cerberus FTP Server - Home Edition"}, 0},
    {"Rumpus", {"220 Rumpus FTP ready"}, 2},
    {"SearchOrderDecides", {"220 Microsoft FTP Service, not Pure-FTPd"}, 1},
    {"UnknownServer", {"220 pyftpdlib 1.5.7 ready."}, -1},
    {"FirstGreetingLineDecides", {"220-Hello", "220 Pure-FTPd"}, -1},
    {"LinesBeforeTheGreeting", {"120 Wait a moment", "220 Rumpus"}, 2},
    {"NoGreeting", {"421 Too many connections"}, -2},
    {"UserAndCommandLinesDoNotCount", {"USER tester", "PASS ********"}, -2},
};

// Each generated test is named after its case's name field, so these names must stay unique and
// valid as test names.
INSTANTIATE_TEST_SUITE_P(Greetings, ServerIdentification, ::testing::ValuesIn(kGreetings),
                         [](const ::testing::TestParamInfo<GreetingCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
