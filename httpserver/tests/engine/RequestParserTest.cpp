#include "httpserver/engine/RequestFraming.h"
#include "httpserver/engine/RequestParser.h"

#include "httpserver/engine/Error.h"

#include <gtest/gtest.h>

using SimpleWeb::HeaderMap;

namespace {

struct RequestLineCase {
    const char* name;
    std::string line;
    bool ok;
    std::string method, path, query, version;
};

class RequestLineTest : public ::testing::TestWithParam<RequestLineCase> {};

TEST_P(RequestLineTest, Parses)
{
    const auto& c = GetParam();
    const SimpleWeb::RequestHead head = SimpleWeb::parse_head(c.line + "\r\n");
    ASSERT_EQ(!head.status, c.ok);
    if (!c.ok) {
        EXPECT_EQ(head.status, SimpleWeb::error::bad_request_line);
        return;
    }
    const auto [path, query] = SimpleWeb::split_target(head.target);
    EXPECT_EQ(head.method, c.method);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(query, c.query);
    EXPECT_EQ(head.version, c.version);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RequestLineTest,
    ::testing::Values(RequestLineCase{"Query", "GET /a?b=c HTTP/1.1", true, "GET", "/a", "b=c", "1.1"},
                      RequestLineCase{"EmptyQuery", "GET /a? HTTP/1.1", true, "GET", "/a", "", "1.1"},
                      RequestLineCase{"Http10", "GET /a HTTP/1.0", true, "GET", "/a", "", "1.0"},
                      RequestLineCase{"SecondQuestionMark", "POST /x?a=1?b=2 HTTP/1.1", true, "POST", "/x",
                                      "a=1?b=2", "1.1"},
                      RequestLineCase{"EmptyTarget", "GET  HTTP/1.1", true, "GET", "", "", "1.1"},
                      RequestLineCase{"NotHttp", "GET /a HTTPS/1.1", false, "", "", "", ""},
                      RequestLineCase{"LowerCaseHttp", "GET /a http/1.1", false, "", "", "", ""},
                      RequestLineCase{"NoVersion", "GET /a", false, "", "", "", ""},
                      RequestLineCase{"MethodOnly", "GET", false, "", "", "", ""},
                      RequestLineCase{"NoSlash", "GET /a HTTP1.1", false, "", "", "", ""},
                      RequestLineCase{"Empty", "", false, "", "", "", ""}),
    [](const ::testing::TestParamInfo<RequestLineCase>& info) { return std::string(info.param.name); });

TEST(RequestLine, BareLineFeedKeepsTheWholeVersion)
{
    const SimpleWeb::RequestHead head = SimpleWeb::parse_head("GET /a HTTP/1.1\nHost: x\n\n");
    ASSERT_FALSE(head.status);
    EXPECT_EQ(head.version, "1.1");
    EXPECT_EQ(head.fields.find("host")->second, "x");
}

TEST(RequestLine, EmptyHeadFails)
{
    EXPECT_EQ(SimpleWeb::parse_head("").status, SimpleWeb::error::bad_request_line);
}

TEST(RequestLine, TargetKeepsPathAndQueryAsSent)
{
    const SimpleWeb::RequestHead head = SimpleWeb::parse_head("GET /a%20b?c=d&e HTTP/1.1\r\n\r\n");
    EXPECT_EQ(head.target, "/a%20b?c=d&e");
    EXPECT_TRUE(head.fields.empty());
}

TEST(Header, FieldForms)
{
    const HeaderMap header = SimpleWeb::parse_fields(
        "A:   x\r\nB :y\r\nEmpty:\r\nSpaces:   \r\nDup: 1\r\ndup: 2\r\nColon: a:b\r\n\r\nAfter: no\r\n");
    EXPECT_EQ(header.find("A")->second, "x");
    EXPECT_EQ(header.find("B ")->second, "y");
    EXPECT_EQ(header.count("B"), 0u);
    EXPECT_EQ(header.find("Empty")->second, "");
    EXPECT_EQ(header.find("Spaces")->second, "");
    EXPECT_EQ(header.count("DUP"), 2u);
    EXPECT_EQ(header.find("Colon")->second, "a:b");
    EXPECT_EQ(header.count("After"), 0u);
}

TEST(Header, StopsAtLineWithoutColon)
{
    const HeaderMap header = SimpleWeb::parse_fields("A: 1\r\ngarbage\r\nB: 2\r\n\r\n");
    EXPECT_EQ(header.size(), 1u);
}

TEST(ContentLength, Forms)
{
    const struct {
        std::string text;
        bool ok;
        std::uint64_t value;
    } cases[] = {
        {"5", true, 5},
        {"0", true, 0},
        {"007", true, 7},
        {"  12", false, 0},
        {"5abc", false, 0},
        {"5, 5", false, 0},
        {"18446744073709551615", true, 18446744073709551615ull},
        {"18446744073709551616", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"-5", false, 0},
        {"+5", false, 0},
        {"   ", false, 0},
    };
    for (const auto& c : cases) {
        std::uint64_t value = 0;
        EXPECT_EQ(SimpleWeb::parse_content_length(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(ChunkSize, Forms)
{
    const struct {
        std::string line;
        bool ok;
        std::uint64_t value;
    } cases[] = {
        {"4\r\n", true, 4},
        {"1a\r\n", true, 26},
        {"FF;name=value\r\n", true, 255},
        {"0\r\n", true, 0},
        {"ffffffffffffffff\r\n", true, 0xffffffffffffffffull},
        {"10000000000000000\r\n", false, 0},
        {"\r\n", false, 0},
        {"x1\r\n", false, 0},
        {" 1\r\n", false, 0},
    };
    for (const auto& c : cases) {
        std::uint64_t value = 0;
        EXPECT_EQ(SimpleWeb::parse_chunk_size(c.line, value), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.line;
        }
    }
}

// Heads that are read on, and how their bodies end; the refused ones are the engine's table.
TEST(RequestFraming, BodiesOfAcceptedHeads)
{
    using Body = SimpleWeb::RequestFraming::Body;
    const struct {
        const char* head;
        Body body;
        std::uint64_t length;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: h\r\n\r\n", Body::none, 0},
        {"GET / HTTP/1.0\r\n\r\n", Body::none, 0},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 12 \t\r\n\r\n", Body::sized, 12},
        {"POST / HTTP/1.1\r\nHost: h\r\ncontent-length: 0\r\n\r\n", Body::sized, 0},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: Chunked \r\n\r\n", Body::chunked, 0},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: , chunked\r\n\r\n", Body::chunked, 0},
        {"GET / HTTP/1.9\r\nHost: h\r\n\r\n", Body::none, 0},
    };
    for (const auto& c : cases) {
        const SimpleWeb::RequestFraming framing = SimpleWeb::frame_request(SimpleWeb::parse_head(c.head));
        EXPECT_EQ(framing.refusal, 0) << c.head;
        EXPECT_EQ(framing.body, c.body) << c.head;
        EXPECT_EQ(framing.length, c.length) << c.head;
    }
}

}  // namespace
