/*
 * Table tests for parsing a request head and deciding how its body is framed. parse_head splits
 * the request line and field lines into a RequestHead, and its status holds an error code when
 * parsing fails. split_target separates path and query at the first '?'. parse_field_line accepts
 * only token names and trims spaces and tabs around the value. parse_content_length and
 * parse_chunk_size read decimal and hex into a uint64 and refuse overflow. frame_request takes a
 * parsed head and gives the body kind and length, or a refusal.
 */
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
    // The cases hold the bare line, so a CRLF is appended to end it.
    const SimpleWeb::RequestHead head = SimpleWeb::parse_head(c.line + "\r\n");
    // status converts to false on success, so a case that must parse needs an empty status.
    ASSERT_EQ(!head.status, c.ok);
    if (!c.ok) {
        EXPECT_EQ(head.status, SimpleWeb::error::bad_request_line);
        return;
    }
    // Only the first '?' splits the target: "?a=1?b=2" gives the query "a=1?b=2", and "/a?" gives
    // an empty query.
    const auto [path, query] = SimpleWeb::split_target(head.target);
    EXPECT_EQ(head.method, c.method);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(query, c.query);
    EXPECT_EQ(head.version, c.version);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RequestLineTest,
    ::testing::Values(
        RequestLineCase{"Query", "GET /a?b=c HTTP/1.1", true, "GET", "/a", "b=c", "1.1"},
        RequestLineCase{"EmptyQuery", "GET /a? HTTP/1.1", true, "GET", "/a", "", "1.1"},
        RequestLineCase{"Http10", "GET /a HTTP/1.0", true, "GET", "/a", "", "1.0"},
        RequestLineCase{"SecondQuestionMark", "POST /x?a=1?b=2 HTTP/1.1", true, "POST", "/x", "a=1?b=2",
                        "1.1"},
        RequestLineCase{"DashInMethod", "M-SEARCH * HTTP/1.1", true, "M-SEARCH", "*", "", "1.1"},
        RequestLineCase{"Utf8InTarget", "GET /caf\xC3\xA9 HTTP/1.1", true, "GET", "/caf\xC3\xA9", "", "1.1"},
        RequestLineCase{"EmptyTarget", "GET  HTTP/1.1", false, "", "", "", ""},
        RequestLineCase{"LowerCaseMethod", "get /a HTTP/1.1", false, "", "", "", ""},
        RequestLineCase{"MixedCaseMethod", "Get /a HTTP/1.1", false, "", "", "", ""},
        RequestLineCase{"EmptyMethod", " /a HTTP/1.1", false, "", "", "", ""},
        RequestLineCase{"ControlInTarget", "GET /a\x7F HTTP/1.1", false, "", "", "", ""},
        RequestLineCase{"CarriageReturnInTarget", "GET /a\rb HTTP/1.1", false, "", "", "", ""},
        RequestLineCase{"NotHttp", "GET /a HTTPS/1.1", false, "", "", "", ""},
        RequestLineCase{"LowerCaseHttp", "GET /a http/1.1", false, "", "", "", ""},
        RequestLineCase{"NoVersion", "GET /a", false, "", "", "", ""},
        RequestLineCase{"MethodOnly", "GET", false, "", "", "", ""},
        RequestLineCase{"NoSlash", "GET /a HTTP1.1", false, "", "", "", ""},
        RequestLineCase{"Empty", "", false, "", "", "", ""}),
    [](const ::testing::TestParamInfo<RequestLineCase>& info) { return std::string(info.param.name); });

TEST(RequestLine, BareLineFeedKeepsTheWholeVersion)
{
    // With bare LF line ends, the version is still read in full as "1.1", and the field lookup
    // ignores case.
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
    // The target is kept undecoded, and a head with no field lines gives an empty map.
    const SimpleWeb::RequestHead head = SimpleWeb::parse_head("GET /a%20b?c=d&e HTTP/1.1\r\n\r\n");
    EXPECT_EQ(head.target, "/a%20b?c=d&e");
    EXPECT_TRUE(head.fields.empty());
}

struct FieldLineCase {
    const char* name;
    std::string line;  // without its line end
    bool ok;
    std::string field_name, value;
};

class FieldLineTest : public ::testing::TestWithParam<FieldLineCase> {};

