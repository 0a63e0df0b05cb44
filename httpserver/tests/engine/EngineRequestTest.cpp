#include "EngineHarness.h"

#include <gtest/gtest.h>
#include <boost/asio/error.hpp>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace engine_test {
namespace {

void serve_echo(Engine& engine)
{
    engine.routes["^.*$"]["GET"] = echo_request;
    engine.routes["^.*$"]["POST"] = echo_request;
}

// A request and what the engine makes of it, echoed (refused requests: EngineRefusedHeadTest.cpp).
struct RequestCase {
    const char* name;
    std::string request;
    std::string echoed;
};

std::string case_name(const ::testing::TestParamInfo<RequestCase>& info)
{
    return info.param.name;
}

class EngineRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(EngineRequestTest, IsReadAsSent)
{
    const auto& c = GetParam();
    RunningEngine running(serve_echo);
    Client client(running.port());
    client.Send(c.request);
    EXPECT_EQ(client.Read().body, c.echoed);
}

const char* const kBase = "method=GET\npath=/a\nquery=\nversion=1.1\nbody=\n";
using SimpleWeb::error;

INSTANTIATE_TEST_SUITE_P(
    RequestLinesAndFields, EngineRequestTest,
    ::testing::Values(RequestCase{"Query", "GET /a?b=c HTTP/1.1\r\nHost: h\r\n\r\n",
                                  "method=GET\npath=/a\nquery=b=c\nversion=1.1\nbody=\n"},
                      RequestCase{"EmptyQuery", "GET /a? HTTP/1.1\r\nHost: h\r\n\r\n", kBase},
                      RequestCase{"BareLineFeed", "GET /a HTTP/1.1\nHost: h\r\n\r\n", kBase},
                      RequestCase{"Http10WithoutHost", "GET /a HTTP/1.0\r\n\r\n",
                                  "method=GET\npath=/a\nquery=\nversion=1.0\nbody=\n"},
                      RequestCase{"FieldSpacing",
                                  "GET /a HTTP/1.1\r\nHost: h\r\nX:   x \t\r\nY:y\r\nEmpty:\r\n\r\n",
                                  std::string(kBase) + "field Empty=\nfield X=x\nfield Y=y\n"},
                      RequestCase{"DuplicateFields", "GET /a HTTP/1.1\r\nHost: h\r\nDup: 1\r\ndup: 2\r\n\r\n",
                                  std::string(kBase) + "field Dup=1\nfield dup=2\n"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    ContentLengths, EngineRequestTest,
    ::testing::Values(RequestCase{
        "Length", "POST /b HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello",
        "method=POST\npath=/b\nquery=\nversion=1.1\nbody=hello\nfield Content-Length=5\n"}),
    case_name);

TEST(EngineBody, BodyArrivingInPiecesIsComplete)
{
    RunningEngine running(serve_echo);
    Client client(running.port());
    for (const char* piece :
         {"POST /b HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n012", "3456", "789"}) {
        client.Send(piece);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(client.Read().body,
              "method=POST\npath=/b\nquery=\nversion=1.1\nbody=0123456789\nfield Content-Length=10\n");
}

TEST(EngineBody, BytesAfterTheBodyAreTheNextRequest)
{
    RunningEngine running(serve_echo);
    Client client(running.port());
    client.Send(
        "POST /b HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabcGET /next HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(client.Read().body,
              "method=POST\npath=/b\nquery=\nversion=1.1\nbody=abc\nfield Content-Length=3\n");
    EXPECT_EQ(client.Read().body, "method=GET\npath=/next\nquery=\nversion=1.1\nbody=\n");
}

TEST(EngineBody, PipelinedRequestsAreAnsweredInOrder)
{
    RunningEngine running(serve_echo);
    Client client(running.port());
    std::string requests;
    for (int i = 0; i < 5; ++i)
        requests += "GET /" + std::to_string(i) + " HTTP/1.1\r\nHost: h\r\n\r\n";
    client.Send(requests);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(client.Read().body,
                  "method=GET\npath=/" + std::to_string(i) + "\nquery=\nversion=1.1\nbody=\n");
    }
}

const char* const kChunkedBody = "4\r\nWiki\r\n5;name=value\r\npedia\r\n0\r\nTrailer-Field: x\r\n\r\n";

TEST(EngineChunked, ChunksWithExtensionsAndTrailersThenTheNextRequest)
{
    for (const char* coding : {"chunked", "Chunked"}) {
        RunningEngine running(serve_echo);
        Client client(running.port());
        client.Send(std::string("POST /c HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: ") + coding + "\r\n\r\n"
                    + kChunkedBody + "GET /after HTTP/1.1\r\nHost: h\r\n\r\n");
        EXPECT_EQ(
            client.Read().body,
            std::string("method=POST\npath=/c\nquery=\nversion=1.1\nbody=Wikipedia\nfield Transfer-Encoding=")
                + coding + "\n");
        EXPECT_EQ(client.Read().body, "method=GET\npath=/after\nquery=\nversion=1.1\nbody=\n");
    }
}

TEST(EngineChunked, ChunksArrivingInPieces)
{
    RunningEngine running(serve_echo);
    Client client(running.port());
    const std::vector<std::string> pieces = {
        "POST /c HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWi",
        "ki",
        "\r",
        "\n5;name=value\r\n",
        "pedia\r\n",
        "0\r\nTrailer-F",
        "ield: x\r\n",
        "\r\n"};
    for (const auto& piece : pieces) {
        client.Send(piece);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(client.Read().body,
              "method=POST\npath=/c\nquery=\nversion=1.1\nbody=Wikipedia\nfield Transfer-Encoding=chunked\n");
    client.Send("GET /after HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(client.Read().body, "method=GET\npath=/after\nquery=\nversion=1.1\nbody=\n");
}

const char* const kTooLarge = "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\n\r\n";

// Beyond a limit the client gets 413 and the connection closes. A body or chunk beyond the buffer is
// the engine's own refusal; a head that does not fit its buffer is the read's own failure, which the
// error handler hears unchanged.
TEST(EngineLimits, TooLargeHeadBodyOrChunkGets413AndTheConnectionCloses)
{
    const std::string long_field = "X-Long: " + std::string(150, 'a') + "\r\n";
    const std::pair<std::string, boost::system::error_code> cases[] = {
        {"POST /b HTTP/1.1\r\nHost: h\r\nContent-Length: 65\r\n\r\n", error::request_too_large},
        {"GET /a HTTP/1.1\r\nHost: h\r\n" + long_field + "\r\n", boost::asio::error::not_found},
        {"POST /b HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n41\r\n", error::request_too_large},
    };
    for (const auto& c : cases) {
        RunningEngine running([](Engine& engine) {
            serve_echo(engine);
            engine.config.max_request_buffer = 64;
            engine.config.max_head_size = 128;
        });
        Client client(running.port());
        client.Send(c.first);
        EXPECT_EQ(client.Read().text, kTooLarge) << c.first;
        EXPECT_TRUE(client.ClosedByServer());
        EXPECT_TRUE(running.wait_for_error(c.second)) << c.first;
        if (c.second != error::request_too_large) {
            EXPECT_EQ(running.detail_of(error::request_too_large), "<not reported>") << c.first;
        }
    }
}

TEST(EngineLimits, RequestsWithinTheLimitsAreServed)
{
    RunningEngine running([](Engine& engine) {
        serve_echo(engine);
        engine.config.max_request_buffer = 64;
        engine.config.max_head_size = 128;
    });
    Client client(running.port());
    client.Send("POST /b HTTP/1.1\r\nHost: h\r\nContent-Length: 64\r\n\r\n" + std::string(64, 'z'));
    EXPECT_EQ(client.Read().body, "method=POST\npath=/b\nquery=\nversion=1.1\nbody=" + std::string(64, 'z')
                                      + "\nfield Content-Length=64\n");
}

}  // namespace
}  // namespace engine_test
