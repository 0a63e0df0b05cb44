// Ping and DNS look-ups: the kit calls they make (over the recording kit), and the real thing on
// this machine: pings of the loopback addresses and look-ups at a DNS server started by the test.
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNFactory.h"
#include "network/GNPingImp.h"
#include "network/ipworks/GNIPWorksDNSImp.h"
#include "network/ipworks/GNIPWorksPingImp.h"
#include "network/tests/NetworkTestFailure.h"
#include "network/tests/NetworkTestText.h"
#include "network/tests/PythonPeer.h"
#include "network/tests/StartedNetworkLibrary.h"
#include "network/tests/TestDatagramSocket.h"
#include "platform/ipworks/IPWorksClasses.h"
#include "platform/ipworks/testing/IPWorksRecorder.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using IPWorks::Recorder;
using Calls = std::vector<std::string>;
namespace DNSProperty = IPWorks::DNSNumbers::Property;

class RecordedPingAndDNS : public ::testing::Test {
protected:
    // The Recorder is one shared instance. Clearing it keeps one test's calls and prepared answers
    // out of the next test.
    void SetUp() override { Recorder::Instance().Clear(); }
};

TEST_F(RecordedPingAndDNS, PingPassesItsNumbersToAComponentOfItsOwn)
{
    GNIPWorksPingImp<IPWorks::Recording<IPWorks::Ping>> ping;
    EXPECT_TRUE(ping.PingHost(GBuffer("127.0.0.1"), 3, 56));
    // PingHost creates a component and destroys it again within the call. Its second argument goes
    // to property 9 and its third to property 4, both before the "Do 5" call.
    EXPECT_EQ(Recorder::Instance().Calls("Ping"), (Calls{"Create", "Set 5 text 127.0.0.1", "Set 4 int 56",
                                                         "Set 9 int 3", "Do 5 127.0.0.1", "Destroy"}));
    // Once "Do 5" is answered with kit code 10060, PingHost reports false instead of throwing.
    Recorder::Instance().Answer("Ping", "Do 5", 10060, "Ping: no answer");
    EXPECT_FALSE(ping.PingHost(GBuffer("127.0.0.1"), 3, 56));
}

TEST_F(RecordedPingAndDNS, PingOfARefusedHostDoesNotPing)
{
    Recorder::Instance().Answer("Ping", "Set 5", 903, "Ping: not a host");
    GNIPWorksPingImp<IPWorks::Recording<IPWorks::Ping>> ping;
    EXPECT_FALSE(ping.PingHost(GBuffer("no host"), 3, 56));
    // A refused host property stops PingHost before the other properties and the "Do 5" call, yet
    // the component is still destroyed.
    EXPECT_EQ(Recorder::Instance().Calls("Ping"), (Calls{"Create", "Set 5 text no host", "Destroy"}));
}

using RecordedDNS = GNIPWorksDNSImp<IPWorks::Recording<IPWorks::DNS>>;

TEST_F(RecordedPingAndDNS, LookupReturnsTheFirstFieldOfTheFirstRecordWithEveryByte)
{
    RecordedDNS dns;
    Recorder::Instance().SetValue("DNS", DNSProperty::kRecordCount, 2);
    Recorder::Instance().SetValue("DNS", DNSProperty::kRecordFieldValue, std::string("a\0b", 3));
    EXPECT_EQ(Bytes(dns.Lookup(GBuffer("name.test"))), std::string("a\0b", 3));
    // Lookup asks for query type 5 and reads the record count. It then selects index 0 and reads
    // one field, even though two records are recorded. The field's embedded NUL survives because
    // the expected value is built with an explicit length of 3.
    EXPECT_EQ(Recorder::Instance().Calls("DNS"),
              (Calls{"Create", "Set 6 int 5", "Do 6 name.test", "Get 7", "Set 10 int 0", "Get 12"}));
}

TEST_F(RecordedPingAndDNS, LookupFailures)
{
    RecordedDNS dns;
    // With no record count recorded, Lookup fails with kDNSNoRecordsFound.
    EXPECT_EQ(GNFailureOf([&] { dns.Lookup(GBuffer("empty.test")); }).first, GNErrorID::kDNSNoRecordsFound);
    for (const auto& [kitCode, networkID] : {std::pair<int, int32>{10060, GNErrorID::kConnectionTimedOut},
                                             {11002, GNErrorID::kHostNotFoundTryAgain},
                                             {100, GNErrorID::kDNSNoRecordsFound},
                                             {224, GNErrorID::kDNSCannotDetermineServerAddress},
                                             {280, GNErrorID::kCertificateVerificationFailed}}) {
        // Clear drops the previous iteration's answer, so each loop runs with only one failing
        // answer in place.
        Recorder::Instance().Clear();
        Recorder::Instance().Answer("DNS", "Do 6", kitCode, "DNS: failed");
        // Streaming kitCode names the failing code in the test output.
        EXPECT_EQ(GNFailureOf([&] { dns.Lookup(GBuffer("name.test")); }).first, networkID) << kitCode;
    }
}

