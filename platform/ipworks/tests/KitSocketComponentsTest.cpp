// The parts of the WebSocket, UDPPort, Ping and DNS components that work without a network:
// their numbers, address parsing, host names and DNS answers.
#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/KitHostNames.h"
#include "platform/ipworks/dns/KitDNSComponent.h"
#include "platform/ipworks/dns/KitDNSQuery.h"
#include "platform/ipworks/ping/KitPingComponent.h"
#include "platform/ipworks/udp/KitUDPPortComponent.h"
#include "platform/ipworks/websocket/KitWebSocketComponent.h"
#include "platform/ipworks/websocket/KitWebSocketURL.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <string>
#include <vector>

namespace {

using namespace IPWorksKit;

// Each component's property table is matched against the numbers its callers use, so a property
// whose kind changes on one side fails here.
TEST(KitSocketComponents, PropertiesHaveTheKindsTheirCallersUse)
{
    EXPECT_TRUE(WebSocketComponent::Table().MatchesKinds(IPWorks::WebSocketNumbers::kProperties));
    EXPECT_TRUE(UDPPortComponent::Table().MatchesKinds(IPWorks::UDPPortNumbers::kProperties));
    EXPECT_TRUE(PingComponent::Table().MatchesKinds(IPWorks::PingNumbers::kProperties));
    EXPECT_TRUE(DNSComponent::Table().MatchesKinds(IPWorks::DNSNumbers::kProperties));
}

// For the invalid cases only name and url are used; the other fields are left empty.
struct URLCase {
    const char* name;
    const char* url;
    bool valid;
    bool secure;
    const char* host;
    unsigned short port;
    const char* target;
    const char* hostHeader;
};

class KitWebSocketAddress : public ::testing::TestWithParam<URLCase> {};

TEST_P(KitWebSocketAddress, IsTakenApart)
{
    const URLCase& url = GetParam();
    WebSocketURL parsed;
    std::string error;
    // The parse result must equal valid; on a mismatch the parser's error text is printed.
    ASSERT_EQ(ParseWebSocketURL(url.url, parsed, error), url.valid) << error;
    if (!url.valid) {
        // A refusal's error text must quote the URL it refused.
        EXPECT_NE(error.find(url.url), std::string::npos) << error;
        return;
    }
    EXPECT_EQ(parsed.secure, url.secure);
    EXPECT_EQ(parsed.host, url.host);
    EXPECT_EQ(parsed.port, url.port);
    EXPECT_EQ(parsed.target, url.target);
    EXPECT_EQ(parsed.HostHeader(), url.hostHeader);
}

// Traced from the cases: the scheme is matched regardless of case, the port defaults to 80 for ws
// and 443 for wss, the fragment is dropped, an empty path becomes "/", brackets are stripped from
// an IPv6 host but kept in the Host header, and the Host header carries the port only when it is
// not the default, as with 8080.
const URLCase kURLs[] = {
    {"Plain", "ws://example.test/chat", true, false, "example.test", 80, "/chat", "example.test"},
    {"Secure", "WSS://example.test", true, true, "example.test", 443, "/", "example.test"},
    {"PortAndQuery", "ws://127.0.0.1:8080/a/b?x=1&y=2#frag", true, false, "127.0.0.1", 8080, "/a/b?x=1&y=2",
     "127.0.0.1:8080"},
    {"QueryWithoutPath", "ws://h.test?x=1", true, false, "h.test", 80, "/?x=1", "h.test"},
    {"IPv6", "wss://[::1]:9443/", true, true, "::1", 9443, "/", "[::1]:9443"},
    {"IPv6DefaultPort", "ws://[::1]/", true, false, "::1", 80, "/", "[::1]"},
    {"OtherScheme", "http://example.test/", false, false, "", 0, "", ""},
    {"NoScheme", "example.test", false, false, "", 0, "", ""},
    {"NoHost", "ws:///path", false, false, "", 0, "", ""},
    {"UserInfo", "ws://user:pw@example.test/", false, false, "", 0, "", ""},
    {"BadPort", "ws://example.test:99999/", false, false, "", 0, "", ""},
    {"TextPort", "ws://example.test:http/", false, false, "", 0, "", ""},
    {"UnclosedBracket", "ws://[::1/", false, false, "", 0, "", ""},
    {"BadHost", "ws://exa mple.test/", false, false, "", 0, "", ""},
};

// Each case's name becomes its test-name suffix.
INSTANTIATE_TEST_SUITE_P(Addresses, KitWebSocketAddress, ::testing::ValuesIn(kURLs),
                         [](const ::testing::TestParamInfo<URLCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(KitHostNames, InvalidDomainIsKnownWithoutAsking)
{
    // A name whose last label is "invalid", in any case and with or without a trailing dot, is
    // known to be invalid; "invalid.test" and "xinvalid" are not.
    for (const char* name : {"invalid", "x.invalid", "a.b.INVALID", "x.invalid."})
        EXPECT_TRUE(IsInvalidDomainName(name)) << name;
    for (const char* name : {"invalid.test", "xinvalid", "example.test", ""})
        EXPECT_FALSE(IsInvalidDomainName(name)) << name;

    std::vector<boost::asio::ip::address> addresses;
    std::string error;
    // A name ending in "invalid" is refused with 11001 and no addresses, without asking a
    // resolver.
    EXPECT_EQ(ResolveHost("host.invalid", AF_UNSPEC, addresses, error), 11001);
    EXPECT_TRUE(addresses.empty());
    // An address literal gives exactly that one address back.
    EXPECT_EQ(ResolveHost("127.0.0.1", AF_UNSPEC, addresses, error), 0);
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0].to_string(), "127.0.0.1");
    // An IPv4 literal asked for in the IPv6 family is refused with 11004.
    EXPECT_EQ(ResolveHost("127.0.0.1", AF_INET6, addresses, error), 11004);
}

TEST(KitHostNames, HostNamesAndAddresses)
{
    // A trailing dot, underscores and bare IPv6 literals are accepted; a bracketed IPv6 literal is
    // not.
    for (const char* host : {"localhost", "a-b.c_d.test", "127.0.0.1", "::1", "fe80::1", "name.", "x"})
        EXPECT_TRUE(IsHostNameOrAddress(host)) << host;
    for (const char* host : {"", "a b", "a..b", ".a", "a/b", "a:b", "[::1]", "x@y"})
        EXPECT_FALSE(IsHostNameOrAddress(host)) << host;
    // A label of 64 characters is refused and one of 63 is accepted.
    EXPECT_FALSE(IsHostNameOrAddress(std::string(64, 'a') + ".test"));
    EXPECT_TRUE(IsHostNameOrAddress(std::string(63, 'a') + ".test"));
}

// A DNS answer message for one question, built byte by byte.
class Answer {
public:
    // The answer count is written in one byte, so inAnswers must stay within 0 to 255. The
    // header's twelve bytes put the question name at offset 12, the offset Record points back to.
    explicit Answer(int inAnswers)
    {
        mBytes = {0x12, 0x34, 0x81, 0x80, 0, 1, 0, static_cast<unsigned char>(inAnswers), 0, 0, 0, 0};
        Name("q.test");
        mBytes.insert(mBytes.end(), {0, 1, 0, 1});
    }
    // A record whose owner points back at the question's name (offset 12).
    Answer& Record(int inType, const std::vector<unsigned char>& inData)
    {
        // The record's data length is written as a zero byte followed by one byte, so inData must
        // stay under 256 bytes.
        mBytes.insert(mBytes.end(), {0xc0, 12, 0, static_cast<unsigned char>(inType), 0, 1, 0, 0, 0, 60, 0,
                                     static_cast<unsigned char>(inData.size())});
        mBytes.insert(mBytes.end(), inData.begin(), inData.end());
        return *this;
    }
    const std::vector<unsigned char>& Bytes() const { return mBytes; }

private:
    // Writes each label as its length followed by its characters, then a zero byte. For "q.test":
    // '.' is at 1, giving 1 'q'; no '.' follows, so end becomes 6, giving 4 "test"; start 7 ends
    // the loop and the 0 is pushed.
    void Name(const std::string& inName)
    {
        std::string::size_type start = 0;
        while (start < inName.size()) {
            const std::string::size_type end = std::min(inName.find('.', start), inName.size());
            mBytes.push_back(static_cast<unsigned char>(end - start));
            mBytes.insert(mBytes.end(), inName.begin() + static_cast<std::ptrdiff_t>(start),
                          inName.begin() + static_cast<std::ptrdiff_t>(end));
            start = end + 1;
        }
        mBytes.push_back(0);
    }

