// Two users' helpers on one machine: each serves its own user only, and tells the other user's
// programs and pages to try the next port.

#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/HttpTestClient.h"
#include "testing/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

using helpertest::HelperProcess;

const std::string kPingReply = "200 {\"status\":true,\"version\":\"4.6\"}";
const std::string kOtherUsersHelper =
    "403 {\"error\":\"Forbidden user: this helper serves another user of this computer; try the next "
    "port\",\"status\":false}";

// The status code and body of the answer to a request sent from this process's user.
std::string Answer(unsigned short port, const std::string& method, const std::string& path,
                   const std::string& fields = "", const std::string& body = "")
{
    const httptest::Reply reply =
        httptest::Exchange(port, httptest::MakeRequest(method, path, port, fields, body));
    return reply.statusLine.substr(9, 3) + " " + reply.body;
}

// The same answers for a process of the unprivileged user, one line each.
std::string AnswersToUnprivilegedUser(const std::vector<std::vector<std::string>>& requests)
{
    std::string answers;
    const int code = travok::testing::RunAsUnprivilegedUser(
        [&](travok::testing::ChildProcess::Side& side) {
            for (const auto& request : requests)
                side.Report(Answer(static_cast<unsigned short>(std::stoi(request[0])), request[1], request[2])
                            + "\n");
            return 0;
        },
        &answers);
    return code == 0 ? answers : "the unprivileged user's process failed: " + std::to_string(code);
}

// root's helper takes the first port, then the unprivileged user's helper the next, in one network
// namespace. Neither user is served by the other's helper, on any route: not a ping, not a job's
// edit or submission, not an exit, not a page's preflight. A page that tries the ports in turn with
// ping finds its own user's helper.
TEST(HelperUsersTest, EachUserIsServedByItsOwnHelperOnly)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a helper of another user needs root to start";
    const helpertest::PortTurn turn;
    HelperProcess rootsHelper;
    ASSERT_TRUE(rootsHelper.Start());
    const unsigned short rootsPort = rootsHelper.WaitUntilServing();
    ASSERT_EQ(rootsPort, helpertest::kFirstPort) << rootsHelper.StandardError();
    HelperProcess othersHelper;
    othersHelper.RunAsUnprivilegedUser();
    ASSERT_TRUE(othersHelper.Start());
    const unsigned short othersPort = othersHelper.WaitUntilServing();
    ASSERT_EQ(othersPort, helpertest::kFirstPort + 1) << othersHelper.StandardError();

    const std::string roots = std::to_string(rootsPort);
    const std::string others = std::to_string(othersPort);
    EXPECT_EQ(
        AnswersToUnprivilegedUser({{roots, "GET", "/api/v1/ping"},
                                   {roots, "POST", "/api/v1/submitJob"},
                                   {roots, "POST", "/api/v1/exit"},
                                   {others, "GET", "/api/v1/ping"}}),
        kOtherUsersHelper + "\n" + kOtherUsersHelper + "\n" + kOtherUsersHelper + "\n" + kPingReply + "\n");

    const std::string json = "Content-Type: application/json\r\n";
    EXPECT_EQ(Answer(othersPort, "GET", "/api/v1/ping"), kOtherUsersHelper);
    EXPECT_EQ(
        Answer(othersPort, "POST", "/api/v1/editJob", json,
               "{\"jobId\":\"1\",\"jobName\":\"a.pdf\",\"twsUrl\":\"http://127.0.0.1:9/\",\"token\":\"t\"}"),
        kOtherUsersHelper);
    EXPECT_EQ(Answer(othersPort, "OPTIONS", "/api/v1/editJob",
                     "Origin: http://page.test\r\nAccess-Control-Request-Method: POST\r\n"),
              kOtherUsersHelper);
    EXPECT_EQ(Answer(othersPort, "POST", "/api/v1/exit"), kOtherUsersHelper);
    EXPECT_EQ(Answer(rootsPort, "GET", "/api/v1/ping"), kPingReply);

    EXPECT_EQ(rootsHelper.WaitForExit(0), -2) << "the other user ended root's helper";
    EXPECT_EQ(othersHelper.WaitForExit(0), -2) << "root ended the other user's helper";
}

}  // namespace
