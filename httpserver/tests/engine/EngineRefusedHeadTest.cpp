// Heads and chunked bodies that two readers could take for different requests (RFC 9112 sections
// 3, 5, 6.3 and 7.1): each is answered and its connection closed, so that no request hidden behind
// it ever runs.

#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace engine_test {
namespace {

using SimpleWeb::error;

struct RefusedHead {
    const char* name;
    std::string head;  // the request (with as much of its body as it has); a request to /smuggled follows it
    const char* statusLine;
    error reported;
};

std::string refused_head_name(const ::testing::TestParamInfo<RefusedHead>& info)
{
    return info.param.name;
}

class EngineRefusedHeadTest : public ::testing::TestWithParam<RefusedHead> {};

TEST_P(EngineRefusedHeadTest, IsAnsweredAndClosedAndNothingBehindItRuns)
{
    const RefusedHead& c = GetParam();
    std::atomic<int> handled{0};
    RunningEngine running([&handled](Engine& engine) {
        const auto count = [&handled](const ResponsePtr& response, const RequestPtr&) {
            ++handled;
            response->write(200);
        };
        engine.routes["^.*$"]["GET"] = count;
        engine.routes["^.*$"]["POST"] = count;
    });
    Client client(running.port());
    client.Send(c.head + "GET /smuggled HTTP/1.1\r\nHost: h\r\n\r\n");
    const httptest::Reply reply = client.Read();
    EXPECT_EQ(reply.statusLine, c.statusLine);
    EXPECT_EQ(reply.Field("Content-Length"), "0");
    EXPECT_TRUE(client.ClosedByServer());
    EXPECT_TRUE(running.wait_for_error(c.reported));
    EXPECT_EQ(handled, 0);
}

const char* const kBadRequest = "HTTP/1.1 400 Bad Request";

INSTANTIATE_TEST_SUITE_P(
    Smuggling, EngineRefusedHeadTest,
    ::testing::Values(
        RefusedHead{
            "LengthThenChunked",
            "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
            kBadRequest, error::ambiguous_body_length},
        RefusedHead{
            "ChunkedThenLength",
            "POST /a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n",
            kBadRequest, error::ambiguous_body_length},
        RefusedHead{"TwoLengths",
                    "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nhi",
                    kBadRequest, error::bad_content_length},
        RefusedHead{"LengthList", "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 2, 2\r\n\r\nhi",
                    kBadRequest, error::bad_content_length},
        RefusedHead{"LengthWithText", "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 2abc\r\n\r\nhi",
                    kBadRequest, error::bad_content_length},
        RefusedHead{"LengthWithSign", "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: +2\r\n\r\nhi",
                    kBadRequest, error::bad_content_length},
        RefusedHead{"LengthNotANumber", "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: abc\r\n\r\n",
                    kBadRequest, error::bad_content_length},
        RefusedHead{"LengthBeyond64Bits",
                    "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999999999999\r\n\r\n",
                    kBadRequest, error::bad_content_length},
        RefusedHead{"ChunkedNotLast",
                    "POST /a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", kBadRequest,
                    error::bad_transfer_encoding},
        RefusedHead{"OtherCoding", "POST /a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip\r\n\r\n",
                    kBadRequest, error::bad_transfer_encoding},
        RefusedHead{
            "ChunkedTwice",
            "POST /a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n"
            "0\r\n\r\n",
            kBadRequest, error::bad_transfer_encoding}),
    refused_head_name);

INSTANTIATE_TEST_SUITE_P(
    HostsAndVersions, EngineRefusedHeadTest,
    ::testing::Values(
        RefusedHead{"TwoHosts", "GET /a HTTP/1.1\r\nHost: evil.example\r\nHost: 127.0.0.1\r\n\r\n",
                    kBadRequest, error::bad_host},
        RefusedHead{"TwoHostsInHttp10", "GET /a HTTP/1.0\r\nHost: a\r\nhost: b\r\n\r\n", kBadRequest,
                    error::bad_host},
        RefusedHead{"NoHostInHttp11", "GET /a HTTP/1.1\r\nAccept: */*\r\n\r\n", kBadRequest, error::bad_host},
        RefusedHead{"Http2Preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n",
                    "HTTP/1.1 505 HTTP Version Not Supported", error::unsupported_version},
        RefusedHead{"NoVersionNumber", "GET /a HTTP/x\r\nHost: h\r\n\r\n", kBadRequest,
                    error::bad_request_line},
        RefusedHead{"NotHttp", "GET /a HTTPS/1.1\r\nHost: h\r\n\r\n", kBadRequest, error::bad_request_line},
        RefusedHead{"NoVersion", "GET /a\r\nHost: h\r\n\r\n", kBadRequest, error::bad_request_line},
        RefusedHead{"MethodOnly", "GET\r\n\r\n", kBadRequest, error::bad_request_line}),
    refused_head_name);

std::string with_nul(const std::string& before, const std::string& after)
{
    return before + '\0' + after;
}

INSTANTIATE_TEST_SUITE_P(
    RequestLines, EngineRefusedHeadTest,
    ::testing::Values(RefusedHead{"LowerCaseMethod", "get /a HTTP/1.1\r\nHost: h\r\n\r\n", kBadRequest,
                                  error::bad_request_line},
                      RefusedHead{"MethodNotAToken", "G(T /a HTTP/1.1\r\nHost: h\r\n\r\n", kBadRequest,
                                  error::bad_request_line},
                      RefusedHead{"EmptyTarget", "GET  HTTP/1.1\r\nHost: h\r\n\r\n", kBadRequest,
                                  error::bad_request_line},
                      RefusedHead{"BareCarriageReturnInTarget", "GET /a\rb HTTP/1.1\r\nHost: h\r\n\r\n",
                                  kBadRequest, error::bad_request_line},
                      RefusedHead{"NulInTarget", with_nul("GET /a", "b HTTP/1.1\r\nHost: h\r\n\r\n"),
                                  kBadRequest, error::bad_request_line},
                      RefusedHead{"TabInTarget", "GET /a\tb HTTP/1.1\r\nHost: h\r\n\r\n", kBadRequest,
                                  error::bad_request_line}),
    refused_head_name);

INSTANTIATE_TEST_SUITE_P(
    FieldLines, EngineRefusedHeadTest,
    ::testing::Values(
        RefusedHead{"FoldedHost", "GET /a HTTP/1.1\r\nHost:\r\n h\r\n\r\n", kBadRequest,
                    error::bad_field_line},
        RefusedHead{"FoldedValue", "GET /a HTTP/1.1\r\nHost: h\r\nX: a\r\n\tb\r\n\r\n", kBadRequest,
                    error::bad_field_line},
        RefusedHead{"SpaceBeforeTheFirstField", "GET /a HTTP/1.1\r\n Host: h\r\n\r\n", kBadRequest,
                    error::bad_field_line},
        RefusedHead{"LineWithoutColon", "GET /a HTTP/1.1\r\nHost: h\r\ngarbage\r\n\r\n", kBadRequest,
                    error::bad_field_line},
        RefusedHead{"SpaceBeforeColon", "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length : 5\r\n\r\nabcde",
                    kBadRequest, error::bad_field_line},
        RefusedHead{"TabBeforeColon", "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length\t: 5\r\n\r\nabcde",
                    kBadRequest, error::bad_field_line},
        RefusedHead{"EmptyName", "GET /a HTTP/1.1\r\nHost: h\r\n: x\r\n\r\n", kBadRequest,
                    error::bad_field_line},
        RefusedHead{"NameNotAToken", "GET /a HTTP/1.1\r\nHost: h\r\nX(Y): 1\r\n\r\n", kBadRequest,
                    error::bad_field_line},
        RefusedHead{"NulInValue", with_nul("GET /a HTTP/1.1\r\nHost: h\r\nX: a", "b\r\n\r\n"), kBadRequest,
                    error::bad_field_line},
        RefusedHead{"BareCarriageReturnInValue", "GET /a HTTP/1.1\r\nHost: h\r\nX: a\rb\r\n\r\n", kBadRequest,
                    error::bad_field_line},
        RefusedHead{"CarriageReturnTwiceAtTheEnd", "GET /a HTTP/1.1\r\nHost: h\r\r\n\r\n", kBadRequest,
                    error::bad_field_line},
        RefusedHead{"ControlCharacterInValue", "GET /a HTTP/1.1\r\nHost: h\r\nX: a\x01b\r\n\r\n", kBadRequest,
                    error::bad_field_line},
        // A reader that ends the head at the bare blank line takes what follows for the next request.
        RefusedHead{"BareBlankLineBeforeTheEnd", "GET /a HTTP/1.1\r\nHost: h\r\n\n", kBadRequest,
                    error::bad_field_line}),
    refused_head_name);

const char* const kChunkedHead = "POST /a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Chunks, EngineRefusedHeadTest,
    ::testing::Values(RefusedHead{"SizeNotANumber", std::string(kChunkedHead) + "zz\r\n", kBadRequest,
                                  error::bad_chunk_size},
                      RefusedHead{"SizeWithText", std::string(kChunkedHead) + "5x\r\nhello\r\n0\r\n\r\n",
                                  kBadRequest, error::bad_chunk_size},
                      RefusedHead{"SizeWithBareLineFeed", std::string(kChunkedHead) + "5\nhello\r\n0\r\n\r\n",
                                  kBadRequest, error::bad_chunk_size},
                      RefusedHead{"SizeBeyond64Bits", std::string(kChunkedHead) + "10000000000000000\r\n",
                                  kBadRequest, error::bad_chunk_size},
                      RefusedHead{"DataWithoutLineEnd", std::string(kChunkedHead) + "5\r\nhelloXX0\r\n\r\n",
                                  kBadRequest, error::bad_chunk_end},
                      RefusedHead{"DataWithBareLineFeed", std::string(kChunkedHead) + "5\r\nhello\n0\r\n\r\n",
                                  kBadRequest, error::bad_chunk_end},
                      RefusedHead{"TrailerWithoutColon", std::string(kChunkedHead) + "0\r\ngarbage\r\n\r\n",
                                  kBadRequest, error::bad_field_line},
                      RefusedHead{"TrailerWithBareBlankLine", std::string(kChunkedHead) + "0\r\nX: a\n\n",
                                  kBadRequest, error::bad_field_line}),
    refused_head_name);

// The line end after a chunk's data is checked also when it arrives in a later read than the data.
TEST(EngineRefusedChunk, LineEndArrivingLaterIsChecked)
{
    std::atomic<int> handled{0};
    RunningEngine running([&handled](Engine& engine) {
        engine.routes["^.*$"]["POST"] = [&handled](const ResponsePtr& response, const RequestPtr&) {
            ++handled;
            response->write(200);
        };
    });
    Client client(running.port());
    for (const std::string& piece :
         {std::string(kChunkedHead) + "5\r\nhel", std::string("lo"), std::string("XX0\r\n\r\n")}) {
        client.Send(piece);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(client.Read().statusLine, kBadRequest);
    EXPECT_TRUE(client.ClosedByServer());
    EXPECT_TRUE(running.wait_for_error(error::bad_chunk_end));
    EXPECT_EQ(handled, 0);
}

}  // namespace
}  // namespace engine_test
