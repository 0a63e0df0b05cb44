// The user's answer to the origin question, seen on the wire: the helper's routes behind a real
// server on 127.0.0.1, the question answered by a test double.

#include "helper/app/OriginConsent.h"
#include "helper/server/TravokHelperServerImpl.h"
#include "helper/tests/jobs/JobTestSupport.h"
#include "httpserver/server/TravokHTTPServer.h"
#include "httpserver/server/TravokHTTPServerManager.h"
#include "testing/HttpTestClient.h"

#include <QCoreApplication>
#include <QSettings>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using httptest::Exchange;
using httptest::MakeRequest;

// Every request sends this origin. It has a scheme, a host and a non-default port, so it is well
// formed and the policy asks about it.
const char* const kPage = "https://page.example:8443";

// One answer, together with what the wire shows after it: the preflight's status line and the
// ping's body.
struct WireCase {
    const char* name;
    OriginAnswer answer;
    const char* statusAfter;
    const char* pingAfter;  // the body of a page's ping after the answer
};

// Lets gtest print a case by its name instead of its raw bytes in failure messages.
void PrintTo(const WireCase& c, std::ostream* out)
{
    *out << c.name;
}

// Names each instantiated test after its case, e.g.
// Answers/OriginConsentServerTest.PageIsServedOnlyOnceTheUserAllowsIt/Deny.
std::string wire_case_name(const ::testing::TestParamInfo<WireCase>& info)
{
    return info.param.name;
}

// Binds an acceptor to port 0 so the system picks a free port, reads that port, and releases it
// when the acceptor is destroyed on return.
unsigned short UnusedPort()
{
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor probe(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return probe.local_endpoint().port();
}

// Runs the Qt event loop until the condition holds or a generous deadline passes.
bool ProcessEventsUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // Events are processed before each check because the question reaches the prompter through
        // the Qt event loop; without this, nobody would ever be asked. Returns false after 20
        // seconds.
        QCoreApplication::processEvents();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class OriginConsentServerTest : public ::testing::TestWithParam<WireCase> {
protected:
    void SetUp() override
    {
        jobtests::EnsureApplication();
        // Clears the stored origins so that an Allow from an earlier case does not admit the page
        // without a question.
        QSettings("Velmora", "Travok_Helper").remove("AllowedOrigins");
    }
    void TearDown() override
    {
        // Destroys the manager, and with it the server, so that each case starts its own server on
        // a fresh port.
        mManager.reset();
        QSettings("Velmora", "Travok_Helper").remove("AllowedOrigins");
    }

    void Start(const std::shared_ptr<OriginPolicy>& policy)
    {
        port = UnusedPort();
        TravokHTTPServerConfig<SimpleWeb::HTTP> config(nullptr);
        config.mPort = port;
        config.mImpl = std::make_shared<TravokHelperServerImpl<SimpleWeb::HTTP>>(nullptr);
        // Serves only on localhost with two worker threads. The consent's policy decides which
        // Origin headers are admitted.
        config.mLocalhostOnly = true;
        config.mWorkerThreads = 2;
        config.mOrigins = policy;
        mManager = std::make_unique<TravokHTTPServerManager>();
        mManager->AddHTTPServer(std::make_unique<TravokHTTPServer<SimpleWeb::HTTP>>(std::move(config)));
        mManager->Start();
        // Waits until a client can connect, that is, until the server has bound the port. A failed
        // connect throws and is retried after more events.
        ASSERT_TRUE(ProcessEventsUntil([this] {
            try {
                httptest::Client probe(port);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        }));
    }

    // Sends a CORS preflight for a POST to editJob and returns only the status line, e.g.
    // "HTTP/1.1 403 Forbidden" while the origin is not admitted.
    std::string Preflight() const
    {
        return Exchange(port, MakeRequest("OPTIONS", "/api/v1/editJob", port,
                                          std::string("Origin: ") + kPage
                                              + "\r\nAccess-Control-Request-Method: POST\r\n"))
            .statusLine;
    }

    // Sends a GET to ping with the page's Origin and returns the body, whose JSON carries either
    // the refusal reason or the version.
    std::string Ping() const
    {
        return Exchange(port,
                        MakeRequest("GET", "/api/v1/ping", port, std::string("Origin: ") + kPage + "\r\n"))
            .body;
    }

    // Set in Start; zero until then.
    unsigned short port = 0;

private:
    std::unique_ptr<TravokHTTPServerManager> mManager;
};

TEST_P(OriginConsentServerTest, PageIsServedOnlyOnceTheUserAllowsIt)
{
    // The prompter only stores each done callback, so the question stays open until the test calls
    // it.
    std::vector<std::function<void(OriginAnswer)>> questions;
    OriginConsent consent(
        {}, false,
        [&questions](const QString&, std::function<void(OriginAnswer)> done) {
            questions.push_back(std::move(done));
        },
        nullptr);
    Start(consent.Policy());

    // The first refused request also raises the question, which reaches the prompter only once
    // events are processed.
    EXPECT_EQ(Preflight(), "HTTP/1.1 403 Forbidden") << "admitted before the user was asked";
    ASSERT_TRUE(ProcessEventsUntil([&questions] { return !questions.empty(); })) << "nobody was asked";
    EXPECT_EQ(Ping(), "{\"error\":\"Forbidden origin\",\"status\":false}") << "while the user is asked";
    questions.front()(GetParam().answer);
    EXPECT_EQ(Preflight(), GetParam().statusAfter);
    // A page that calls again until the user answered learns the answer.
    EXPECT_EQ(Ping(), GetParam().pingAfter);
    // Lets any question posted by the later requests reach the prompter before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(questions.size(), 1u) << "asked again";
}

// Allow opens both routes. Deny and NoDisplay keep the preflight at 403, and the ping's body tells
// the page which refusal holds and for how long.
INSTANTIATE_TEST_SUITE_P(
    Answers, OriginConsentServerTest,
    ::testing::Values(
        WireCase{"Allow", OriginAnswer::Allow, "HTTP/1.1 200 OK", "{\"status\":true,\"version\":\"4.6\"}"},
        WireCase{"Deny", OriginAnswer::Deny, "HTTP/1.1 403 Forbidden",
                 "{\"error\":\"Forbidden origin: the user denied this page the use of Travok_Helper; "
                 "it is refused until Travok_Helper starts again\",\"status\":false}"},
        WireCase{"NoDisplay", OriginAnswer::NoDisplay, "HTTP/1.1 403 Forbidden",
                 "{\"error\":\"Forbidden origin: nobody can be asked whether this page may use "
                 "Travok_Helper (no display that a user sees, or enough pages asked about); it is "
                 "refused until Travok_Helper starts again, unless its origin is in the setting "
                 "AllowedOrigins\",\"status\":false}"}),
    wire_case_name);

}  // namespace
