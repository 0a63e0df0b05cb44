/*
 * Runs the HTTP server end to end over loopback and checks what clients get back. It covers the
 * choice of a port in a range, the reply fields and JSON bodies, exit and stop, a full worker
 * pool, and the refusals of foreign hosts, origins, browser loads, other users' connections, bad
 * heads and non-JSON bodies. The fixture's Start picks a free port, builds a config from the test
 * log and routes, lets the test adjust it, and starts a RunningServer, waiting until it listens.
 * Tests then talk to it through Exchange or Client. The routes' gates hold handlers on the workers
 * or on the I/O thread, so a test can fill them on purpose.
 */
#include "ServerTestSupport.h"
#include "httpserver/server/PeerSocketOwner.h"
#include "testing/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace httptest;

namespace {

std::string Ping(unsigned short port, const std::string& extraFields = "")
{
    // Only the status line is returned; extraFields are added to the request's head.
    return Exchange(port, MakeRequest("POST", "/api/v1/ping", port, extraFields)).statusLine;
}

QStringList Matching(const QStringList& lines, const QString& part)
{
    // QStringList::filter keeps the lines that contain part, matched case-sensitively by default.
    return lines.filter(part);
}

}  // namespace

class ServerTest : public ::testing::Test {
protected:
    // adjust runs after MakeConfig, so it can override any default the fixture sets.
    void Start(const std::function<void(HTTPConfig&)>& adjust = nullptr)
    {
        // The port is held only to learn a free number, and released so that the server can bind
        // it.
        PortBlocker free(1);
        port = free.First();
        free.Release(0);
        HTTPConfig config = MakeConfig(log, port, routes);
        if (adjust)
            adjust(config);
        server = std::make_unique<RunningServer>(std::move(config), routes);
        ASSERT_TRUE(server->WaitUntilListening(port));
    }

    TestLog log;
    // Shared with the server, so that tests reach its gates and recorded failures while it runs.
    std::shared_ptr<TestRoutes> routes = std::make_shared<TestRoutes>();
    std::unique_ptr<RunningServer> server;
    unsigned short port = 0;
};

TEST_F(ServerTest, ServesOnFirstFreePortOfRange)
{
    // Three ports are held and only the third is released, so the first two attempts meet a port
    // in use.
    PortBlocker ports(3);
    const unsigned short first = ports.First();
    ports.Release(2);
    HTTPConfig config = MakeConfig(log, first, routes);
    config.mPortCount = 3;
    RunningServer running(std::move(config), routes);
    ASSERT_TRUE(running.WaitUntilListening(first + 2));
    EXPECT_EQ(Ping(first + 2), "HTTP/1.1 200 OK");

    const QStringList attempts = Matching(log.Lines(), "TravokHTTPServer");
    const QString busy = "[INFO] Failed to start TravokHTTPServer. Port already used %1";
    const QString trying = "[INFO] TravokHTTPServer is trying to listen port %1";
    // One "trying" line per port, each followed by "busy" until the third port, where no failure
    // line follows.
    EXPECT_EQ(attempts, (QStringList{trying.arg(first), busy.arg(first), trying.arg(first + 1),
                                     busy.arg(first + 1), trying.arg(first + 2)}));
}

TEST_F(ServerTest, RunFailsWhenEveryPortIsTaken)
{
    PortBlocker ports(3);
    HTTPConfig config = MakeConfig(log, ports.First(), routes);
    config.mPortCount = 3;
    // A bare server without a manager, so that Run's exception reaches this thread.
    TravokHTTPServerManager::HTTPServer direct(std::move(config));
    try {
        direct.Run();
        // Reached only if Run returns instead of throwing.
        FAIL() << "Run returned";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "No free ports in range");
    }
    const QStringList lines = log.Lines();
    // One "Port already used" line per blocked port, three in all.
    EXPECT_EQ(Matching(lines, "Port already used").size(), 3);
    EXPECT_EQ(lines.last(), "[INFO] There are no free ports in range.");
    direct.Stop();  // after a failed Run: no effect
}