TEST_P(FieldLineTest, Parses)
{
    const auto& c = GetParam();
    std::string_view name;
    std::string_view value;
    // On success, name and value are views into c.line.
    ASSERT_EQ(SimpleWeb::parse_field_line(c.line, name, value), c.ok);
    if (c.ok) {
        EXPECT_EQ(name, c.field_name);
        EXPECT_EQ(value, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FieldLineTest,
    ::testing::Values(FieldLineCase{"Plain", "Host: h", true, "Host", "h"},
                      FieldLineCase{"SpacesAndTabsAroundTheValue", "A: \t x y \t ", true, "A", "x y"},
                      FieldLineCase{"NoSpace", "A:x", true, "A", "x"},
                      FieldLineCase{"EmptyValue", "Empty:", true, "Empty", ""},
                      FieldLineCase{"OnlySpaces", "Spaces:   ", true, "Spaces", ""},
                      FieldLineCase{"ColonInValue", "Colon: a:b", true, "Colon", "a:b"},
                      FieldLineCase{"TabInValue", "T: a\tb", true, "T", "a\tb"},
                      FieldLineCase{"Utf8InValue", "U: caf\xC3\xA9", true, "U", "caf\xC3\xA9"},
                      FieldLineCase{"TokenCharacters", "!#$%&'*+-.^_`|~09aZ: v", true, "!#$%&'*+-.^_`|~09aZ",
                                    "v"},
                      FieldLineCase{"NoColon", "garbage", false, "", ""},
                      FieldLineCase{"Empty", "", false, "", ""},
                      FieldLineCase{"SpaceBeforeColon", "B :y", false, "", ""},
                      FieldLineCase{"TabBeforeColon", "B\t:y", false, "", ""},
                      FieldLineCase{"Folded", " continued", false, "", ""},
                      FieldLineCase{"FoldedWithColon", "\tX: y", false, "", ""},
                      FieldLineCase{"EmptyName", ": x", false, "", ""},
                      FieldLineCase{"NameNotAToken", "X(Y): 1", false, "", ""},
                      FieldLineCase{"Utf8InName", "caf\xC3\xA9: 1", false, "", ""},
                      FieldLineCase{"Nul", std::string("X: a\0b", 6), false, "", ""},
                      FieldLineCase{"CarriageReturn", "X: a\rb", false, "", ""},
                      FieldLineCase{"CarriageReturnAtTheEnd", "X: a\r", false, "", ""},
                      FieldLineCase{"LineFeed", "X: a\nY: b", false, "", ""},
                      FieldLineCase{"Delete", "X: a\x7F", false, "", ""},
                      FieldLineCase{"Escape", "X: \x1B[0m", false, "", ""}),
    [](const ::testing::TestParamInfo<FieldLineCase>& info) { return std::string(info.param.name); });

TEST(Header, FieldsUpToTheBlankLine)
{
    // Duplicate names are all kept and can be found under any case. Spaces after the colon are
    // trimmed, and an empty value stays empty.
    const SimpleWeb::RequestHead head =
        SimpleWeb::parse_head("GET / HTTP/1.1\r\nA:   x\r\nDup: 1\r\ndup: 2\r\nEmpty:\r\n\r\n");
    ASSERT_FALSE(head.status);
    EXPECT_EQ(head.fields.find("A")->second, "x");
    EXPECT_EQ(head.fields.count("DUP"), 2u);
    EXPECT_EQ(head.fields.find("Empty")->second, "");
}

TEST(Header, MalformedFieldLineFailsTheWholeHead)
{
    // A bad line anywhere fails the whole head, including text after the blank line. The failed
    // head then carries no method, target or fields.
    for (const char* head :
         {"GET / HTTP/1.1\r\nA: 1\r\ngarbage\r\nB: 2\r\n\r\n", "GET / HTTP/1.1\r\nA: 1\r\n folded\r\n\r\n",
          "GET / HTTP/1.1\r\nA: 1\r\n\r\nAfter: the blank line\r\n"}) {
        const SimpleWeb::RequestHead parsed = SimpleWeb::parse_head(head);
        EXPECT_EQ(parsed.status, SimpleWeb::error::bad_field_line) << head;
        EXPECT_TRUE(parsed.method.empty() && parsed.target.empty() && parsed.fields.empty()) << head;
    }
}

// Only plain digits are accepted, and leading zeros are fine. 18446744073709551615, the largest
// uint64, is accepted, while one more overflows and is refused. Signs, spaces and lists are
// refused.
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

// The size is hex in either case: "1a" is 26 and "FF" is 255. After the digits, an extension may
// follow a ';', with spaces or tabs allowed before it. Sixteen f's fit in a uint64, while
// seventeen digits overflow. The line must end in exactly one CRLF, and a control character in an
// extension refuses it.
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
        {"5 ;a\t=b\r\n", true, 5},
        {"5\t;a\r\n", true, 5},
        {"\r\n", false, 0},
        {"x1\r\n", false, 0},
        {" 1\r\n", false, 0},
        {"5x\r\n", false, 0},
        {"5 \r\n", false, 0},
        {"5\n", false, 0},
        {"5", false, 0},
        {"5\r\n\r\n", false, 0},
        {"5;a\rb\r\n", false, 0},
        {"5;a\nb\r\n", false, 0},
        {std::string("5;a\0\r\n", 6), false, 0},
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
    // none means no body, sized carries the announced length, and chunked has a length of 0.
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
        // A refusal of 0 means the head is accepted. Trailing spaces after "12", an empty element
        // before "chunked", and version 1.9 are all accepted.
        const SimpleWeb::RequestFraming framing = SimpleWeb::frame_request(SimpleWeb::parse_head(c.head));
        EXPECT_EQ(framing.refusal, 0) << c.head;
        EXPECT_EQ(framing.body, c.body) << c.head;
        EXPECT_EQ(framing.length, c.length) << c.head;
    }
}

}  // namespace
