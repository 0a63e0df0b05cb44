// Two users' helpers on one machine: each serves its own user only, and tells the other user's
// programs and pages to try the next port.

#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/HttpTestClient.h"
#include "testing/ProgramWithOutputs.h"
#include "testing/PythonScript.h"
#include "testing/TcpTable.h"
#include "testing/TemporaryFolder.h"
#include "testing/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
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

// Sends the request on a connection of its own and closes it at once, reading no answer.
void SendAndClose(unsigned short port, const std::string& request)
{
    httptest::Client client(port);
    client.Send(request);
}

// Stops the process and waits until each of its threads is stopped: kill() returns before a thread
// running on another processor has taken the signal.
bool Stop(pid_t pid)
{
    if (kill(pid, SIGSTOP) != 0)
        return false;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        bool stopped = true;
        for (const auto& task : std::filesystem::directory_iterator(tasks)) {
            std::ifstream status(task.path() / "stat");
            std::string line;
            std::getline(status, line);
            const std::size_t nameEnd = line.rfind(')');
            stopped = stopped && nameEnd != std::string::npos && nameEnd + 2 < line.size()
                      && line[nameEnd + 2] == 'T';
        }
        if (stopped)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Whether the helper has accepted the client's connection to its port: the kernel gives the server's end
// of a connection an inode only once it is accepted.
bool Accepted(pid_t pid, unsigned short port, int client)
{
    sockaddr_in own = {};
    socklen_t length = sizeof own;
    if (getsockname(client, reinterpret_cast<sockaddr*>(&own), &length) != 0)
        return false;
    for (const travok::TcpTableRow& row :
         travok::testing::ReadTcpTable("/proc/" + std::to_string(pid) + "/net/tcp"))
        if (row.LocalPort() == port && row.RemotePort() == ntohs(own.sin_port))
            return row.inode != 0;
    return false;
}

// A connection to the port of this machine; -1 when it cannot be made.
int Connect(unsigned short port)
{
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (client >= 0 && connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return client;
    if (client >= 0)
        close(client);
    return -1;
}

std::size_t LinesWith(const HelperProcess& helper, const std::string& text)
{
    const std::vector<std::string> lines = helper.LogLines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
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

// A program of another user that listens on the first port before the helper starts gets what pages
// that try that port first send: the start lines and the log say whose it is.
TEST(HelperUsersTest, AnotherUsersProgramOnALowerPortIsNamedAtStart)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a socket of another user needs root";
    const helpertest::PortTurn turn;
    int listener = -1;
    {
        const travok::testing::UnprivilegedUserSockets asOtherUser;
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(helpertest::kFirstPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    HelperProcess helper;
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    close(listener);
    ASSERT_EQ(port, helpertest::kFirstPort + 1);

    const std::string line =
        "Port 55150 is taken by another program (user nobody, uid 65534): web pages "
        "that try that port first send their requests to it.";
    EXPECT_EQ(helper.StandardOutput(), "Travok_Helper serves http://127.0.0.1:55151/api/v1/\nIts log: "
                                           + helper.LogPath() + "\n" + line + "\n");
    EXPECT_EQ(LinesWith(helper, "[INFO] " + line), 1u);
}

// A program that sends its requests and closes its end at once is served: its closed socket is still
// its user's while the kernel sends what it holds. The helper is stopped meanwhile, so that it reads
// the first request only once its sender has closed, with most of the second one still to come.
// "exit" so sent ends the helper.
TEST(HelperUsersTest, ARequestWhoseSenderClosedWhileItsDataWasStillSentIsServed)
{
    const helpertest::PortTurn turn;
    HelperProcess helper;
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);

    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    // Room for the whole request, more than the helper's connection takes in before it reads.
    const int sendRoom = 4 << 20;
    ASSERT_EQ(setsockopt(client, SOL_SOCKET, SO_SNDBUFFORCE, &sendRoom, sizeof sendRoom), 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(Stop(helper.Pid()));
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string request =
        httptest::MakeRequest("POST", "/api/v1/exit", port)
        + httptest::MakeRequest("POST", "/api/v1/ping", port, "Content-Type: application/json\r\n",
                                "{}" + std::string(1000 * 1024, ' '));
    EXPECT_EQ(send(client, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    close(client);
    ASSERT_EQ(kill(helper.Pid(), SIGCONT), 0);
    EXPECT_EQ(helper.WaitForExit(10000), 0) << helper.LogLines().back();
}

// A program that connects, then sends a request and closes before the helper reads it, is served:
// once the close is acknowledged, the kernel keeps no owner of the sender's socket, but the helper
// judged the connection when it accepted it. "exit" so sent ends the helper.
TEST(HelperUsersTest, ARequestReadOnlyAfterItsSenderClosedIsServed)
{
    const helpertest::PortTurn turn;
    HelperProcess helper;
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);

    const int client = Connect(port);
    ASSERT_GE(client, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Accepted(helper.Pid(), port, client) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(Accepted(helper.Pid(), port, client)) << "the helper did not accept the connection";
    // The accept's own steps end before the helper stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(Stop(helper.Pid()));
    const std::string request = httptest::MakeRequest("POST", "/api/v1/exit", port);
    EXPECT_EQ(send(client, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    close(client);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(helper.Pid(), SIGCONT), 0);
    EXPECT_EQ(helper.WaitForExit(10000), 0) << helper.LogLines().back();
}

// A connection whose sender resets it before the helper takes it leaves ends that cannot be read: the
// log says so rather than naming an address of zeros.
TEST(HelperUsersTest, AConnectionResetBeforeItIsTakenIsLoggedAsUnreadable)
{
    const helpertest::PortTurn turn;
    HelperProcess helper;
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);

    ASSERT_TRUE(Stop(helper.Pid()));
    const int client = Connect(port);
    ASSERT_GE(client, 0);
    const std::string request = httptest::MakeRequest("POST", "/api/v1/ping", port);
    EXPECT_EQ(send(client, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    const linger reset = {1, 0};
    ASSERT_EQ(setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    close(client);
    ASSERT_EQ(kill(helper.Pid(), SIGCONT), 0);

    const std::string line =
        "Refused the connection from an address that cannot be read: its user cannot "
        "be told (its ends cannot be read)";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (LinesWith(helper, line) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(LinesWith(helper, line), 1u) << helper.LogPath();
    EXPECT_EQ(LinesWith(helper, "0.0.0.0 port 0"), 0u);
    EXPECT_EQ(helper.Exchange(port, request).statusLine, "HTTP/1.1 200 OK");
}

// Another user may open connection after connection: their refusals must not fill the log until it is
// emptied. The first refusal of each kind is logged (debug lines with DebugLogging), the others are
// counted, and the count is logged at the end.
TEST(HelperUsersTest, AnotherUsersRefusalsAreLoggedOncePerKindWithTheirCount)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a client of another user needs root";
    const helpertest::PortTurn turn;
    HelperProcess helper;
    helper.SetSetting("Travok_Helper", "DebugLogging", "1");
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);

    constexpr int kAnswered = 200;
    constexpr int kClosedAtOnce = 100;
    const int code = travok::testing::RunAsUnprivilegedUser([&](travok::testing::ChildProcess::Side&) {
        for (int i = 0; i < kAnswered; ++i)
            if (Answer(port, "GET", "/api/v1/ping") != kOtherUsersHelper)
                return 1;
        for (int i = 0; i < kClosedAtOnce; ++i)
            SendAndClose(port, httptest::MakeRequest("GET", "/api/v1/ping", port));
        return 0;
    });
    ASSERT_EQ(code, 0);
    // Its own user is served all the while.
    EXPECT_EQ(Answer(port, "GET", "/api/v1/ping"), kPingReply);

    EXPECT_EQ(LinesWith(helper, "Forbidden user: this helper serves another user"), 1u);
    EXPECT_LE(LinesWith(helper, "its user cannot be told"), 2u) << "the error line and the refused request";
    EXPECT_EQ(Answer(port, "POST", "/api/v1/exit"), "200 {\"status\":true}");
    ASSERT_EQ(helper.WaitForExit(10000), 0);
    const std::vector<std::string> lines = helper.LogLines();
    const auto counted = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Forbidden user: this helper serves another user") != std::string::npos
               && line.find(" more like it since the last one logged)") != std::string::npos;
    });
    ASSERT_NE(counted, lines.end()) << "no count of the refusals left out";
    const std::size_t count = std::stoul(counted->substr(counted->rfind("(and ") + 5));
    // Each closed connection was refused as the other user's, or as one whose user cannot be told.
    EXPECT_GE(count, std::size_t(kAnswered - 2));
    EXPECT_LE(count, std::size_t(kAnswered + kClosedAtOnce - 2));
}

// Another user's program floods the helper's port with connections: thousands at once, then thousands
// more every few seconds. Silent ones are let go as soon as the helper knows whose they are, so that
// neither its descriptors (a desktop session's usual 1,024) nor the kernel's queue of connections
// waiting to be taken run out; closing ones leave only an owner-less form of their sockets, which the
// helper tells without reading the kernel's table of every socket, though the machine holds tens of
// thousands. The user's own calls, made all the while, come back at once. The figures are printed
// (on an idle machine, a call took 1 ms, at most a few hundred).
struct Flood {
    const char* name;
    const char* bursts;      // connections per burst
    const char* seconds;     // between bursts
    const char* hold;        // seconds the silent ones stay open after the last burst
    const char* kind;        // "silent" or "closing"
    const char* background;  // sockets the machine holds besides
};

void PrintTo(const Flood& flood, std::ostream* out)
{
    *out << flood.name;
}

class HelperFloodTest : public ::testing::TestWithParam<Flood> {};

std::size_t OpenDescriptors(pid_t pid)
{
    std::error_code ignored;
    const std::filesystem::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", ignored);
    return static_cast<std::size_t>(std::distance(entries, std::filesystem::directory_iterator()));
}

TEST_P(HelperFloodTest, DoesNotHoldUpTheUsersCalls)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a flood of another user needs root (setpriv)";
    const Flood& flood = GetParam();
    const helpertest::PortTurn turn;
    HelperProcess helper;
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);
    rlimit limit = {};
    ASSERT_EQ(prlimit(helper.Pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
    limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
    ASSERT_EQ(prlimit(helper.Pid(), RLIMIT_NOFILE, &limit, nullptr), 0);

    travok::testing::TemporaryFolder folder("helper-flood");
    const std::string reportPath = folder.Path() + "/flood.txt";
    const int report = open(reportPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(report, 0);
    const std::string user = std::to_string(travok::testing::kUnprivilegedId);
    const pid_t flooding = travok::testing::StartWithOutputs(
        {"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups", "--",
         travok::testing::kPythonInterpreter, TRAVOK_SOURCE_DIR "/helper/tests/blackbox/connection_flood.py",
         std::to_string(port), flood.bursts, flood.seconds, flood.hold, flood.kind, flood.background},
        {}, report, report);
    close(report);

    using Clock = std::chrono::steady_clock;
    std::vector<double> waits;  // seconds per call of the user's
    std::size_t mostDescriptors = 0;
    int floodStatus = 0;
    while (waitpid(flooding, &floodStatus, WNOHANG) == 0) {
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(Answer(port, "GET", "/api/v1/ping"), kPingReply);
        waits.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        mostDescriptors = std::max(mostDescriptors, OpenDescriptors(helper.Pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::ifstream reportFile(reportPath);
    const std::string floodReport((std::istreambuf_iterator<char>(reportFile)),
                                  std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(floodStatus) && WEXITSTATUS(floodStatus) == 0) << floodReport;
    ASSERT_FALSE(waits.empty());
    std::vector<double> sorted = waits;
    std::sort(sorted.begin(), sorted.end());
    std::ostringstream figures;
    figures << waits.size() << " calls of the user's during the flood: median "
            << sorted[sorted.size() / 2] * 1000 << " ms, slowest " << sorted.back() * 1000
            << " ms; the helper held at most " << mostDescriptors
            << " descriptors; the flood: " << floodReport;
    std::cout << figures.str();
    // Before, the flood's connections took every descriptor until their heads' 5 s were up, and the
    // kernel's queue overflowed: a call waited 5 s and more, for a descriptor or for its connection
    // to be tried again. (The bound leaves room for a machine busy with other tests.)
    EXPECT_LT(mostDescriptors, 256u) << figures.str();
    EXPECT_NE(floodReport.find("not completed 0,"), std::string::npos) << floodReport;
    EXPECT_LT(sorted.back(), 4.0) << figures.str();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HelperFloodTest,
    ::testing::Values(Flood{"SilentThousandsAtOnceThenInBursts", "6000,2000,2000", "3", "2", "silent", "0"},
                      Flood{"ClosingOnesBesideTensOfThousandsOfSockets", "2000,2000", "2", "1", "closing",
                            "30000"}),
    [](const ::testing::TestParamInfo<Flood>& info) { return std::string(info.param.name); });

}  // namespace