// Whether this system lets the process send ICMP echo requests at all.
bool CanPing()
{
    // An ICMP datagram socket is tried first, then a raw socket. Either one opening is enough, and
    // the probe is closed at once.
    for (const int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int probe = socket(AF_INET, type, IPPROTO_ICMP);
        if (probe >= 0) {
            close(probe);
            return true;
        }
    }
    return false;
}

class PingAndDNS : public StartedNetworkLibrary {};

TEST_F(PingAndDNS, PingsTheLoopbackAddresses)
{
    if (!CanPing())
        GTEST_SKIP() << "this system allows neither ICMP datagram sockets nor raw sockets";
    const std::unique_ptr<GNPingImp> ping(GNFactory::GetInstance()->CreatePing());
    EXPECT_TRUE(ping->PingHost(GBuffer("127.0.0.1"), 2, 32));
    // Each call varies the packet size: 32 bytes over IPv4, 1000 over IPv6 and 0 through the name
    // "localhost".
    EXPECT_TRUE(ping->PingHost(GBuffer("::1"), 2, 1000));
    EXPECT_TRUE(ping->PingHost(GBuffer("localhost"), 2, 0));
}

TEST_F(PingAndDNS, PingOfANameThatDoesNotResolveAnswersFalse)
{
    const std::unique_ptr<GNPingImp> ping(GNFactory::GetInstance()->CreatePing());
    // Names in the "invalid" domain never resolve: nothing leaves this machine for them.
    EXPECT_FALSE(ping->PingHost(GBuffer("no-such-host.invalid"), 1, 32));
    // A name with blanks and an empty name both give false rather than throwing.
    EXPECT_FALSE(ping->PingHost(GBuffer("not a host name"), 1, 32));
    EXPECT_FALSE(ping->PingHost(GBuffer(""), 1, 32));
}

// A DNS component pointed at the test's server, as the library's look-up and as the kit itself.
class DNSServer : public StartedNetworkLibrary {
protected:
    // One Python DNS peer serves the whole suite. It is created before the suite's first test and
    // deleted after its last.
    static void SetUpTestSuite() { sServer = new PythonPeer("dns_peer.py"); }
    static void TearDownTestSuite() { delete sServer; }

    template <class Component>
    static void PointAtTheServer(Component& ioDNS, int inPort = sServer->Port("dns"))
    {
        // The server must be given as an address, since a name is refused with 225 in
        // KitRefusesWhatItCannotUse. The default port argument reads sServer on each call, so this
        // works only after SetUpTestSuite. The 2-second timeout keeps failing look-ups short.
        ASSERT_EQ(ioDNS.KitSetText(DNSProperty::kDNSServer, GBuffer("127.0.0.1")), 0);
        ASSERT_EQ(ioDNS.KitSetInt(DNSProperty::kDNSPort, inPort), 0);
        ASSERT_EQ(ioDNS.KitSetInt(DNSProperty::kTimeout, 2), 0);
    }

    // The records of a query: each record's fields joined with " | ".
    static std::vector<std::string> Query(const std::string& inName, int inType)
    {
        GNIPWorksComponent<IPWorks::DNS> dns;
        PointAtTheServer(dns);
        dns.KitSetInt(DNSProperty::kQueryType, inType);
        EXPECT_EQ(dns.KitDo(IPWorks::DNSNumbers::Method::kQuery, {GBuffer(inName.c_str())}), 0)
            << Utf8(dns.KitGetLastError());
        std::vector<std::string> records;
        // The record count is read from the component on each pass of the loop.
        for (int32 record = 0; record < dns.KitGetInt(DNSProperty::kRecordCount); ++record) {
            dns.KitSetInt(DNSProperty::kRecordIndex, record);
            std::string fields;
            // No field count is asked for. Fields are read until KitGetBytes leaves a nonzero last
            // error code.
            for (int32 field = 0;; ++field) {
                const GBuffer value = dns.KitGetBytes(DNSProperty::kRecordFieldValue, field);
                if (dns.KitGetLastErrorCode() != 0)
                    break;
                // Only the fields after the first are preceded by " | ".
                fields += (field > 0 ? " | " : "") + Bytes(value);
            }
            records.push_back(fields);
        }
        return records;
    }

    static PythonPeer* sServer;
};

PythonPeer* DNSServer::sServer = nullptr;