TEST_F(ServerTest, ManagerFinishesWhenNoPortIsFree)
{
    PortBlocker ports(2);
    HTTPConfig config = MakeConfig(log, ports.First(), routes);
    config.mPortCount = 2;
    RunningServer running(std::move(config), routes);
    // Finished is counted through Qt events, so they are processed here until the manager reports
    // its end.
    ASSERT_TRUE(ProcessEventsUntil([&] { return running.FinishedCount() == 1; }));
    running.Manager().Stop();
    // A Stop after the server has finished does not count a second Finished.
    EXPECT_EQ(running.FinishedCount(), 1);
    EXPECT_TRUE(
        log.Lines().contains("[ERROR] TravokHTTPServer thread ended on an error: No free ports in range"));
    // The program tells its starter why it ends.
    EXPECT_EQ(running.Manager().RunFailure(), "No free ports in range");
}

TEST_F(ServerTest, JsonReplyCarriesCorsAndSecurityFields)
{
    Start();
    const Reply reply = Exchange(port, MakeRequest("POST", "/api/v1/ping", port));
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(Sorted(reply.FieldNames()),
              Sorted({"Content-Type", "Access-Control-Allow-Origin", "X-Content-Type-Options",
                      "X-Frame-Options", "Content-Length"}));
    EXPECT_EQ(reply.Field("Content-Type"), "application/json");
    EXPECT_EQ(reply.Field("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(reply.Field("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(reply.Field("X-Frame-Options"), "DENY");
    // 15 is the byte length of the body {"status":true}.
    EXPECT_EQ(reply.Field("Content-Length"), "15");
    EXPECT_EQ(reply.body, "{\"status\":true}");
}

TEST_F(ServerTest, UnmatchedRequestsGet404Or405AsJson)
{
    Start();
    struct Case {
        const char* method;
        const char* path;
        const char* status;
    };
    // An unknown path gets 404 and a known path with another method gets 405; the trailing slash
    // makes a different path, so PUT on it gets 404.
    for (const Case& c : {Case{"GET", "/api/v1/nothing", "HTTP/1.1 404 Not Found"},
                          Case{"GET", "/api/v1/ping", "HTTP/1.1 405 Method Not Allowed"},
                          Case{"DELETE", "/api/v1/ping", "HTTP/1.1 405 Method Not Allowed"},
                          Case{"PUT", "/api/v1/ping/", "HTTP/1.1 404 Not Found"}}) {
        const Reply reply = Exchange(port, MakeRequest(c.method, c.path, port));
        EXPECT_EQ(reply.statusLine, c.status) << c.method << " " << c.path;
        EXPECT_EQ(Sorted(reply.FieldNames()),
                  Sorted({"Access-Control-Allow-Origin", "X-Frame-Options", "Content-Length", "Content-Type",
                          "X-Content-Type-Options"}));
        EXPECT_EQ(reply.Field("Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(reply.Field("X-Frame-Options"), "DENY");
        EXPECT_EQ(reply.Field("Content-Type"), "application/json");
        // The expected body is chosen by the status line.
        EXPECT_EQ(
            reply.body,
            reply.statusLine == "HTTP/1.1 404 Not Found"
                ? "{\"error\":\"Not found: no route of the API has this path\",\"status\":false}"
                : "{\"error\":\"Method not allowed: this route takes another method\",\"status\":false}");
    }
}

TEST_F(ServerTest, OtherMethodsToUnknownPathsGetNoAnswer)
{
    Start();
    Client connection(port);
    connection.Send(MakeRequest("BREW", "/api/v1/nothing", port));
    // An unknown method on an unknown path gets no reply at all; the connection is only closed.
    EXPECT_TRUE(connection.ClosedByServer());
}

TEST_F(ServerTest, PreflightAnswersAndNeverReflectsLineBreaks)
{
    Start();
    struct Case {
        const char* requestField;
        const char* allowHeaders;
    };
    // The requested headers are echoed back, and the field is empty when the request names none.
    for (const Case& c :
         {Case{"Access-Control-Request-Headers: content-type, x-token\r\n", "content-type, x-token"},
          Case{"", ""}}) {
        const Reply reply = Exchange(port, MakeRequest("OPTIONS", "/api/v1/ping", port, c.requestField));
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
        EXPECT_EQ(Sorted(reply.FieldNames()),
                  Sorted({"Access-Control-Allow-Headers", "Access-Control-Allow-Methods",
                          "Access-Control-Allow-Origin", "X-Content-Type-Options", "X-Frame-Options",
                          "Content-Length"}));
        EXPECT_EQ(reply.Field("Access-Control-Allow-Headers"), c.allowHeaders);
        EXPECT_EQ(reply.Field("Access-Control-Allow-Methods"), "PUT, POST, GET, DELETE, OPTIONS");
        EXPECT_EQ(reply.Field("Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(reply.Field("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(reply.Field("X-Frame-Options"), "DENY");
        EXPECT_EQ(reply.Field("Content-Length"), "0");
    }
    // A bare CR never reaches the preflight: the engine refuses the head.
    const Reply refused = Exchange(port, MakeRequest("OPTIONS", "/api/v1/ping", port,
                                                     "Access-Control-Request-Headers: a\rInjected: 1\r\n"));
    EXPECT_EQ(refused.statusLine, "HTTP/1.1 400 Bad Request");
    // The engine's own 400 carries only Content-Length, without the CORS or security fields.
    EXPECT_EQ(refused.FieldNames(), std::vector<std::string>{"Content-Length"});
}

TEST_F(ServerTest, ExitRepliesClosesStopsAndFinishesOnce)
{
    Start();
    Client connection(port);
    connection.Send(MakeRequest("POST", "/api/v1/exit", port));
    const Reply reply = connection.Read();
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    // The exit reply carries no Content-Type, unlike the ping reply.
    EXPECT_EQ(Sorted(reply.FieldNames()),
              Sorted({"Access-Control-Allow-Origin", "X-Frame-Options", "Content-Length"}));
    EXPECT_EQ(reply.Field("Content-Length"), "15");
    EXPECT_EQ(reply.body, "{\"status\":true}");
    // The server closes the connection after the exit reply.
    EXPECT_TRUE(connection.ClosedByServer());

    ASSERT_TRUE(ProcessEventsUntil([&] { return server->FinishedCount() == 1; }));
    server->Manager().Stop();
    // One more pass of events, so that a second Finished would be counted before the check.
    ProcessEventsUntil([] { return true; });
    EXPECT_EQ(server->FinishedCount(), 1);
    // A refused connection shows that the port is closed.
    EXPECT_THROW(Client{port}, std::exception);
    EXPECT_TRUE(log.Lines().contains("[DEBUG] TravokHTTPServer thread finished"));
}

// Exit runs on the I/O thread: it is answered while every worker waits, and the port closes at
// once; the manager stops the rest when the workers are free.
TEST_F(ServerTest, ExitIsAnsweredAndClosesThePortWhileEveryWorkerIsBusy)
{
    Start([](HTTPConfig& config) { config.mWorkerThreads = 2; });
    const std::string block = MakeRequest("POST", "/api/v1/block", port);
    // Two blocking requests hold both workers.
    auto first = std::async(std::launch::async, Exchange, port, block);
    auto second = std::async(std::launch::async, Exchange, port, block);
    // Waits until both handlers are inside the gate, so that no worker is free for the exit.
    routes->gate.WaitForArrivals(2);

    const Reply reply = Exchange(port, MakeRequest("POST", "/api/v1/exit", port));
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.body, "{\"status\":true}");
    // Without events processed here: the manager's stop waits for the handlers.
    bool closed = false;
    // Up to 1000 tries 10 ms apart, about ten seconds; the first connection that fails marks the
    // port closed.
    for (int attempt = 0; attempt < 1000 && !closed; ++attempt) {
        try {
            Client probe(port);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } catch (const std::exception&) {
            closed = true;
        }
    }
    EXPECT_TRUE(closed) << "the port still takes connections";

    // Releases the workers; only then can the manager finish.
    routes->gate.Open();
    ASSERT_TRUE(ProcessEventsUntil([&] { return server->FinishedCount() == 1; }));
    first.wait();
    second.wait();
}

// An owner that stops the servers itself is asked to, and the server serves on until it does.
TEST_F(ServerTest, ExitAsksTheOwnerToStop)
{
    std::atomic<int> asked{0};
    // With mOnStopRequested set, the exit only calls it, and the server keeps listening.
    Start([&asked](HTTPConfig& config) { config.mOnStopRequested = [&asked] { ++asked; }; });
    EXPECT_EQ(Exchange(port, MakeRequest("POST", "/api/v1/exit", port)).body, "{\"status\":true}");
    ASSERT_TRUE(ProcessEventsUntil([&] { return asked == 1; }));
    EXPECT_EQ(Ping(port), "HTTP/1.1 200 OK");
    server->Manager().Stop();
    // Stop is checked without processing events, and Finished is counted once.
    EXPECT_EQ(server->FinishedCount(), 1);
}

TEST_F(ServerTest, FullPoolAnswers503AsJsonWithCorsField)
{
    Start([](HTTPConfig& config) {
        config.mWorkerThreads = 1;
        // One worker and a queue of one: a single blocked request fills the worker, the next fills
        // the queue, and a third is refused.
        config.mMaxQueueSize = 1;
    });
    const std::string block = MakeRequest("POST", "/api/v1/block", port);
    // Holds the only worker.
    auto running = std::async(std::launch::async, Exchange, port, block);
    routes->gate.WaitForArrivals(1);
    // One of these two waits in the queue, the other finds it full.
    auto second = std::async(std::launch::async, Exchange, port, block);
    auto third = std::async(std::launch::async, Exchange, port, block);
    // It cannot be known which of the two arrives first; whichever completes first is the refused
    // one.
    std::future<Reply>* refused = nullptr;
    ASSERT_TRUE(ProcessEventsUntil([&] {
        for (auto* candidate : {&second, &third})
            if (candidate->wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                refused = candidate;
        return refused != nullptr;
    }));
    const Reply reply = refused->get();
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(Sorted(reply.FieldNames()),
              Sorted({"Access-Control-Allow-Origin", "Content-Length", "Content-Type",
                      "X-Content-Type-Options", "X-Frame-Options"}));
    EXPECT_EQ(reply.Field("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(reply.body,
              "{\"error\":\"Busy: Travok_Helper has too many requests waiting; try again "
              "later\",\"status\":false}");

    routes->gate.Open();
    // The other request waited in the queue and is served once the gate opens.
    std::future<Reply>& queued = refused == &second ? third : second;
    EXPECT_EQ(queued.get().body, "released");
    EXPECT_EQ(running.get().body, "released");
}

TEST_F(ServerTest, ForeignHostIsRefused)
{
    Start();
    // One host has a wrong name; the other has the right address with a wrong port.
    for (const std::string& host : {std::string("evil.example:") + std::to_string(port),
                                    std::string("127.0.0.1:") + std::to_string(port + 1)}) {
        const Reply reply =
            Exchange(port, MakeRequest("POST", "/api/v1/ping", port, "Host: " + host + "\r\n"));
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 403 Forbidden") << host;
        EXPECT_EQ(reply.Field("Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(reply.Field("Content-Type"), "application/json");
        EXPECT_EQ(reply.body, "{\"error\":\"Forbidden host\",\"status\":false}");
    }
    // Only HTTP/1.0 may leave Host out; the engine refuses an HTTP/1.1 request without it.
    EXPECT_EQ(Exchange(port, "POST /api/v1/ping HTTP/1.0\r\n\r\n").statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(Exchange(port, "POST /api/v1/ping HTTP/1.1\r\n\r\n").statusLine, "HTTP/1.1 400 Bad Request");
    // Host matching ignores case.
    EXPECT_EQ(Ping(port, "Host: LOCALHOST:" + std::to_string(port) + "\r\n"), "HTTP/1.1 200 OK");
}

// Pages of other origins are refused, their preflights too; requests without Origin are served.
TEST_F(ServerTest, OriginsThePolicyDoesNotAdmitAreRefused)
{
    std::mutex refusedMutex;  // the policy hears of them on the I/O thread
    std::vector<std::string> refusedOrigins;
    Start([&](HTTPConfig& config) {
        // One admitted origin; the callback records each refused origin.
        config.mOrigins = std::make_shared<OriginPolicy>(std::vector<std::string>{"http://localhost:3000"},
                                                         false, [&](const std::string& origin) {
                                                             std::lock_guard<std::mutex> lock(refusedMutex);
                                                             refusedOrigins.push_back(origin);
                                                         });
    });
    // The admitted origin with a JSON body is served, and so is a request without Origin.
    EXPECT_EQ(Ping(port, "Origin: http://localhost:3000\r\nContent-Type: application/json\r\n"),
              "HTTP/1.1 200 OK");
    EXPECT_EQ(Ping(port), "HTTP/1.1 200 OK");
    // Both a request and its preflight are refused, and the callback hears of each.
    for (const char* method : {"POST", "OPTIONS"}) {
        const Reply refused =
            Exchange(port, MakeRequest(method, "/api/v1/ping", port, "Origin: https://evil.example\r\n"));
        EXPECT_EQ(refused.statusLine, "HTTP/1.1 403 Forbidden") << method;
        EXPECT_EQ(refused.body, "{\"error\":\"Forbidden origin\",\"status\":false}") << method;
    }
    std::lock_guard<std::mutex> lock(refusedMutex);
    EXPECT_EQ(refusedOrigins, (std::vector<std::string>{"https://evil.example", "https://evil.example"}));
}

TEST_F(ServerTest, WithoutAPolicyNoPageIsServed)
{
    // Without a policy in the config, any page's Origin is refused, while local programs without
    // Origin are served.
    Start();
    EXPECT_EQ(Ping(port, "Origin: http://localhost:3000\r\nContent-Type: application/json\r\n"),
              "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(Ping(port), "HTTP/1.1 200 OK");
}

// What a browser sends for a page's image, frame, link or prefetch, or for a typed address, carries no
// Origin, only its "Sec-Fetch-*" fields or "Sec-Purpose": refused on every route, the immediate one and
// the unknown paths too, even when every page with an Origin is admitted; local programs are served.
TEST_F(ServerTest, BrowserRequestsWithoutOriginAreRefusedOnEveryRoute)
{
    std::atomic<int> stops{0};
    Start([&stops](HTTPConfig& config) {
        config.mOrigins = std::make_shared<OriginPolicy>(std::vector<std::string>(), true);
        config.mOnStopRequested = [&stops] { ++stops; };
    });
    const std::string refusal =
        "{\"error\":\"" + std::string(kBrowserRequestWithoutOriginRefusal) + "\",\"status\":false}";
    const std::string image =
        "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: image\r\n";
    const std::string typed = "Sec-Fetch-Site: none\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-User: ?1\r\n";
    const std::string prefetch =
        "Sec-Purpose: prefetch\r\nSec-Fetch-Site: none\r\nSec-Fetch-Mode: navigate\r\n";
    // Three field sets on four paths make twelve refused requests.
    for (const std::string& fields : {image, typed, prefetch})
        for (const char* path : {"/api/v1/ping", "/api/v1/exit", "/api/v1/local", "/api/v1/unknown"}) {
            const Reply refused = Exchange(port, MakeRequest("POST", path, port, fields));
            EXPECT_EQ(refused.statusLine, "HTTP/1.1 403 Forbidden") << path << " " << fields;
            EXPECT_EQ(refused.body, refusal) << path;
        }
    EXPECT_EQ(Ping(port), "HTTP/1.1 200 OK");
    // The exit is refused before its handler runs, so the owner is never asked to stop.
    EXPECT_EQ(stops, 0) << "the refused exit ran";
}

// What a browser loads for a page (an image, a module script, a style sheet, a font, a prefetch) runs no
// route even when it names an admitted page, and the policy is not asked about a page it does not
// admit; the page's own fetch is served.
TEST_F(ServerTest, BrowserLoadsForAPageAreRefusedEvenWithItsOrigin)
{
    std::atomic<int> stops{0};
    std::atomic<int> policyAsked{0};
    Start([&](HTTPConfig& config) {
        config.mOrigins =
            std::make_shared<OriginPolicy>(std::vector<std::string>{"http://page.test"}, false,
                                           [&policyAsked](const std::string&) { ++policyAsked; });
        config.mOnStopRequested = [&stops] { ++stops; };
    });
    const std::string refusal = "{\"error\":\"" + std::string(kBrowserLoadRefusal) + "\",\"status\":false}";
    // Fields that a page's own cross-site fetch carries, combined below with the field of each
    // kind of load.
    const std::string mode = "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: cors\r\n";
    // Two origins, five loads and three paths make thirty refused requests.
    for (const std::string origin : {"http://page.test", "http://other.test"})
        for (const std::string load :
             {"Sec-Fetch-Dest: image\r\n", "Sec-Fetch-Dest: script\r\n", "Sec-Fetch-Dest: style\r\n",
              "Sec-Fetch-Dest: font\r\n", "Sec-Purpose: prefetch\r\nSec-Fetch-Dest: empty\r\n"})
            for (const char* path : {"/api/v1/ping", "/api/v1/exit", "/api/v1/local"}) {
                const Reply refused = Exchange(
                    port, MakeRequest("POST", path, port, "Origin: " + origin + "\r\n" + mode + load));
                EXPECT_EQ(refused.statusLine, "HTTP/1.1 403 Forbidden") << path << " " << load;
                EXPECT_EQ(refused.body, refusal) << path << " " << load;
            }
    // The same page with Sec-Fetch-Dest "empty" is its own fetch, and it is served.
    EXPECT_EQ(Ping(port, "Origin: http://page.test\r\nContent-Type: application/json\r\n" + mode
                             + "Sec-Fetch-Dest: empty\r\n"),
              "HTTP/1.1 200 OK");
    EXPECT_EQ(stops, 0) << "the refused exit ran";
    // The callback is not called even for the page the policy does not admit, so the load check
    // runs before the origin check.
    EXPECT_EQ(policyAsked, 0);
}

// Every user of the machine reaches 127.0.0.1, and pages of every user's browser try the same ports:
// a connection whose socket belongs to another user is refused on every route, the preflight too,
// before any check that could ask this user about its page, and the refusal tells the page to try
// the next port; the own user's connections are served.
TEST_F(ServerTest, ConnectionsOfAnotherUserAreRefusedOnEveryRoute)
{
    // Skipped unless run as root.
    if (geteuid() != 0)
        GTEST_SKIP() << "a socket of another user needs root";
    std::atomic<int> stops{0};
    std::atomic<int> pagesAskedAbout{0};
    Start([&](HTTPConfig& config) {
        config.mOrigins = std::make_shared<OriginPolicy>(std::vector<std::string>(), false,
                                                         [&](const std::string&) { ++pagesAskedAbout; });
        config.mOnStopRequested = [&stops] { ++stops; };
    });
    const std::string refusal = "{\"error\":\"" + std::string(kAnotherUserRefusal) + "\",\"status\":false}";
    const std::string page = "Origin: http://page.test\r\n";
    // A plain ping, a preflight, a page's JSON post, an exit, an unknown path and a foreign host
    // all expect the same refusal.
    const std::string requests[] = {
        MakeRequest("POST", "/api/v1/ping", port),
        MakeRequest("OPTIONS", "/api/v1/ping", port, page + "Access-Control-Request-Method: POST\r\n"),
        MakeRequest("POST", "/api/v1/ping", port, page + "Content-Type: application/json\r\n", "{}"),
        MakeRequest("POST", "/api/v1/exit", port),
        MakeRequest("GET", "/api/v1/unknown", port),
        MakeRequest("GET", "/api/v1/ping", port, "Host: evil.example\r\n"),
    };
    for (const std::string& request : requests) {
        // Made for each request, so that only this Exchange's connection belongs to the other
        // user.
        const travok::testing::UnprivilegedUserSockets asAnotherUser;
        const Reply refused = Exchange(port, request);
        EXPECT_EQ(refused.statusLine, "HTTP/1.1 403 Forbidden") << request;
        EXPECT_EQ(refused.body, refusal) << request;
        // So that the page can read it, and try the next port.
        EXPECT_EQ(refused.Field("Access-Control-Allow-Origin"), "*") << request;
    }
    // The other user's refusal comes before the origin check, so the callback never runs.
    EXPECT_EQ(pagesAskedAbout, 0) << "this user was asked about another user's page";
    EXPECT_EQ(stops, 0) << "another user stopped the server";
    EXPECT_EQ(Ping(port), "HTTP/1.1 200 OK");
}

// Another user's connection is let go at once: answered before it sends anything, and closed, so that
// a flood of silent ones holds neither descriptors nor the queue of connections to take.
TEST_F(ServerTest, ASilentConnectionOfAnotherUserIsAnsweredAndClosedAtOnce)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a socket of another user needs root";
    Start();
    // Optional, so that the Client is built while the other user's scope lives and is read after
    // it ends.
    std::optional<Client> silent;
    {
        const travok::testing::UnprivilegedUserSockets asAnotherUser;
        silent.emplace(port);
    }
    // Nothing was sent, yet a reply is already waiting.
    const Reply refused = silent->Read();
    EXPECT_EQ(refused.statusLine, "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(refused.body, "{\"error\":\"" + std::string(kAnotherUserRefusal) + "\",\"status\":false}");
    EXPECT_EQ(refused.Field("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(refused.Field("Connection"), "close");
    EXPECT_TRUE(silent->ClosedByServer());
    EXPECT_EQ(Ping(port), "HTTP/1.1 200 OK");
}

// A connection whose user cannot be told is refused, and the log says why: here the client has closed
// its socket, and the kernel has finished with it (only its TIME-WAIT form is left), before the server
// took the connection (the I/O thread was held meanwhile).
TEST_F(ServerTest, ConnectionsWhoseUserCannotBeToldAreRefused)
{
    Start();
    // The hold request keeps the I/O thread busy, so the connection made below is not taken yet.
    auto held = std::async(std::launch::async,
                           [this] { return Exchange(port, MakeRequest("POST", "/api/v1/hold", port)).body; });
    routes->ioGate.WaitForArrivals(1);
    // A raw socket, so that its local port can be read and it can be closed right after sending.
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    sockaddr_in own = {};
    socklen_t ownLength = sizeof own;
    getsockname(client, reinterpret_cast<sockaddr*>(&own), &ownLength);
    const std::string request = MakeRequest("POST", "/api/v1/ping", port);
    ASSERT_EQ(send(client, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    // Closed before the server takes the connection.
    close(client);
    // Until the server's kernel acknowledges the close, the closed socket is still its user's.
    const boost::asio::ip::tcp::endpoint serverEnd(boost::asio::ip::address_v4::loopback(), port);
    const boost::asio::ip::tcp::endpoint clientEnd(boost::asio::ip::address_v4::loopback(),
                                                   ntohs(own.sin_port));
    // Waits at most five seconds for the owner lookup to stop finding the socket.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (FindPeerSocketOwner(serverEnd, clientEnd).finding == PeerSocketOwner::Finding::kFound
           && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Lets the I/O thread go on; it now takes the closed connection.
    routes->ioGate.Open();
    EXPECT_EQ(held.get(), "released");

    // The port in the log line is the client's local port, read by getsockname.
    const QString line = QString(
                             "[ERROR] Refused the connection from 127.0.0.1 port %1: its user cannot be told "
                             "(the socket at the other end is closed)")
                             .arg(ntohs(own.sin_port));
    EXPECT_TRUE(ProcessEventsUntil([&] { return log.Lines().contains(line); }))
        << log.Lines().join("\n").toStdString();
    // Let go at once, without a look at its request.
    EXPECT_TRUE(ProcessEventsUntil([&] {
        return log.Lines().contains(
            QString(
                "[DEBUG] Refused the connection from 127.0.0.1 port %1 with 403: Forbidden user: the user at "
                "the other end of this connection cannot be told (the socket at the other end is closed)")
                .arg(ntohs(own.sin_port)));
    })) << log.Lines().join("\n").toStdString();
    EXPECT_EQ(Ping(port), "HTTP/1.1 200 OK");
}

// Two Origin fields are refused like two Host fields: 400, and the exit behind them is never read.
TEST_F(ServerTest, TwoOriginsAreABadRequest)
{
    std::atomic<int> stops{0};
    Start([&stops](HTTPConfig& config) {
        config.mOrigins = std::make_shared<OriginPolicy>(std::vector<std::string>{"http://page.test"}, false);
        config.mOnStopRequested = [&stops] { ++stops; };
    });
    Client connection(port);
    // Both requests go out in one send; the exit is pipelined behind the bad head.
    connection.Send(MakeRequest("POST", "/api/v1/ping", port,
                                "Origin: http://page.test\r\nOrigin: http://evil.test\r\n"
                                "Content-Type: application/json\r\n",
                                "{}")
                    + MakeRequest("POST", "/api/v1/exit", port));
    const Reply reply = connection.Read();
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(reply.body, "");
    // The connection is closed after the 400, so the exit behind it is never read.
    EXPECT_TRUE(connection.ClosedByServer());
    EXPECT_EQ(Ping(port), "HTTP/1.1 200 OK");
    EXPECT_EQ(stops, 0) << "the exit behind the head ran";
}

// A page's request that a browser sends without a preflight never reaches a route.
TEST_F(ServerTest, PageBodiesOtherThanJsonGet415)
{
    Start([](HTTPConfig& config) {
        config.mOrigins = std::make_shared<OriginPolicy>(std::vector<std::string>(), true);
    });
    // A page's text/plain body is refused with 415.
    const Reply refused =
        Exchange(port, MakeRequest("POST", "/api/v1/ping", port,
                                   "Origin: http://page.test\r\nContent-Type: text/plain\r\n", "{}"));
    EXPECT_EQ(refused.statusLine, "HTTP/1.1 415 Unsupported Media Type");
    EXPECT_EQ(refused.Field("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(refused.body, "{\"error\":\"Unsupported media type\",\"status\":false}");
    // A page's request with no Content-Type is refused too.
    EXPECT_EQ(
        Exchange(port, MakeRequest("POST", "/api/v1/ping", port, "Origin: http://page.test\r\n")).statusLine,
        "HTTP/1.1 415 Unsupported Media Type");
    // Parameters after the media type are accepted.
    EXPECT_EQ(Ping(port, "Origin: http://page.test\r\nContent-Type: application/json; charset=utf-8\r\n"),
              "HTTP/1.1 200 OK");
    // Without Origin, a text/plain body is served.
    EXPECT_EQ(Exchange(port, MakeRequest("POST", "/api/v1/ping", port, "Content-Type: text/plain\r\n", "{}"))
                  .statusLine,
              "HTTP/1.1 200 OK");
}

TEST_F(ServerTest, ThrowingHandlerGets500AndServerGoesOn)
{
    Start();
    Client connection(port);
    // The body holds a CR LF, and the handler puts it into its error text.
    connection.Send(MakeRequest("POST", "/api/v1/throw", port, "", "x\r\nForged: y"));
    const Reply reply = connection.Read();
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(reply.Field("Content-Type"), "application/json");
    EXPECT_EQ(reply.Field("Access-Control-Allow-Origin"), "*");
    // The CR LF reaches the JSON body escaped.
    EXPECT_EQ(reply.body, "{\"error\":\"handler broke: x\\r\\nForged: y\",\"status\":false}");

    // The same connection still serves the next request.
    connection.Send(MakeRequest("POST", "/api/v1/ping", port));
    EXPECT_EQ(connection.Read().statusLine, "HTTP/1.1 200 OK");
    const QStringList lines = log.Lines();
    EXPECT_TRUE(lines.contains("[ERROR] Request handler failed: handler broke: x\\r\\nForged: y"));
    // "Forged" appears once, only inside the escaped line, never as a line of its own.
    EXPECT_TRUE(Matching(lines, "Forged").size() == 1);
}

TEST_F(ServerTest, ThrowingHandlerTextReachesTheErrorHandler)
{
    Start();
    EXPECT_EQ(Exchange(port, MakeRequest("POST", "/api/v1/throw", port, "", "why")).statusLine,
              "HTTP/1.1 500 Internal Server Error");
    // Failures returns the texts that reached the routes' error handler.
    const std::vector<std::string> failures = routes->Failures();
    EXPECT_NE(std::find(failures.begin(), failures.end(), "Request handler failed: handler broke: why"),
              failures.end());
}

TEST_F(ServerTest, OversizedBodyGets413)
{
    Start([](HTTPConfig& config) {
        // Both the head and the request are limited to 1024 bytes.
        config.mMaxHeadSize = 1024;
        config.mMaxRequestSize = 1024;
    });
    // The declared length of 5000 is over the limit, and the request is refused without a body
    // being sent.
    const Reply reply = Exchange(port, MakeRequest("POST", "/api/v1/ping", port, "Content-Length: 5000\r\n"));
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 413 Payload Too Large");
    // A head of over 4096 bytes also exceeds its 1024-byte limit.
    const std::string longField = "X-Long: " + std::string(4096, 'a') + "\r\n";
    EXPECT_EQ(Exchange(port, MakeRequest("POST", "/api/v1/ping", port, longField)).statusLine,
              "HTTP/1.1 413 Payload Too Large");
}

TEST_F(ServerTest, LocalRequestIsRecognised)
{
    Start();
    EXPECT_EQ(Exchange(port, MakeRequest("GET", "/api/v1/local", port)).statusLine, "HTTP/1.1 200 OK");
}

TEST_F(ServerTest, StopBeforeStartDoesNothing)
{
    int finished = 0;
    {
        // The manager is never started, so Stop finds nothing running.
        TravokHTTPServerManager manager;
        QObject::connect(&manager, &TravokHTTPServerManager::Finished, [&finished] { ++finished; });
        manager.AddHTTPServer(
            std::make_unique<TravokHTTPServerManager::HTTPServer>(MakeConfig(log, 1, routes)));
        manager.Stop();
    }
    // A Stop before any start emits no Finished.
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(log.Lines().isEmpty());  // the server never ran
}
