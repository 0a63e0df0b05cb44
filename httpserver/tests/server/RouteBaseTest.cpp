/*
 * Tests the static helpers of BaseHTTPServerImpl over plain HTTP. They cover the route pattern
 * built from a name and a version, the status line, fields and body the SendResponse overloads
 * write, and how IsLocalRequest judges a request's peer. Replies go into a Response that has no
 * connection and are read back from its stream buffer by WrittenReply. The locality test instead
 * starts the engine harness's server on each loopback form and asks it over a real socket.
 */
#include "httpserver/server/BaseHTTPServerImpl.h"
#include "httpserver/tests/engine/EngineHarness.h"

#include <gtest/gtest.h>
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

namespace {

using Base = BaseHTTPServerImpl<SimpleWeb::HTTP>;
using Response = Base::Response;
using Request = Base::Request;

TEST(RouteBase, RequestPathsAreWholePathPatterns)
{
    const struct {
        const char* name;
        int version;
        const char* pattern;
    } cases[] = {{"ping", 1, "^/api/v1/ping$"},
                 {"selectJob", 1, "^/api/v1/selectJob$"},
                 {"a.b", 12, "^/api/v12/a.b$"}};  // the name goes in unescaped
    // The pattern is anchored at both ends, with the version written after a v; name ping with
    // version 1 gives ^/api/v1/ping$.
    for (const auto& c : cases)
        EXPECT_EQ(Base::CreateRequestPath(c.name, c.version), c.pattern) << c.name;
}

// The status line, then the fields sorted, then the body: what a reply helper wrote.
std::vector<std::string> WrittenReply(Response& response)
{
    // The Response writes into an asio streambuf, so its buffered bytes can be copied out without
    // any socket.
    const auto* buffer = dynamic_cast<const boost::asio::streambuf*>(response.rdbuf());
    const std::string text(boost::asio::buffers_begin(buffer->data()),
                           boost::asio::buffers_end(buffer->data()));
    // headEnd is the blank line that ends the head; the loop splits what comes before it on CRLF.
    const std::size_t headEnd = text.find("\r\n\r\n");
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < headEnd;) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    // Sorting from the second line keeps the status line first and makes field order irrelevant.
    // The sort is by byte, so capitals come before lower case: X-Frame-Options sorts ahead of
    // access-control-allow-origin.
    std::sort(lines.begin() + 1, lines.end());
    // The body comes after the four bytes of the blank line and is always the last element, an
    // empty string when there is no body.
    lines.push_back(text.substr(headEnd + 4));
    return lines;
}

// send writes one reply into the Response it is given; written is what WrittenReply should return
// for it.
struct ReplyCase {
    const char* name;
    std::function<void(const std::shared_ptr<Response>&)> send;
    std::vector<std::string> written;
};