TEST_F(DNSServer, LookupGivesTheNamesCanonicalName)
{
    GNIPWorksDNSImp<IPWorks::DNS> dns;
    PointAtTheServer(dns);
    EXPECT_EQ(Bytes(dns.Lookup(GBuffer("alias.test"))), "target.test");
}

TEST_F(DNSServer, LookupOfNamesWithoutSuchARecordFindsNone)
{
    GNIPWorksDNSImp<IPWorks::DNS> dns;
    PointAtTheServer(dns);
    // address-only.test has records, but none of the type Lookup asks for, so it fails like a
    // missing name.
    EXPECT_EQ(GNFailureOf([&] { dns.Lookup(GBuffer("address-only.test")); }).first,
              GNErrorID::kDNSNoRecordsFound);
    EXPECT_EQ(GNFailureOf([&] { dns.Lookup(GBuffer("missing.test")); }).first, GNErrorID::kDNSNoRecordsFound);
    EXPECT_EQ(GNFailureOf([&] { dns.Lookup(GBuffer("servfail.test")); }).first,
              GNErrorID::kHostNotFoundTryAgain);
    EXPECT_EQ(GNFailureOf([&] { dns.Lookup(GBuffer("refused.test")); }).first,
              GNErrorID::kNameServiceFailure);
    // The earlier failures leave the component able to look up again.
    EXPECT_EQ(Bytes(dns.Lookup(GBuffer("alias.test"))), "target.test");  // still usable
}

TEST_F(DNSServer, LookupWithoutAServerFails)
{
    GNIPWorksDNSImp<IPWorks::DNS> dns;
    // The socket is destroyed when the lambda returns, so nothing is listening on its port when
    // Lookup queries it.
    const int closedPort = [] { return TestDatagramSocket().Port(); }();
    PointAtTheServer(dns, closedPort);
    EXPECT_EQ(GNFailureOf([&] { dns.Lookup(GBuffer("alias.test")); }).first, GNErrorID::kConnectionRefused);
}

TEST_F(DNSServer, KitReportsEveryFieldOfTheRecordsOfTheAskedType)
{
    // The types are the standard DNS record types A (1), AAAA (28), CNAME (5), MX (15), TXT (16)
    // and ANY (255). For MX, the preference and the host are separate fields.
    EXPECT_EQ(Query("target.test", 1), (std::vector<std::string>{"127.0.0.1"}));
    EXPECT_EQ(Query("target.test", 28), (std::vector<std::string>{"::1"}));
    EXPECT_EQ(Query("alias.test", 5), (std::vector<std::string>{"target.test"}));
    EXPECT_EQ(Query("mail.test", 15), (std::vector<std::string>{"10 | mx1.test", "20 | mx2.test"}));
    // The TXT value keeps its embedded NUL because the string is built with an explicit length of
    // 12.
    EXPECT_EQ(Query("text.test", 16), (std::vector<std::string>{std::string("a\0b | second", 12)}));
    EXPECT_EQ(Query("target.test", 255), (std::vector<std::string>{"127.0.0.1", "::1"}));
    EXPECT_TRUE(Query("missing.test", 1).empty());
    // Query still expects KitDo to return 0 here: an .invalid name gives zero records, not a
    // failing query.
    EXPECT_TRUE(Query("x.invalid", 1).empty());
}

TEST_F(DNSServer, KitRefusesWhatItCannotUse)
{
    GNIPWorksComponent<IPWorks::DNS> dns;
    // A server name that is not an address is refused with 225.
    EXPECT_EQ(dns.KitSetText(DNSProperty::kDNSServer, GBuffer("name-not-address")), 225);
    // Before any query, selecting a record or reading a field fails with 220.
    EXPECT_EQ(dns.KitSetInt(DNSProperty::kRecordIndex, 0), 220);
    dns.KitGetBytes(DNSProperty::kRecordFieldValue, 0);
    EXPECT_EQ(dns.KitGetLastErrorCode(), 220);
    PointAtTheServer(dns);
    ASSERT_EQ(dns.KitDo(IPWorks::DNSNumbers::Method::kQuery, {GBuffer("target.test")}), 0);
    // target.test has one A record, so index 1 is refused with 220. Reading field 1 of record 0
    // fails with 221.
    EXPECT_EQ(dns.KitSetInt(DNSProperty::kRecordIndex, 1), 220);
    dns.KitGetBytes(DNSProperty::kRecordFieldValue, 1);
    EXPECT_EQ(dns.KitGetLastErrorCode(), 221);
    // A query for an empty name returns 11001.
    EXPECT_EQ(dns.KitDo(IPWorks::DNSNumbers::Method::kQuery, {GBuffer("")}), 11001);
}

}  // namespace
