// Black-box tests of the Travok_Helper program: start-up, the local API's common answers,
// the port range, settings and the ways the program ends.

#include "base/HiddenSiblings.h"
#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/FolderNames.h"
#include "testing/HttpTestClient.h"
#include "testing/PythonScript.h"
#include "testing/SharedPipeWatch.h"
#include "testing/TemporaryFolder.h"
#include "testing/UnprivilegedUser.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using helpertest::HelperProcess;
using helpertest::kFirstPort;
using helpertest::OccupiedPort;
using helpertest::PortTurn;
using httptest::Client;
using httptest::Exchange;
using httptest::MakeRequest;
using httptest::Reply;

const std::string kPingBody = "{\"status\":true,\"version\":\"4.6\"}";
const std::string kNotFoundBody =
    "{\"error\":\"Not found: no route of the API has this path\",\"status\":false}";
const std::string kOtherMethodBody =
    "{\"error\":\"Method not allowed: this route takes another method\",\"status\":false}";

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool LogHas(const HelperProcess& helper, const std::string& part)
{
    const std::vector<std::string> lines = helper.LogLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// What arrives on the descriptor until it holds the part, its writers all close it, or ten seconds
// have passed.
std::string ReadUntilItHolds(int descriptor, const std::string& part)
{
    std::string said;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (said.find(part) == std::string::npos) {
        std::string line;
        if (!travok::testing::ReadUntil(descriptor, line, end, true) || line.empty())
            break;
        said += line;
    }
    return said;
}

class HelperProgramTest : public ::testing::Test {
protected:
    // Starts the helper and waits until it serves.
    void Start()
    {
        ASSERT_TRUE(helper.Start());
        port = helper.WaitUntilServing();
        ASSERT_NE(port, 0) << "the helper did not serve";
    }

    Reply Send(const std::string& method, const std::string& path, const std::string& fields = "",
               const std::string& body = "")
    {
        return Exchange(port, MakeRequest(method, path, port, fields, body));
    }

    PortTurn turn;
    HelperProcess helper;
    unsigned short port = 0;
};

TEST_F(HelperProgramTest, PingAnswersWithVersionOnTheFirstPort)
{
    const bool firstIsFree = helpertest::IsBindable(kFirstPort);
    Start();
    if (firstIsFree) {
        EXPECT_EQ(port, kFirstPort);
    }
    for (const char* method : {"GET", "POST"}) {
        const Reply reply = Send(method, "/api/v1/ping");
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK") << method;
        EXPECT_EQ(reply.body, kPingBody) << method;
        EXPECT_EQ(Sorted(reply.FieldNames()),
                  Sorted({"Access-Control-Allow-Origin", "Content-Length", "Content-Type",
                          "X-Content-Type-Options", "X-Frame-Options"}))
            << method;
        EXPECT_EQ(reply.Field("Content-Type"), "application/json");
        EXPECT_EQ(reply.Field("Content-Length"), std::to_string(kPingBody.size()));
        EXPECT_EQ(reply.Field("Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(reply.Field("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(reply.Field("X-Frame-Options"), "DENY");
    }
}

TEST_F(HelperProgramTest, PreflightAllowsTheApiMethods)
{
    helper.SetSetting("Travok_Helper", "AllowedOrigins", "http://localhost:8080");
    Start();
    const Reply reply = Send("OPTIONS", "/api/v1/editJob",
                             "Origin: http://localhost:8080\r\nAccess-Control-Request-Method: POST\r\n"
                             "Access-Control-Request-Headers: content-type\r\n");
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.Field("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(reply.Field("Access-Control-Allow-Methods"), "PUT, POST, GET, DELETE, OPTIONS");
    EXPECT_EQ(reply.Field("Access-Control-Allow-Headers"), "content-type");
    EXPECT_EQ(reply.Field("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(reply.Field("X-Frame-Options"), "DENY");
    EXPECT_EQ(reply.body, "");
}

// Answered as JSON like every answer a page can read, so that a page that reads each answer's JSON
// learns what was wrong; the debug log names each of them.
TEST_F(HelperProgramTest, UnknownPathsAndWrongMethods)
{
    helper.SetSetting("Travok_Helper", "DebugLogging", "1");
    Start();
    struct Case {
        const char* method;
        const char* path;
        const char* status;
    };
    const Case cases[] = {
        {"GET", "/api/v1/pings", "HTTP/1.1 404 Not Found"},
        {"GET", "/api/v1/PING", "HTTP/1.1 404 Not Found"},
        {"GET", "/api/v2/ping", "HTTP/1.1 404 Not Found"},
        {"GET", "/", "HTTP/1.1 404 Not Found"},
        {"POST", "/api/v1/jobInEdit", "HTTP/1.1 405 Method Not Allowed"},
        {"GET", "/api/v1/exit", "HTTP/1.1 405 Method Not Allowed"},
        {"DELETE", "/api/v1/editJob", "HTTP/1.1 405 Method Not Allowed"},
        {"GET", "/api/v1/submitJob", "HTTP/1.1 405 Method Not Allowed"},
    };
    for (const Case& c : cases) {
        const Reply reply = Send(c.method, c.path);
        EXPECT_EQ(reply.statusLine, c.status) << c.method << " " << c.path;
        EXPECT_EQ(reply.body,
                  reply.statusLine.find("404") != std::string::npos ? kNotFoundBody : kOtherMethodBody)
            << c.path;
        EXPECT_EQ(reply.Field("Content-Type"), "application/json") << c.path;
        EXPECT_EQ(reply.Field("Access-Control-Allow-Origin"), "*");
        const bool notFound = reply.statusLine.find("404") != std::string::npos;
        EXPECT_TRUE(LogHas(helper, std::string("Refused ") + c.method + " " + c.path + " with "
                                       + (notFound ? "404: " : "405: ")
                                       + (notFound ? "Not found" : "Method not allowed")))
            << c.method << " " << c.path;
    }
}

// The answer to HEAD is its head alone, whatever its status, with the length the body of a GET would
// have: the answer after it on the same connection is read as the next one.
TEST_F(HelperProgramTest, AnswersToHeadCarryNoBody)
{
    Start();
    struct Case {
        const char* path;
        const char* fields;
        const char* status;
    };
    const Case cases[] = {
        {"/api/v1/nosuch", "", "HTTP/1.1 404 Not Found"},
        {"/api/v1/ping", "", "HTTP/1.1 405 Method Not Allowed"},
        {"/api/v1/editJob", "", "HTTP/1.1 405 Method Not Allowed"},
        {"/api/v1/ping", "Origin: http://attacker.example\r\n", "HTTP/1.1 403 Forbidden"},
    };
    for (const Case& c : cases) {
        Client connection(port);
        connection.Send(MakeRequest("HEAD", c.path, port, c.fields)
                        + MakeRequest("GET", "/api/v1/ping", port, "Connection: close\r\n"));
        const std::string answers = connection.ReadUntilClosed();
        const std::size_t headEnd = answers.find("\r\n\r\n") + 4;
        const std::string head = answers.substr(0, headEnd);
        EXPECT_EQ(head.rfind(c.status, 0), 0u) << c.path << ": " << head;
        // The length of the body a GET of the same answer carries.
        const std::string& body = head.find(" 404 ") != std::string::npos ? kNotFoundBody : kOtherMethodBody;
        if (head.find(" 403 ") == std::string::npos) {
            EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"),
                      std::string::npos)
                << head;
        }
        const std::string next = answers.substr(headEnd);
        EXPECT_EQ(next.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << c.path << ": " << next;
        ASSERT_GE(next.size(), kPingBody.size()) << c.path;
        EXPECT_EQ(next.substr(next.size() - kPingBody.size()), kPingBody) << next;
    }
}

TEST_F(HelperProgramTest, ForeignHostsAndPagesAreRefused)
{
    helper.SetSetting("Travok_Helper", "AllowedOrigins", "\"http://localhost:3000, http://127.0.0.1:3000/\"");
    Start();
    const Reply rebound = Send("GET", "/api/v1/ping", "Host: attacker.example:55150\r\n");
    EXPECT_EQ(rebound.statusLine, "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(rebound.body, "{\"error\":\"Forbidden host\",\"status\":false}");

    const Reply foreign = Send("GET", "/api/v1/ping", "Origin: http://attacker.example\r\n");
    EXPECT_EQ(foreign.statusLine, "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(foreign.body, "{\"error\":\"Forbidden origin\",\"status\":false}");
    for (const char* origin : {"http://localhost:3000", "http://127.0.0.1:3000"})
        EXPECT_EQ(Send("GET", "/api/v1/ping", std::string("Origin: ") + origin + "\r\n").body, kPingBody)
            << origin;

    // A page's body that a browser sends without a preflight.
    const Reply form =
        Send("POST", "/api/v1/exit",
             "Origin: http://localhost:3000\r\nContent-Type: text/plain;charset=UTF-8\r\n", "{}");
    EXPECT_EQ(form.statusLine, "HTTP/1.1 415 Unsupported Media Type");
    EXPECT_EQ(form.body, "{\"error\":\"Unsupported media type\",\"status\":false}");
    EXPECT_EQ(Send("POST", "/api/v1/exit", "Origin: http://localhost:3000\r\n").statusLine,
              "HTTP/1.1 415 Unsupported Media Type");

    const Reply large =
        Send("POST", "/api/v1/editJob", "Content-Type: application/json\r\nContent-Length: 2097152\r\n");
    EXPECT_EQ(large.statusLine, "HTTP/1.1 413 Payload Too Large");
    EXPECT_EQ(helper.WaitForExit(0), -2) << "the helper must still run";
    EXPECT_EQ(Send("GET", "/api/v1/ping").body, kPingBody);
}

// What a browser fetches for a page's image, frame, script or prefetch, or for a typed address or a
// link that another site redirects here, carries no Origin, only "Sec-Fetch-*" fields or
// "Sec-Purpose": refused on every route, also for a page of an allowed origin (the request cannot
// name it), so that no page opens a file dialog or learns of a job with `new Image().src` or its
// speculation rules. Local programs are served.
TEST_F(HelperProgramTest, BrowserRequestsWithoutOriginAreRefusedOnEveryRoute)
{
    helper.SetSetting("Travok_Helper", "AllowedOrigins", "http://localhost:3000");
    helper.SetSetting("Travok_Helper", "DebugLogging", "1");
    const std::string picked = helper.Home() + "/picked.pdf";
    std::ofstream(picked) << "pdf";
    helper.SetEnvironment("TRAVOK_HELPER_SELECTJOB1", picked);
    Start();
    struct Kind {
        const char* name;
        const char* fields;
    };
    const Kind kinds[] = {
        {"image of another site",
         "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: image\r\n"},
        {"frame of the same site",
         "Sec-Fetch-Site: same-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: iframe\r\n"},
        {"script of a page on this port",
         "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: script\r\n"},
        {"typed address or redirected link",
         "Sec-Fetch-Site: none\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n"
         "Sec-Fetch-User: ?1\r\n"},
        {"speculation rules prefetch",
         "Sec-Purpose: prefetch\r\nSec-Fetch-Site: none\r\nSec-Fetch-Mode: navigate\r\n"
         "Sec-Fetch-Dest: document\r\n"},
    };
    const std::string refusal =
        "{\"error\":\"Forbidden origin: a browser sent this without naming its page "
        "(no Origin), as it does for links, typed addresses, prefetches and images; "
        "call the API with fetch\",\"status\":false}";
    for (const Kind& kind : kinds)
        for (const char* path : {"/api/v1/selectJob", "/api/v1/jobInEdit?300", "/api/v1/ping",
                                 "/api/v1/defaultApp?pdf", "/api/v1/progress?submitId=1", "/api/v1/exit"}) {
            const Reply refused = Send("GET", path, kind.fields);
            EXPECT_EQ(refused.statusLine, "HTTP/1.1 403 Forbidden") << kind.name << " " << path;
            EXPECT_EQ(refused.body, refusal) << kind.name << " " << path;
        }
    EXPECT_FALSE(LogHas(helper, "Request selectJob response")) << "a page opened the file dialog";
    EXPECT_FALSE(LogHas(helper, "Request jobInEdit response")) << "a page asked after a job";

    const Reply fetched = Send("GET", "/api/v1/ping",
                               "Origin: http://localhost:3000\r\nSec-Fetch-Site: cross-site\r\n"
                               "Sec-Fetch-Mode: cors\r\nSec-Fetch-Dest: empty\r\n");
    EXPECT_EQ(fetched.body, kPingBody);
    const Reply local = Send("GET", "/api/v1/selectJob");
    EXPECT_EQ(local.statusLine, "HTTP/1.1 200 OK");
    EXPECT_NE(local.body.find(picked), std::string::npos) << local.body;
}

// Chromium prerenders a page of an allowed site before its user opens it; the page's fetches then
// carry the page's Origin, cors mode, an empty destination and "Sec-Purpose: prefetch;prerender".
// What only reads is answered; what acts (opens, downloads, uploads, stops) waits until the page is
// shown, and is refused with a text saying so. A link prefetch and loads without Origin stay refused.
TEST_F(HelperProgramTest, APrerenderedPageMayReadButNotAct)
{
    helper.SetSetting("Travok_Helper", "AllowedOrigins", "https://tws.example.test");
    helper.SetSetting("Travok_Helper", "DebugLogging", "1");
    const std::string picked = helper.Home() + "/picked.pdf";
    std::ofstream(picked) << "pdf";
    helper.SetEnvironment("TRAVOK_HELPER_SELECTJOB1", picked);
    Start();
    const std::string prerendered =
        "Sec-Purpose: prefetch;prerender\r\nSec-Fetch-Site: cross-site\r\n"
        "Sec-Fetch-Mode: cors\r\nSec-Fetch-Dest: empty\r\n";
    const std::string page = "Origin: https://tws.example.test\r\n" + prerendered;
    const std::string json = "Content-Type: application/json\r\n";
    struct Call {
        const char* method;
        const char* path;
        const char* body;
    };
    for (const Call& read :
         {Call{"GET", "/api/v1/ping", ""}, Call{"POST", "/api/v1/ping", "{}"},
          Call{"GET", "/api/v1/jobInEdit?4711", ""}, Call{"GET", "/api/v1/defaultApp?pdf", ""},
          Call{"GET", "/api/v1/progress?submitId=1", ""}}) {
        const Reply reply = Send(read.method, read.path, page + (*read.body ? json : ""), read.body);
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK")
            << read.method << " " << read.path << ": " << reply.body;
    }
    EXPECT_EQ(Send("OPTIONS", "/api/v1/editJob", page + "Access-Control-Request-Method: POST\r\n").statusLine,
              "HTTP/1.1 200 OK")
        << "a preflight only reads";

    const std::string refusal =
        "{\"error\":\"Forbidden while prerendering: the browser is preparing this page, which nobody sees "
        "yet; "
        "call once the page is shown (document.prerendering is false)\",\"status\":false}";
    const std::string job = R"({"jobId":"4711","jobName":"a.pdf","twsUrl":"http://127.0.0.1:9","token":"t"})";
    for (const Call& act :
         {Call{"POST", "/api/v1/editJob", job.c_str()}, Call{"POST", "/api/v1/replaceJob", job.c_str()},
          Call{"PUT", "/api/v1/replaceJob", job.c_str()}, Call{"POST", "/api/v1/cancelEditJob?4711", "{}"},
          Call{"GET", "/api/v1/selectJob", ""}, Call{"DELETE", "/api/v1/selectJob?submitId=1&path=%2Fa", ""},
          Call{"POST", "/api/v1/submitJob",
               R"({"submitId":1,"twsUrl":"http://127.0.0.1:9","flowId":"1","objectId":"1"})"},
          Call{"POST", "/api/v1/exit", "{}"}}) {
        const Reply reply = Send(act.method, act.path, page + (*act.body ? json : ""), act.body);
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 403 Forbidden") << act.method << " " << act.path;
        EXPECT_EQ(reply.body, refusal) << act.method << " " << act.path;
    }
    // Nobody is asked about a page nobody sees: it learns to call once shown.
    EXPECT_EQ(Send("GET", "/api/v1/ping", "Origin: https://other.example.test\r\n" + prerendered).body,
              refusal);
    for (const char* route :
         {"Request editJob response", "Request replaceJob response", "Request cancelEditJob",
          "Request selectJob response", "Request delete selectJob", "Request submitJob"})
        EXPECT_FALSE(LogHas(helper, route)) << route << " ran for a page nobody sees";
    EXPECT_FALSE(LogHas(helper, "Asking the user")) << "asked about a page nobody sees";
    EXPECT_EQ(helper.WaitForExit(0), -2) << "a prerendered page stopped the helper";

    // A link prefetch of the page carries Origin but is no fetch of its script; without Origin, no
    // prefetch names its page.
    const Reply linkPrefetch = Send("GET", "/api/v1/ping",
                                    "Origin: https://tws.example.test\r\nSec-Purpose: prefetch\r\n"
                                    "Sec-Fetch-Mode: cors\r\nSec-Fetch-Dest: empty\r\n");
    EXPECT_NE(linkPrefetch.body.find("a browser sent this to load"), std::string::npos) << linkPrefetch.body;
    const Reply withoutOrigin = Send("GET", "/api/v1/ping", prerendered);
    EXPECT_NE(withoutOrigin.body.find("without naming its page"), std::string::npos) << withoutOrigin.body;
}

// A connection of the helper's own user may stay silent beyond the 5 s a head may take: a browser
// opens it for a page's first call and holds it while it asks its user whether the page may reach
// this computer's services. Silent connections opened before (a page's many fetches, a program's) do
// not keep it out, however many. (It waits 6 s: the helper's time-out for other connections is 5 s.)
TEST_F(HelperProgramTest, AConnectionOfItsUserMaySendItsFirstRequestLate)
{
    Start();
    std::vector<std::unique_ptr<Client>> before;
    for (int i = 0; i < 20; ++i)
        before.push_back(std::make_unique<Client>(port));
    Client silent(port);
    std::this_thread::sleep_for(std::chrono::seconds(6));
    silent.Send(MakeRequest("GET", "/api/v1/ping", port));
    const Reply reply = silent.Read();
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.body, kPingBody);
}

// Started as root, the helper serves only root's programs: its starter learns it on standard error.
TEST_F(HelperProgramTest, AsRootItSaysThatItServesRootsProgramsOnly)
{
    Start();
    const std::string written = helper.StandardErrorAsWritten();
    EXPECT_EQ(written.find(helpertest::kRunAsRootLine) != std::string::npos, geteuid() == 0) << written;
    if (geteuid() != 0)
        return;
    HelperProcess user;
    user.RunAsUnprivilegedUser();
    EXPECT_EQ(Send("POST", "/api/v1/exit").statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(helper.WaitForExit(10000), 0);
    ASSERT_TRUE(user.Start());
    ASSERT_NE(user.WaitUntilServing(), 0) << user.StandardErrorAsWritten();
    EXPECT_EQ(user.StandardErrorAsWritten().find(helpertest::kRunAsRootLine), std::string::npos)
        << user.StandardErrorAsWritten();
}

// A log that cannot be written is said on standard error at start, as a dump folder that cannot be
// used is (an autostarted helper's user would learn of it nowhere else); the helper serves all the same.
TEST_F(HelperProgramTest, ALogThatCannotBeWrittenIsSaidAtStart)
{
    const std::string logs = helper.Home() + "/.local/share/Velmora/TravokHelper/logs";
    std::filesystem::create_directories(std::filesystem::path(logs).parent_path());
    std::ofstream(logs) << "a file in the log folder's place";
    Start();
    EXPECT_EQ(helper.StandardError(), "Travok_Helper: nothing will be logged: " + logs
                                          + "/log.txt cannot be written (its folder " + logs
                                          + " cannot be made)\n");
    EXPECT_EQ(Send("GET", "/api/v1/ping").body, kPingBody);
}

// A pipe in the log's place that nobody reads holds no start (a writer would wait for a reader for
// ever): the helper says so, serves, and its start lines say so too instead of naming the pipe as its
// log.
TEST_F(HelperProgramTest, APipeThatNobodyReadsInPlaceOfTheLogIsSaidAndTheHelperServes)
{
    const std::string log = helper.LogPath();
    std::filesystem::create_directories(std::filesystem::path(log).parent_path());
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    Start();
    EXPECT_EQ(helper.StandardError(), "Travok_Helper: nothing will be logged: " + log
                                          + " cannot be written (it is a named pipe that nobody reads)\n");
    EXPECT_EQ(helper.StandardOutput(), "Travok_Helper serves http://127.0.0.1:" + std::to_string(port)
                                           + "/api/v1/\nIts log: none, " + log
                                           + " cannot be written (it is a named pipe that nobody reads)\n");
    EXPECT_EQ(Send("GET", "/api/v1/ping").body, kPingBody);
}

// The log linked to another descriptor of the helper's than its standard ones (/dev/fd/4: the instance
// lock's, as it happens) is no place for it: what the helper has open there is its own business. The
// log is refused, saying why, and the lock file keeps its holder's record alone.
TEST_F(HelperProgramTest, ALogLinkedToAnotherDescriptorOfTheHelperIsRefused)
{
    const std::string log = helper.LogPath();
    std::filesystem::create_directories(std::filesystem::path(log).parent_path());
    std::filesystem::create_symlink("/dev/fd/4", log);
    helper.SetSetting("Travok_Helper", "DebugLogging", "1");
    Start();
    const std::string why =
        " cannot be written (it is a link to the program's descriptor 4, which is none of "
        "its standard input, output and error)\n";
    EXPECT_EQ(helper.StandardOutput(), "Travok_Helper serves http://127.0.0.1:" + std::to_string(port)
                                           + "/api/v1/\nIts log: none, " + log + why);
    EXPECT_EQ(helper.StandardError(), "Travok_Helper: nothing will be logged: " + log + why);
    EXPECT_EQ(Send("GET", "/api/v1/ping").body, kPingBody);
    const std::string lock = ReadText(helper.DocumentsFolder() + "/.VelmoraTravokDocuments.lock");
    EXPECT_EQ(lock.rfind(std::to_string(helper.Pid()) + " http://127.0.0.1:", 0), 0u) << lock;
    EXPECT_EQ(lock.find("[INFO]"), std::string::npos) << lock;
    EXPECT_EQ(lock.find("[DEBUG]"), std::string::npos) << lock;
}

// An operator's redirect of the log to the helper's standard error: the lines go there, through the
// helper's own stderr, whatever it is: a socket (a session's journal), which cannot be opened by name,
// or a regular file that the whole session writes (~/.xsession-errors), which keeps its mode and the
// other programs' lines when the log passes its limit.
TEST_F(HelperProgramTest, ALogLinkedToAStandardErrorThatIsASocketIsWrittenThere)
{
    const std::string log = helper.LogPath();
    std::filesystem::create_directories(std::filesystem::path(log).parent_path());
    std::filesystem::create_symlink("/dev/stderr", log);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    helper.UseStandardOutputs(ends[0], ends[0]);
    Start();
    close(ends[0]);
    const std::string said = ReadUntilItHolds(ends[1], " [INFO] TravokHTTPServer is trying to listen port");
    close(ends[1]);
    EXPECT_NE(said.find(" [INFO] TravokHTTPServer is trying to listen port"), std::string::npos) << said;
    EXPECT_EQ(said.find("nothing will be logged"), std::string::npos) << said;
}

// The same for a pipe that root made (a supervisor that drops to the user, su or runuser in a root
// terminal), which the helper's user may not open by name.
TEST_F(HelperProgramTest, ALogLinkedToAStandardErrorThatIsRootsPipeIsWrittenThere)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "root makes the pipe";
    const std::string log = helper.LogPath();
    std::filesystem::create_directories(std::filesystem::path(log).parent_path());
    std::filesystem::create_symlink("/dev/stderr", log);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    helper.RunAsUnprivilegedUser();
    helper.UseStandardOutputs(ends[1], ends[1]);
    Start();
    close(ends[1]);
    const std::string said = ReadUntilItHolds(ends[0], " [INFO] TravokHTTPServer is trying to listen port");
    close(ends[0]);
    EXPECT_NE(said.find(" [INFO] TravokHTTPServer is trying to listen port"), std::string::npos) << said;
    EXPECT_EQ(said.find("nothing will be logged"), std::string::npos) << said;
}

TEST_F(HelperProgramTest, ALogLinkedToAStandardErrorThatIsASharedFileKeepsItsModeAndLines)
{
    const std::string log = helper.LogPath();
    std::filesystem::create_directories(std::filesystem::path(log).parent_path());
    std::filesystem::create_symlink("/dev/stderr", log);
    const std::string session = helper.Home() + "/.xsession-errors";
    // Beyond the log's limit of 1 MiB already: the 500th line of the log would empty a log of its own.
    const std::string before = "another program's line\n" + std::string(1 << 20, '.') + "\n";
    std::ofstream(session) << before;
    std::filesystem::permissions(session, std::filesystem::perms(0644),
                                 std::filesystem::perm_options::replace);
    const int error = open(session.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(error, 0);
    helper.SetSetting("Travok_Helper", "DebugLogging", "1");
    helper.UseStandardOutputs(error, error);
    Start();
    close(error);
    const auto LoggedLines = [&] {
        const std::string after = ReadText(session);
        return after.size() < before.size()
                   ? 0
                   : std::count(after.begin() + long(before.size()), after.end(), '\n');
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (LoggedLines() <= 510 && ReadText(session).rfind(before, 0) == 0
           && std::chrono::steady_clock::now() < end)
        for (int request = 0; request < 20; ++request)
            Send("GET", "/api/v1/progress?submitId=1");  // one debug line each
    EXPECT_GT(LoggedLines(), 510);
    EXPECT_EQ(ReadText(session).rfind(before, 0), 0u) << "the other programs' lines are gone";
    EXPECT_EQ(std::filesystem::status(session).permissions(), std::filesystem::perms(0644));
}

// Standard output and error on a full pipe that the shell and the other programs of a pipeline share:
// the helper's lines wait for room without making the shared description non-blocking, so another writer
// of it gets no EAGAIN, and the description's flags stay as they were.
TEST_F(HelperProgramTest, AnOutputSharedWithOtherWritersKeepsItsFlags)
{
    travok::testing::SharedPipeWatch watch;
    helper.UseStandardOutputs(watch.WriteEnd(), watch.WriteEnd());
    Start();
    // Its address line waits for room for half a second, then the helper goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(Send("GET", "/api/v1/ping").body, kPingBody);
    watch.Stop();
    EXPECT_FALSE(watch.SawNonBlocking());
    EXPECT_EQ(watch.FailedWrites(), 0);
    EXPECT_EQ(watch.FlagsNow(), watch.FlagsBefore());
}

// The same for a log folder that its user may not write (uid 65534 when the test runs as root, whom no
// mode keeps out).
TEST_F(HelperProgramTest, ALogFolderTheUserMayNotWriteIsSaidAtStart)
{
    const std::string logs = helper.Home() + "/.local/share/Velmora/TravokHelper/logs";
    std::filesystem::create_directories(logs);
    std::filesystem::permissions(logs,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::replace);
    helper.RunAsUnprivilegedUser();
    ASSERT_TRUE(helper.Start());
    ASSERT_NE(helper.WaitUntilServing(), 0) << helper.StandardError();
    EXPECT_EQ(helper.StandardError(), "Travok_Helper: nothing will be logged: " + logs
                                          + "/log.txt cannot be written (Permission denied)\n");
}

// Under the offscreen platform nobody can be asked whether a page may use the helper: its
// requests, the preflight first, are refused and nothing is stored.
TEST_F(HelperProgramTest, PagesOfNewOriginsAreRefusedWhenNobodyCanBeAsked)
{
    Start();
    const std::string page = "Origin: http://page.example\r\n";
    const Reply preflight =
        Send("OPTIONS", "/api/v1/editJob", page + "Access-Control-Request-Method: POST\r\n");
    EXPECT_EQ(preflight.statusLine, "HTTP/1.1 403 Forbidden");
    // A page that calls again until the user answered learns that nobody will.
    Reply call = Send("GET", "/api/v1/ping", page);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (call.body == "{\"error\":\"Forbidden origin\",\"status\":false}"
           && std::chrono::steady_clock::now() < end)
        call = Send("GET", "/api/v1/ping", page);
    EXPECT_EQ(call.statusLine, "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(
        call.body,
        "{\"error\":\"Forbidden origin: nobody can be asked whether this page may use Travok_Helper (no "
        "display that a user sees, or enough pages asked about); it is refused until Travok_Helper starts "
        "again, unless its origin is in the setting AllowedOrigins\",\"status\":false}");
    EXPECT_EQ(Send("GET", "/api/v1/ping").body, kPingBody) << "local programs send no Origin";
    EXPECT_EQ(Send("POST", "/api/v1/exit").statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(helper.WaitForExit(10000), 0);
    std::ifstream settings(helper.Home() + "/.config/Velmora/Travok_Helper.conf");
    std::ostringstream stored;
    stored << settings.rdbuf();
    EXPECT_EQ(stored.str().find("page.example"), std::string::npos) << stored.str();
}

// A desktop session lists its own folder before /etc/xdg in XDG_CONFIG_DIRS: the files of every folder
// count, the organisation's and the workflow server's among them.
TEST_F(HelperProgramTest, EveryFolderOfTheSystemsSettingsCounts)
{
    const std::string session = helper.Home() + "/etc-session";
    const std::string system = helper.Home() + "/etc";
    auto write = [](const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "[General]\n" << text;
    };
    write(session + "/Velmora.conf", "AllowedOrigins=http://session.example\n");
    write(system + "/Velmora/Travok_Helper.conf", "AllowedOrigins=http://admin.example\nDebugLogging=1\n");
    write(system + "/Velmora/Travok Server.conf", "AllowedOrigins=http://server.example\n");
    helper.SetEnvironment("XDG_CONFIG_DIRS", session + ":relative:" + system);
    Start();
    for (const char* origin : {"http://session.example", "http://admin.example", "http://server.example"})
        EXPECT_EQ(Send("GET", "/api/v1/ping", std::string("Origin: ") + origin + "\r\n").body, kPingBody)
            << origin;
    // Debug lines: DebugLogging of the second folder holds.
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?4711").body, "{\"status\":false}");
    EXPECT_TRUE(helper.LogHas("[DEBUG] Request jobInEdit response")) << ReadText(helper.LogPath());
}

// An administrator writes origins as an address bar shows them: each is brought to the form browsers
// send, and one that still can be no origin is named at the start, on standard error and in the log.
TEST_F(HelperProgramTest, AdministratorsOriginsMatchWhatBrowsersSend)
{
    const std::string system = helper.Home() + "/etc";
    const std::string file = system + "/Velmora/Travok_Helper.conf";
    std::filesystem::create_directories(system + "/Velmora");
    std::ofstream(file) << "[General]\nAllowedOrigins=https://dflt.test:443, http://plain.test:80, "
                           "https://path.test:8443/app/index.html, tws.bare.test, https://idn-bücher.test, "
                           "https://caf\xE9.test\n";
    helper.SetEnvironment("XDG_CONFIG_DIRS", system);
    Start();
    for (const char* origin : {"https://dflt.test", "http://plain.test", "https://path.test:8443",
                               "https://xn--idn-bcher-u9a.test"})
        EXPECT_EQ(Send("GET", "/api/v1/ping", std::string("Origin: ") + origin + "\r\n").body, kPingBody)
            << origin;
    const std::string named = "AllowedOrigins in " + file
                              + ", line 2, holds \"tws.bare.test\", which can be no web page's origin (a "
                                "browser sends \"https://host\" or \"http://host:port\"): it is ignored";
    // A byte that is no UTF-8 is shown as the project shows bytes from elsewhere.
    const std::string odd = "AllowedOrigins in " + file
                            + ", line 2, holds \"https://caf\\xE9.test\", which can be no web page's origin "
                              "(a browser sends \"https://host\" or \"http://host:port\"): it is ignored";
    EXPECT_EQ(helper.StandardError(), "Travok_Helper: " + named + "\nTravok_Helper: " + odd + "\n");
    EXPECT_TRUE(helper.LogHas("[WARNING] " + named)) << ReadText(helper.LogPath());
}

// Settings files as administrators write them, the helper started on them as an ordinary user: a note
// after the section's name and after the list, the list set twice, a wildcard, an IPv6 address with an
// IPv4 part, an extension's origin, and a system file the user may not read. What the helper cannot use is
// named at the start, and a page that nobody can be asked about learns that a file was not read.
TEST_F(HelperProgramTest, AdministratorsSettingsFilesAreReadAsQtReadsThemAndWhatIsUnusedIsNamed)
{
    travok::testing::TemporaryFolder folders("helper-system-settings");
    travok::testing::HandOverToUnprivilegedUser(folders.Path());
    const std::string session = folders.Path() + "/session";
    const std::string system = folders.Path() + "/xdg";
    const std::string hidden = session + "/Velmora.conf";
    const std::string file = system + "/Velmora/Travok_Helper.conf";
    std::filesystem::create_directories(session);
    std::filesystem::create_directories(system + "/Velmora");
    std::ofstream(hidden) << "[General]\nAllowedOrigins=https://hidden.test\n";
    // Root's file, as in /etc/xdg; a user's own without any right where the test runs as that user.
    ASSERT_EQ(::chmod(hidden.c_str(), ::geteuid() == 0 ? 0600 : 0), 0);
    std::ofstream(file)
        << "[General]\r\n"
           "AllowedOrigins=https://old.test\r\n"
           "AllowedOrigins=https://a.test:8443, https://*.example.com, http://[::ffff:127.0.0.1]:8080, "
           "chrome-extension://ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP ; old https://commented.test:8443\r\n";
    // The organisation's file, with old Macintosh line ends.
    std::ofstream(system + "/Velmora.conf")
        << "[General] ; site defaults\rAllowedOrigins=https://site.test\r";
    helper.SetEnvironment("XDG_CONFIG_DIRS", session + ":" + system);
    helper.RunAsUnprivilegedUser();
    ASSERT_TRUE(helper.Start());
    port = helper.WaitUntilServing();
    ASSERT_NE(port, 0) << helper.StandardError();
    const auto ping = [&](const std::string& origin) {
        return helper.Exchange(port, MakeRequest("GET", "/api/v1/ping", port, "Origin: " + origin + "\r\n"));
    };
    for (const char* origin : {"https://a.test:8443", "http://[::ffff:7f00:1]:8080",
                               "chrome-extension://abcdefghijklmnopabcdefghijklmnop", "https://site.test"})
        EXPECT_EQ(ping(origin).body, kPingBody) << origin;
    for (const char* origin : {"https://commented.test:8443", "https://old.test", "https://hidden.test"}) {
        Reply refused = ping(origin);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (refused.body == "{\"error\":\"Forbidden origin\",\"status\":false}"
               && std::chrono::steady_clock::now() < end)
            refused = ping(origin);
        EXPECT_EQ(
            refused.body,
            "{\"error\":\"Forbidden origin: nobody can be asked whether this page may use Travok_Helper "
            "(no display that a user sees, or enough pages asked about); it is refused until "
            "Travok_Helper starts again. A settings file that may allow its origin (AllowedOrigins) "
            "cannot be read by this user: Travok_Helper's log names it\",\"status\":false}")
            << origin;
    }
    const std::vector<std::string> named = {
        hidden + " cannot be read (Permission denied): none of its settings are used",
        file + ": \"AllowedOrigins\" is set on lines 2 and 3, and Qt reads line 3 only",
        "AllowedOrigins in " + file
            + ", line 3, holds \"https://*.example.com\": a wildcard matches no page (a browser sends its "
              "page's own host): it is ignored; list each origin"};
    std::string said;
    for (const std::string& line : named) {
        said += "Travok_Helper: " + line + "\n";
        EXPECT_TRUE(helper.LogHas("[WARNING] " + line)) << ReadText(helper.LogPath());
    }
    EXPECT_EQ(helper.StandardError(), said);
}

// The session's end (SIGTERM) or a closed terminal (SIGHUP) closes a question about a page's origin
// that is still open: nobody answered it, and the log does not say that the user denied the page.
class HelperOpenQuestionTest : public HelperProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(HelperOpenQuestionTest, IsNoDenialWhenTheHelperEnds)
{
    if (!std::filesystem::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    travok::testing::XvfbServer display({"-screen", "0", "800x600x24"});
    ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start";
    helper.SetEnvironment("DISPLAY", display.Display());
    helper.UnsetEnvironment("QT_QPA_PLATFORM");
    helper.UnsetEnvironment("WAYLAND_DISPLAY");
    Start();
    EXPECT_EQ(Send("GET", "/api/v1/ping", "Origin: https://page.example\r\n").body,
              "{\"error\":\"Forbidden origin\",\"status\":false}");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!LogHas(helper, "Asking the user whether https://page.example may use the helper")
           && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    helper.Signal(GetParam());
    EXPECT_EQ(helper.WaitForExit(10000), 0);
    EXPECT_FALSE(LogHas(helper, "denied")) << ReadText(helper.LogPath());
    EXPECT_TRUE(LogHas(helper,
                       "Nobody answered whether https://page.example may use the helper: its question "
                       "closed as the helper ended"))
        << ReadText(helper.LogPath());
}

INSTANTIATE_TEST_SUITE_P(Signals, HelperOpenQuestionTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Terminate" : "HangUp");
                         });

TEST_F(HelperProgramTest, AllowAnyOriginAdmitsEveryPage)
{
    helper.SetSetting("Travok_Helper", "AllowAnyOrigin", "true");
    Start();
    const std::string page = "Origin: http://page.example\r\n";
    EXPECT_EQ(Send("OPTIONS", "/api/v1/editJob", page + "Access-Control-Request-Method: POST\r\n").statusLine,
              "HTTP/1.1 200 OK");
    EXPECT_EQ(Send("GET", "/api/v1/ping", page).body, kPingBody);
}

// Heads that two readers could take differently (where the body ends, which host or page is meant,
// what a line or a method is) are answered 400 and their connection closed: the exit request hidden
// behind each never runs.
TEST_F(HelperProgramTest, AmbiguousHeadsAreRefusedAndNothingBehindThemRuns)
{
    Start();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string exit = "POST /api/v1/exit HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n";
    const std::string chunked = host + "Transfer-Encoding: chunked\r\n";
    struct Case {
        const char* name;
        std::string head;
        std::string body;
        std::string requestLine = "POST /api/v1/ping HTTP/1.1";
    };
    const Case cases[] = {
        {"LengthThenChunked", host + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n"},
        {"ChunkedThenLength", host + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", "0\r\n\r\n"},
        {"TwoLengths", host + "Content-Length: 0\r\nContent-Length: 5\r\n", "abcde"},
        {"SignedLength", host + "Content-Length: +5\r\n", "abcde"},
        {"ListOfLengths", host + "Content-Length: 5, 5\r\n", "abcde"},
        {"ChunkedNotLast", host + "Transfer-Encoding: chunked, identity\r\n", "0\r\n\r\n"},
        {"TwoHosts", "Host: page.example\r\n" + host, ""},
        {"NoHost", "", ""},
        {"FoldedHost", "Host:\r\n 127.0.0.1:" + std::to_string(port) + "\r\n", ""},
        {"FoldedAfterHost", host + " page.example\r\n", ""},
        {"LineWithoutColon", host + "garbage\r\n", ""},
        {"SpaceBeforeColon", host + "Content-Length : 5\r\n", "abcde"},
        {"NulInValue", host + "X: a" + std::string(1, '\0') + "b\r\n", ""},
        {"BareCarriageReturnInValue", host + "X: a\rb\r\n", ""},
        {"BadChunkSize", chunked, "zz\r\n"},
        {"ChunkWithoutLineEnd", chunked, "5\r\nhelloXX0\r\n\r\n"},
        {"LowerCaseMethod", host, "", "post /api/v1/ping HTTP/1.1"},
        {"TwoOrigins", host + "Origin: http://localhost:3000\r\nOrigin: http://page.example\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client connection(port);
        connection.Send(c.requestLine + "\r\n" + c.head + "\r\n" + c.body + exit);
        EXPECT_EQ(connection.Read().statusLine, "HTTP/1.1 400 Bad Request");
        EXPECT_TRUE(connection.ClosedByServer());
    }
    EXPECT_EQ(Send("GET", "/api/v1/ping").body, kPingBody);
    EXPECT_EQ(helper.WaitForExit(0), -2) << "a hidden exit ran";
}

// The connections of the last run that linger (TIME-WAIT) do not keep a restarted helper off its
// port; a second helper beside a running one still cannot listen on that port.
TEST_F(HelperProgramTest, RestartTakesItsPortBackButTwoHelpersNeverShareOne)
{
    Start();
    Client exitCall(port);
    exitCall.Send(MakeRequest("POST", "/api/v1/exit", port));
    EXPECT_EQ(exitCall.Read().statusLine, "HTTP/1.1 200 OK");
    // The helper closes first: its side of the connection lingers.
    EXPECT_TRUE(exitCall.ClosedByServer());
    ASSERT_EQ(helper.WaitForExit(10000), 0);
    ASSERT_FALSE(helpertest::IsBindable(port)) << "no connection of the last run lingers";

    HelperProcess restarted;
    ASSERT_TRUE(restarted.Start());
    EXPECT_EQ(restarted.WaitUntilServing(), port);
    HelperProcess beside;
    ASSERT_TRUE(beside.Start());
    const unsigned short besidePort = beside.WaitUntilServing();
    EXPECT_NE(besidePort, 0);
    EXPECT_NE(besidePort, port);
}

// Without a display and without QT_QPA_PLATFORM the helper says what it needs and ends with an
// error, as no crash: no dump is written.
TEST_F(HelperProgramTest, WithoutADisplayItSaysWhatItNeedsAndEndsWithoutADump)
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        helper.UnsetEnvironment(name);
    ASSERT_TRUE(helper.Start());
    EXPECT_GT(helper.WaitForExit(20000), 0) << "ended by a signal (-1) or still running (-2)";
    EXPECT_NE(helper.StandardError().find("QT_QPA_PLATFORM=offscreen"), std::string::npos)
        << helper.StandardError();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(helper.DumpFolder(), error))
        ADD_FAILURE() << "crash dump folder holds " << entry.path();
}

// A home whose name is no UTF-8 text, without XDG variables: Qt would keep the helper's lock,
// settings, documents, log and crash dumps in a twin of it, named with the replacement character. The
// helper does not start, names the folder, and writes nothing anywhere.
TEST_F(HelperProgramTest, AHomeWhoseNameIsNoTextIsRefusedWithoutATwin)
{
    travok::testing::TemporaryFolder base("helper-odd-home");
    const std::string home = base.File("caf\xE9");
    std::filesystem::create_directory(home);
    helper.SetEnvironment("HOME", home);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"})
        helper.UnsetEnvironment(name);
    ASSERT_TRUE(helper.Start());
    EXPECT_EQ(helper.WaitForExit(20000), 1) << "ended by a signal (-1) or still running (-2)";
    EXPECT_EQ(helper.StandardError(), "Travok_Helper does not start: the folder \"" + base.Path()
                                          + "/caf\\xE9\" (HOME) has a name that is no valid UTF-8 text, and Qt "
                                            "would keep the helper's settings, documents, log and crash dumps "
                                            "in a folder of another name. Nothing was written.\n");
    EXPECT_EQ(travok::testing::RawNames(base.Path()), std::vector<std::string>{"caf\xE9"});
    EXPECT_TRUE(travok::testing::RawNames(home).empty());
}

struct TwinFolderCase {
    const char* name;
    const char* variable;  // set to value; null: the user-dirs file names the Documents folder
    const char* value;
    const char* refused;  // the folder named, relative to the working folder or to "<home>"
    const char* source;   // where its name comes from; "<config>" stands for the user-dirs file's folder
};

void PrintTo(const TwinFolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class HelperTwinFolderTest : public HelperProgramTest,
                             public ::testing::WithParamInterface<TwinFolderCase> {};

// Qt takes a relative XDG variable as it stands (from the working folder), and the Documents folder from
// the user-dirs file: a name there that is no UTF-8 text would make a twin too. The helper does not
// start, names the folder and where its name comes from, and writes nothing anywhere.
TEST_P(HelperTwinFolderTest, IsRefusedWithoutATwin)
{
    const TwinFolderCase& c = GetParam();
    travok::testing::TemporaryFolder working("helper-twin-working");
    travok::testing::TemporaryFolder config("helper-twin-config");
    helper.SetWorkingFolder(working.Path());
    std::string refused = c.refused;
    if (c.variable) {
        helper.SetEnvironment(c.variable, c.value);
    } else {
        std::ofstream(config.File("user-dirs.dirs")) << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                     << c.value << "\n";
        helper.SetEnvironment("XDG_CONFIG_HOME", config.Path());
        refused = helper.Home() + refused.substr(std::string("<home>").size());
    }
    std::string source = c.source;
    if (source.find("<config>") != std::string::npos)
        source.replace(source.find("<config>"), 8, config.Path());
    ASSERT_TRUE(helper.Start());
    EXPECT_EQ(helper.WaitForExit(20000), 1) << "ended by a signal (-1) or still running (-2)";
    EXPECT_EQ(helper.StandardError(), "Travok_Helper does not start: the folder \"" + refused + "\" (" + source
                                          + ") has a name that is no valid UTF-8 text, and Qt would keep the "
                                            "helper's settings, documents, log and crash dumps in a folder of "
                                            "another name. Nothing was written.\n");
    EXPECT_TRUE(travok::testing::RawNames(working.Path()).empty());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(helper.Home()))
        EXPECT_EQ(entry.path().string().find("\xEF\xBF\xBD"), std::string::npos)
            << "a twin: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, HelperTwinFolderTest,
    ::testing::Values(
        TwinFolderCase{"RelativeConfig", "XDG_CONFIG_HOME", "rel\xE9", "rel\\xE9", "XDG_CONFIG_HOME"},
        TwinFolderCase{"RelativeData", "XDG_DATA_HOME", "reld\xE9", "reld\\xE9", "XDG_DATA_HOME"},
        TwinFolderCase{"RelativeCache", "XDG_CACHE_HOME", "relc\xE9", "relc\\xE9", "XDG_CACHE_HOME"},
        TwinFolderCase{"DocumentsInUserDirs", nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/Dok\xE9\"",
                       "<home>/Dok\\xE9", "XDG_DOCUMENTS_DIR in \"<config>/user-dirs.dirs\""}),
    [](const ::testing::TestParamInfo<TwinFolderCase>& info) { return info.param.name; });

TEST_F(HelperProgramTest, StartLinesNameTheAddressAndTheLog)
{
    Start();
    const std::string output = helper.StandardOutput();
    EXPECT_NE(output.find("http://127.0.0.1:" + std::to_string(port) + "/api/v1/"), std::string::npos)
        << output;
    EXPECT_NE(output.find(helper.LogPath()), std::string::npos) << output;
}

TEST_F(HelperProgramTest, ExitRouteAnswersAndEndsTheProgram)
{
    helper.SetSetting("Travok_Helper", "DebugLogging", "1");
    Start();
    const Reply reply = Send("POST", "/api/v1/exit");
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.body, "{\"status\":true}");
    EXPECT_EQ(helper.WaitForExit(10000), 0);
    EXPECT_TRUE(LogHas(helper, "[DEBUG] TravokHelperApp::Finalize"));
    EXPECT_THROW(Exchange(port, MakeRequest("GET", "/api/v1/ping", port)), std::runtime_error);
}

TEST_F(HelperProgramTest, TerminationSignalEndsTheProgramNormally)
{
    helper.SetSetting("Travok_Helper", "DebugLogging", "1");
    Start();
    helper.Signal(SIGTERM);
    EXPECT_EQ(helper.WaitForExit(10000), 0);
    // Once from the signal, once more from main: the second finds the servers stopped.
    const std::vector<std::string> lines = helper.LogLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("[DEBUG] TravokHelperApp::Finalize") != std::string::npos;
                            }),
              2);
}

TEST_F(HelperProgramTest, TakenPortsAreSkipped)
{
    // The last port unless closed connections of an earlier run still hold it.
    const unsigned short expected = helpertest::IsBindable(kFirstPort + 2) ? kFirstPort + 2 : kFirstPort + 1;
    if (!helpertest::IsBindable(expected))
        GTEST_SKIP() << "the later ports are still held by an earlier run's closed connections";
    std::vector<std::unique_ptr<OccupiedPort>> taken;
    for (unsigned short other = kFirstPort; other < expected; ++other)
        taken.push_back(std::make_unique<OccupiedPort>(other));
    Start();
    EXPECT_EQ(port, expected);
    for (unsigned short other = kFirstPort; other < expected; ++other)
        EXPECT_TRUE(
            LogHas(helper, "Failed to start TravokHTTPServer. Port already used " + std::to_string(other)));
    EXPECT_EQ(Send("GET", "/api/v1/ping").body, kPingBody);
}

// Whoever started it learns why it did not serve, and so does a script from the exit code.
TEST_F(HelperProgramTest, NoFreePortEndsTheProgramWithAnError)
{
    const OccupiedPort first(kFirstPort);
    const OccupiedPort second(kFirstPort + 1);
    const OccupiedPort third(kFirstPort + 2);
    ASSERT_TRUE(helper.Start());
    EXPECT_EQ(helper.WaitForExit(10000), 1);
    EXPECT_TRUE(LogHas(helper, "There are no free ports in range."));
    EXPECT_EQ(helper.StandardError(),
              "Travok_Helper cannot serve on 127.0.0.1, ports 55150 to 55152: No free ports in range\n");
    EXPECT_EQ(helper.StandardOutput(), "");
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        names.push_back(entry.path().string());
    return Sorted(names);
}

// One helper per user: a second start in the same home names the running helper and ends without
// touching its jobs; a helper of another user takes the next free port.
TEST_F(HelperProgramTest, ASecondHelperOfTheSameUserEndsAndTouchesNothing)
{
    Start();
    const std::string downloads = helper.DocumentsFolder() + "/VelmoraTravokDocuments";
    const std::string edited = downloads + "/300/r.pdf";
    std::filesystem::create_directories(downloads + "/300");
    std::ofstream(edited) << "my edits";
    const std::vector<std::string> before = FolderEntries(helper.Home());
    const std::string logBefore = ReadText(helper.LogPath());

    HelperProcess second;
    second.UseHomeOf(helper);
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(second.WaitForExit(10000), 1);
    EXPECT_EQ(second.StandardError(), "Travok_Helper already runs for this user (process "
                                          + std::to_string(helper.Pid())
                                          + ") at http://127.0.0.1:" + std::to_string(port) + "/api/v1/\n");
    EXPECT_EQ(second.StandardOutput(), "");
    EXPECT_EQ(ReadText(edited), "my edits");
    EXPECT_EQ(FolderEntries(helper.Home()), before);
    EXPECT_EQ(ReadText(helper.LogPath()), logBefore);
    EXPECT_EQ(Send("GET", "/api/v1/ping").body, kPingBody);

    HelperProcess otherUser;
    ASSERT_TRUE(otherUser.Start());
    const unsigned short otherPort = otherUser.WaitUntilServing();
    EXPECT_NE(otherPort, 0);
    EXPECT_NE(otherPort, port);
}

// Launchers leave standard output and error on a pipe whose reader has gone (one that read them and
// ended) or on a full pipe that nobody reads (a stopped reader), or start the helper with descriptors 0, 1
// and 2 closed: it serves all the same, and its lock file names it to a later start (no line meant for
// standard output went into it).
enum class Launcher { DescriptorsClosed, OutputsReaderGone, OutputsFull };

class HelperStandardDescriptorsTest : public HelperProgramTest,
                                      public ::testing::WithParamInterface<Launcher> {};

TEST_P(HelperStandardDescriptorsTest, TheHelperServesAndALaterStartNamesIt)
{
    if (GetParam() == Launcher::DescriptorsClosed)
        helper.CloseStandardDescriptors();
    else if (GetParam() == Launcher::OutputsReaderGone)
        helper.LoseStandardOutputsReader();
    else
        helper.FillStandardOutputs();
    Start();
    EXPECT_EQ(Send("GET", "/api/v1/ping").body, kPingBody);
    HelperProcess second;
    second.UseHomeOf(helper);
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(second.WaitForExit(10000), 1);
    EXPECT_EQ(second.StandardError(), "Travok_Helper already runs for this user (process "
                                          + std::to_string(helper.Pid())
                                          + ") at http://127.0.0.1:" + std::to_string(port) + "/api/v1/\n");
    EXPECT_EQ(helper.WaitForExit(0), -2) << "the helper ended";
}

std::string LauncherName(const ::testing::TestParamInfo<Launcher>& info)
{
    switch (info.param) {
    case Launcher::DescriptorsClosed:
        return "DescriptorsClosed";
    case Launcher::OutputsReaderGone:
        return "OutputsReaderGone";
    case Launcher::OutputsFull:
        break;
    }
    return "OutputsFull";
}

INSTANTIATE_TEST_SUITE_P(Launchers, HelperStandardDescriptorsTest,
                         ::testing::Values(Launcher::DescriptorsClosed, Launcher::OutputsReaderGone,
                                           Launcher::OutputsFull),
                         LauncherName);

// However the helper ended, killed too, the next start of the user serves again.
TEST_F(HelperProgramTest, AStartAfterTheHelperWasKilledServes)
{
    Start();
    helper.Signal(SIGKILL);
    ASSERT_EQ(helper.WaitForExit(10000), -1);
    HelperProcess next;
    next.UseHomeOf(helper);
    ASSERT_TRUE(next.Start());
    EXPECT_NE(next.WaitUntilServing(), 0) << next.StandardError();
}

// What operations killed with the helper left half-done in its folders goes at the next start, each
// part named in the log; the user's own hidden files stay.
TEST_F(HelperProgramTest, AStartClearsWhatAKilledRunLeftHalfDone)
{
    Start();
    helper.Signal(SIGKILL);
    ASSERT_EQ(helper.WaitForExit(10000), -1);
    const std::string data = helper.Home() + "/.local/share/Velmora/TravokHelper";
    const std::string killedCopy =
        data + "/" + travok::hidden::PartName(".~#~notes", "copying", 0, helper.Pid());
    const std::string killedRemoval = data + "/logs/.~#~_del_old_1a2b3";
    std::filesystem::create_directories(killedRemoval);
    std::ofstream(killedRemoval + "/old.txt") << "half removed";
    std::ofstream(killedCopy) << "half copied";
    std::ofstream(data + "/.notes") << "the user's";

    HelperProcess next;
    next.UseHomeOf(helper);
    ASSERT_TRUE(next.Start());
    ASSERT_NE(next.WaitUntilServing(), 0) << next.StandardError();
    EXPECT_FALSE(std::filesystem::exists(killedCopy));
    EXPECT_FALSE(std::filesystem::exists(killedRemoval));
    EXPECT_EQ(ReadText(data + "/.notes"), "the user's");
    EXPECT_TRUE(LogHas(next, "Removed " + killedCopy + ", left by an operation that was interrupted."));
}

// "DebugLogging" comes from the workflow server's store when the helper's own gives 0 or nothing.
TEST_F(HelperProgramTest, DebugLoggingFallsBackToTheServerStore)
{
    helper.SetSetting("Travok Server", "DebugLogging", "5");
    Start();
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit").body, "{\"status\":false}");
    EXPECT_EQ(Send("POST", "/api/v1/exit").statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(helper.WaitForExit(10000), 0);
    EXPECT_TRUE(LogHas(helper, "[DEBUG] Request jobInEdit response: {\"status\":false}"));
}

TEST_F(HelperProgramTest, NoDebugLinesWhenBothStoresSayZero)
{
    helper.SetSetting("Travok_Helper", "DebugLogging", "0");
    helper.SetSetting("Travok Server", "DebugLogging", "0");
    Start();
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit").body, "{\"status\":false}");
    EXPECT_EQ(Send("POST", "/api/v1/exit").statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(helper.WaitForExit(10000), 0);
    EXPECT_FALSE(LogHas(helper, "[DEBUG]"));
    EXPECT_TRUE(LogHas(helper, "[INFO] TravokHTTPServer is trying to listen port " + std::to_string(port)));
}

}  // namespace
