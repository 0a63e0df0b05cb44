// Heads that two readers could take for different requests (RFC 9112 sections 3.2 and 6.3): each
// is answered and its connection closed, so that no request hidden behind it ever runs.

#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace engine_test {
namespace {

using SimpleWeb::error;

struct RefusedHead {
    const char* name;
    std::string head;  // the request up to its body; a request to /smuggled follows it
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

}  // namespace
}  // namespace engine_test