    std::vector<unsigned char> mBytes;
};

// Checks the parser's result against inValid and returns whatever records it produced.
std::vector<DNSRecord> Parse(const Answer& inAnswer, int inType, bool inValid = true)
{
    std::vector<DNSRecord> records;
    EXPECT_EQ(ParseAnswerRecords(inAnswer.Bytes().data(), static_cast<int>(inAnswer.Bytes().size()), inType,
                                 records),
              inValid);
    return records;
}

TEST(KitDNSAnswers, FieldsOfEachType)
{
    // Asked for type 1, only the four-byte record comes back, as dotted text; the type-5 record is
    // skipped.
    EXPECT_EQ(Parse(Answer(2).Record(1, {127, 0, 0, 1}).Record(5, {0xc0, 12}), 1),
              (std::vector<DNSRecord>{{"127.0.0.1"}}));
    // The first two bytes, 0 and 10, give "10", and the pointer to offset 12 gives "q.test".
    EXPECT_EQ(Parse(Answer(1).Record(15, {0, 10, 0xc0, 12}), 15), (std::vector<DNSRecord>{{"10", "q.test"}}));
    // Length-prefixed pieces: 3 gives "a\0b" with its NUL kept, 0 gives "", and 1 gives "c".
    EXPECT_EQ(Parse(Answer(1).Record(16, {3, 'a', 0, 'b', 0, 1, 'c'}), 16),
              (std::vector<DNSRecord>{{std::string("a\0b", 3), "", "c"}}));
    // 0x1f 0x90 is 8080; the name again comes from the pointer to offset 12.
    EXPECT_EQ(Parse(Answer(1).Record(33, {0, 1, 0, 2, 0x1f, 0x90, 0xc0, 12}), 33),
              (std::vector<DNSRecord>{{"1", "2", "8080", "q.test"}}));
    // A type without its own fields comes back as its raw bytes.
    EXPECT_EQ(Parse(Answer(1).Record(99, {1, 2, 3}), 99),
              (std::vector<DNSRecord>{{std::string("\1\2\3", 3)}}));
    // Type 255 returns the records of every type, here both.
    EXPECT_EQ(Parse(Answer(2).Record(1, {127, 0, 0, 1}).Record(5, {0xc0, 12}), 255).size(), 2u);
}

TEST(KitDNSAnswers, MalformedAnswersAreRefused)
{
    Parse(Answer(1).Record(1, {127, 0, 0}), 1, false);     // an address of three bytes
    Parse(Answer(1).Record(16, {5, 'a'}), 16, false);      // a string past its record
    Parse(Answer(1).Record(5, {0xc0, 200}), 5, false);     // a name pointing outside
    // The header announces two answers but only one follows.
    Parse(Answer(2).Record(1, {127, 0, 0, 1}), 1, false);  // a record missing
    std::vector<DNSRecord> records;
    // Three bytes are shorter than the twelve-byte header.
    const unsigned char shortMessage[] = {0x12, 0x34, 0x81};
    EXPECT_FALSE(ParseAnswerRecords(shortMessage, sizeof(shortMessage), 1, records));
}

}  // namespace