void PrintTo(const ReplyCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string ReplyCaseName(const ::testing::TestParamInfo<ReplyCase>& info)
{
    return info.param.name;
}

class RouteBaseReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(RouteBaseReplyTest, WritesStatusFieldsAndBody)
{
    // Written into memory only: the reply is never sent.
    auto response = std::make_shared<Response>(nullptr);
    GetParam().send(response);
    EXPECT_EQ(WrittenReply(*response), GetParam().written);
}

// Besides the cases spelled out with their fields, the bool overload maps true to 200 OK and false
// to 500. Like the Qt one, it adds Access-Control-Allow-Origin * and X-Frame-Options DENY, but no
// X-Content-Type-Options.
INSTANTIATE_TEST_SUITE_P(
    ReplyHelpers, RouteBaseReplyTest,
    ::testing::Values(
        ReplyCase{"CallerFieldsStayAsSupplied",
                  [](const std::shared_ptr<Response>& r) {
                      // With a SimpleWeb field map the helper adds only Content-Length; names keep
                      // the case given and none of the other fields appear.
                      Base::SendResponse(r, 404, std::string(),
                                         SimpleWeb::HeaderMap{{"access-control-allow-origin", "http://a"},
                                                              {"X-Frame-Options", "SAMEORIGIN"}});
                  },
                  {"HTTP/1.1 404 Not Found", "Content-Length: 0", "X-Frame-Options: SAMEORIGIN",
                   "access-control-allow-origin: http://a", ""}},
        ReplyCase{"QtFieldsAsText",
                  [](const std::shared_ptr<Response>& r) {
                      // The Qt map's values are written as text (15 and true). The reply also
                      // gains Access-Control-Allow-Origin *, X-Content-Type-Options nosniff and
                      // X-Frame-Options DENY.
                      Base::SendResponse(
                          r, 201, QByteArray("{}"),
                          QMap<QString, QVariant>{
                              {"Content-Type", "application/json"}, {"X-Count", 15}, {"X-Flag", true}});
                  },
                  {"HTTP/1.1 201 Created", "Access-Control-Allow-Origin: *", "Content-Length: 2",
                   "Content-Type: application/json", "X-Content-Type-Options: nosniff", "X-Count: 15",
                   "X-Flag: true", "X-Frame-Options: DENY", "{}"}},
        ReplyCase{"FailureIs500",
                  [](const std::shared_ptr<Response>& r) { Base::SendResponse(r, false, std::string("no")); },
                  {"HTTP/1.1 500 Internal Server Error", "Access-Control-Allow-Origin: *",
                   "Content-Length: 2", "X-Frame-Options: DENY", "no"}},
        ReplyCase{"SuccessIs200",
                  [](const std::shared_ptr<Response>& r) { Base::SendResponse(r, true, std::string()); },
                  {"HTTP/1.1 200 OK", "Access-Control-Allow-Origin: *", "Content-Length: 0",
                   "X-Frame-Options: DENY", ""}}),
    ReplyCaseName);

TEST(RouteBase, RequestWithoutConnectionIsNotLocal)
{
    SimpleWeb::ServerConfig config(0);
    // A Request with no connection: the largest size_t as its size limit and a null connection
    // pointer. The test expects IsLocalRequest to answer false, not to take the missing peer for
    // loopback.
    auto request = std::make_shared<Request>(std::numeric_limits<std::size_t>::max(), nullptr, &config);
    EXPECT_FALSE(Base::IsLocalRequest(request));
}

// One request over a connection from `from` to the engine's port; the body of the reply.
std::string AskFrom(const std::string& from, unsigned short port)
{
    namespace asio = boost::asio;
    asio::io_context context;
    asio::ip::tcp::socket socket(context);
    // The client's address and family decide what the server sees as the peer.
    socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address(from), port));
    // Connection: close has the server end the connection after its reply, so the read below stops
    // at end of stream.
    asio::write(socket, asio::buffer(std::string("GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n")));
    std::string reply;
    boost::system::error_code ended;
    // The read ends with an end-of-stream error, which lands in ended instead of being thrown.
    asio::read(socket, asio::dynamic_buffer(reply), ended);
    return reply.substr(reply.find("\r\n\r\n") + 4);
}

TEST(RouteBase, LoopbackPeersAreLocalInEveryForm)
{
    // The third case binds the IPv6 any-address. An IPv4 client then shows as an IPv4-mapped IPv6
    // peer, which must still count as local.
    const struct {
        const char* bound;
        const char* from;
        const char* peer;
    } cases[] = {{"127.0.0.1", "127.0.0.1", "127.0.0.1"},
                 {"::1", "::1", "::1"},
                 {"::", "127.0.0.1", "::ffff:127.0.0.1"}};  // an IPv4 client of a dual-stack socket
    for (const auto& c : cases) {
        engine_test::RunningEngine running([&c](engine_test::Engine& engine) {
            engine.config.address = c.bound;
            engine.routes["^/$"]["GET"] = [](const engine_test::ResponsePtr& response,
                                             const engine_test::RequestPtr& request) {
                // The route answers with the peer as the server sees it and its verdict, so one
                // request checks both.
                response->write(200, request->remote_endpoint().address().to_string() + " "
                                         + (Base::IsLocalRequest(request) ? "local" : "remote"));
            };
        });
        // Each iteration runs its own engine, bound as that case asks.
        EXPECT_EQ(AskFrom(c.from, running.port()), c.peer + std::string(" local")) << c.bound;
    }
}

}  // namespace
