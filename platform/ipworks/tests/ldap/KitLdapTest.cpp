// The LDAP component against a real slapd: binds, searches, TLS and its certificate check, time
// limit, interrupt and a refused connection.
#include "platform/ipworks/IPWorks.h"
#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/ldap/KitLdapComponent.h"
#include "testing/FtpTestServer.h"
#include "testing/LdapTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace P = IPWorks::LDAPNumbers::Property;
namespace M = IPWorks::LDAPNumbers::Method;
namespace E = IPWorks::LDAPNumbers::Event;
using travok::testing::LdapTestServer;

// One record per callback received by OnEvent; which argument slots fill code and text depends on
// the event id, and events of any other id keep code 0 and an empty text.
struct LdapEvent {
    int id = 0;
    int code = 0;
    std::string text;  // description, DN or certificate status
};

// Attributes keep the order in which the component reports them; a later value of a multi-valued
// attribute comes with an empty name, as the search test below relies on.
struct FoundEntry {
    std::string dn;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// A user of the component through its exported entry points.
class LdapClient {
public:
    // The instance address is the event context, so the static OnEvent can reach this object; this
    // is why copying is deleted, since a copy would share and destroy the same handle while events
    // still point at the original.
    LdapClient() { mHandle = IPWorks_LDAP_Create(&OnEvent, this); }
    ~LdapClient() { IPWorks_LDAP_Destroy(mHandle); }
    LdapClient(const LdapClient&) = delete;
    LdapClient& operator=(const LdapClient&) = delete;

    // The string is passed with index 0 and length 0, and c_str() only has to stay valid for the
    // duration of the call.
    int SetText(int inProperty, const std::string& inText)
    {
        return IPWorks_LDAP_Set(mHandle, inProperty, 0, inText.c_str(), 0);
    }
    int SetInt(int inProperty, int inValue)
    {
        // Integer properties travel in the pointer argument itself, widened through intptr_t; Int
        // below narrows the returned pointer back the same way.
        return IPWorks_LDAP_Set(mHandle, inProperty, 0, reinterpret_cast<void*>(intptr_t(inValue)), 0);
    }
    int Int(int inProperty) { return int(reinterpret_cast<intptr_t>(Get(inProperty, 0))); }
    // A null pointer from the component becomes an empty string, so callers never have to check
    // for null.
    std::string Text(int inProperty, int inIndex)
    {
        const char* text = static_cast<const char*>(Get(inProperty, inIndex));
        return text != nullptr ? text : "";
    }
    // The arguments are taken by value so that data() yields writable char pointers; they point
    // into inValues, which lives until the call returns, and every length is passed as 0.
    int Do(int inMethod, std::vector<std::string> inValues = {})
    {
        std::vector<void*> values;
        for (std::string& value : inValues)
            values.push_back(value.data());
        std::vector<int> lengths(values.size(), 0);
        return IPWorks_LDAP_Do(mHandle, inMethod, int(values.size()), values.data(), lengths.data(), nullptr);
    }
    // A setting is one "Name=Value" string passed as the single argument of the configuration
    // method.
    int Config(const std::string& inSetting) { return Do(M::kConfig, {inSetting}); }
    std::string LastError() { return IPWorks_LDAP_GetLastError(mHandle); }

    // Every test connects to the loopback address; the default mode 3 is used by the tests that
    // talk to the plain port.
    void Server(unsigned short inPort, int inTlsMode = 3)
    {
        SetText(P::kServerName, "127.0.0.1");
        SetInt(P::kServerPort, inPort);
        SetInt(P::kSSLStartMode, inTlsMode);
    }
    // The DN property is shared with Search, so a later Search overwrites the bound name with its
    // base.
    int Bind(const std::string& inDN, const std::string& inPassword)
    {
        SetText(P::kDN, inDN);
        SetText(P::kPassword, inPassword);
        return Do(M::kBind);
    }
    // The base goes through the DN property and the filter is the only argument of the search
    // method.
    int Search(const std::string& inBase, const std::string& inFilter, int inScope = 2)
    {
        SetText(P::kDN, inBase);
        SetInt(P::kSearchScope, inScope);
        return Do(M::kSearch, {inFilter});
    }

    // Returns copies in arrival order, so a test can count the events of one kind and inspect
    // them.
    std::vector<LdapEvent> Events(int inId) const
    {
        std::vector<LdapEvent> matching;
        for (const LdapEvent& event : mEvents) {
            if (event.id == inId)
                matching.push_back(event);
        }
        return matching;
    }

    // Filled by OnEvent with one entry per search-entry event; it is never cleared, so a second
    // search on the same client appends to it.
    std::vector<FoundEntry> entries;
    // A value of 0 or more is written back into argument slot 4 of the certificate event before
    // the callback returns.
    int acceptCertificate = -1;  // -1: as the component proposes

private:
    void* Get(int inProperty, int inIndex)
    {
        return IPWorks_LDAP_Get(mHandle, inProperty, inIndex, nullptr, nullptr);
    }

    // The event arguments are read by position, and the slot that holds the code and text differs
    // per event id; the callback always returns 0.
    static int OnEvent(void* inContext, int inId, int inCount, void** ioValues, int*, void*)
    {
        auto& self = *static_cast<LdapClient*>(inContext);
        // Both accessors check against inCount, so an event with fewer arguments yields 0 or an
        // empty string rather than reading past the array.
        auto integer = [&](int i) { return i < inCount ? int(reinterpret_cast<intptr_t>(ioValues[i])) : 0; };
        auto text = [&](int i) {
            return i < inCount && ioValues[i] != nullptr ? std::string(static_cast<const char*>(ioValues[i]))
                                                         : std::string();
        };
        LdapEvent event{inId, 0, {}};
        // Connection status: the code is in slot 0 and the description in slot 1.
        if (inId == E::kConnectionStatus) {
            event = {inId, integer(0), text(1)};
        } else if (inId == E::kResult || inId == E::kSearchComplete) {
            // Result and search-complete events share a layout, with the result code in slot 2 and
            // the description in slot 3.
            event = {inId, integer(2), text(3)};
        } else if (inId == E::kSearchEntry) {
            // The DN comes from slot 1, while the attributes are read through the properties while
            // this event is being handled, so each entry receives the values current at that
            // event.
            FoundEntry entry{text(1), {}};
            for (int i = 0; i < self.Int(P::kAttributeCount); ++i)
                entry.attributes.emplace_back(self.Text(P::kAttributeName, i),
                                              self.Text(P::kAttributeValue, i));
            self.entries.push_back(entry);
            event.text = text(1);
        } else if (inId == E::kServerCertificate) {
            // bytes (with their length), subject, issuer, status, accept flag
            event = {inId, integer(4), text(3)};
            // The recorded code is the accept flag the component proposed, taken before this
            // override; the refusal test expects 0 there when no certificate is trusted.
            if (self.acceptCertificate >= 0)
                ioValues[4] = reinterpret_cast<void*>(intptr_t(self.acceptCertificate));
        }
        // Every event is recorded, including those with ids not handled above.
        self.mEvents.push_back(event);
        return 0;
    }

    void* mHandle = nullptr;
    std::vector<LdapEvent> mEvents;
};

// A single server is started for the whole suite and shared by its tests, so a test that pauses it
// must resume it.
class KitLdap : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sServer = new LdapTestServer(); }
    static void TearDownTestSuite()
    {
        delete sServer;
        sServer = nullptr;
    }
    static LdapTestServer* sServer;
};

LdapTestServer* KitLdap::sServer = nullptr;

TEST_F(KitLdap, NumbersMatchTheKindsOfTheProperties)
{
    EXPECT_TRUE(IPWorksKit::LdapComponent::Table().MatchesKinds(IPWorks::LDAPNumbers::kProperties));
}

// Each client opens its own connection, and a bind with the wrong password fails with 49 both as
// the return value and in the result event.
TEST_F(KitLdap, BindSucceedsWithTheRightPasswordOnly)
{
    LdapClient good;
    good.Server(sServer->Port());
    ASSERT_EQ(good.Bind(LdapTestServer::kUserDN, LdapTestServer::kUserPassword), 0) << good.LastError();
    EXPECT_NE(good.Int(P::kConnected), 0);
    ASSERT_EQ(good.Events(E::kResult).size(), 1u);
    EXPECT_EQ(good.Events(E::kResult)[0].code, 0);
    EXPECT_EQ(good.Do(M::kUnbind), 0);
    EXPECT_EQ(good.Int(P::kConnected), 0);

    LdapClient wrong;
    wrong.Server(sServer->Port());
    EXPECT_EQ(wrong.Bind(LdapTestServer::kUserDN, "wrong"), 49);
    ASSERT_EQ(wrong.Events(E::kResult).size(), 1u);
    EXPECT_EQ(wrong.Events(E::kResult)[0].code, 49);
    EXPECT_NE(wrong.Events(E::kResult)[0].text.find("Invalid credentials"), std::string::npos);
}

// An unauthenticated bind (a name without a password) would succeed without any check.
TEST_F(KitLdap, BindNameWithoutPasswordIsRefusedBeforeConnecting)
{
    // Besides the 49 result, the absence of any connection-status event shows that no connection
    // was attempted.
    LdapClient client;
    client.Server(sServer->Port());
    EXPECT_EQ(client.Bind(LdapTestServer::kUserDN, ""), 49);
    EXPECT_TRUE(client.Events(E::kConnectionStatus).empty());
}

// A multi-valued attribute gives its name only with the first value, so the loop collects the
// empty-named values that follow "mail".
TEST_F(KitLdap, SearchGivesEveryValueWithTheNameOnTheFirstOnly)
{
    LdapClient client;
    client.Server(sServer->Port());
    ASSERT_EQ(client.Bind(LdapTestServer::kUserDN, LdapTestServer::kUserPassword), 0);
    ASSERT_EQ(client.Search(LdapTestServer::kBaseDN, "(sAMAccountName=jdoe)"), 0) << client.LastError();
    ASSERT_EQ(client.entries.size(), 1u);
    EXPECT_EQ(client.entries[0].dn, LdapTestServer::kUserDN);
    const auto& attributes = client.entries[0].attributes;
    std::vector<std::string> mails;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (attributes[i].first == "mail") {
            mails.push_back(attributes[i].second);
            for (std::size_t j = i + 1; j < attributes.size() && attributes[j].first.empty(); ++j)
                mails.push_back(attributes[j].second);
        }
    }
    EXPECT_EQ(mails, (std::vector<std::string>{"jdoe@corp.example", "john.doe@corp.example"}));
    ASSERT_EQ(client.Events(E::kSearchComplete).size(), 1u);
    EXPECT_EQ(client.Events(E::kSearchComplete)[0].code, 0);
}

// With a client limit of 2, the server returns two entries and then ends the search with result 4,
// which also appears in the completion event.
TEST_F(KitLdap, SearchAsksTheServerForItsSizeLimit)
{
    LdapClient client;
    client.Server(sServer->Port());
    ASSERT_EQ(client.Bind(LdapTestServer::kUserDN, LdapTestServer::kUserPassword), 0);
    ASSERT_EQ(client.SetInt(P::kSearchSizeLimit, 2), 0);
    EXPECT_EQ(client.Search(LdapTestServer::kBaseDN, "(objectClass=inetOrgPerson)"), 4);
    EXPECT_EQ(client.LastError(), "Size limit exceeded");
    EXPECT_EQ(client.entries.size(), 2u);
    ASSERT_EQ(client.Events(E::kSearchComplete).size(), 1u);
    EXPECT_EQ(client.Events(E::kSearchComplete)[0].code, 4);
}

// This search runs without a bind, using an empty base, the filter "(&)" and scope 0, and expects
// exactly one entry.
TEST_F(KitLdap, RootEntryNamesTheDefaultNamingContext)
{
    LdapClient client;
    client.Server(sServer->Port());
    ASSERT_EQ(client.Search("", "(&)", 0), 0) << client.LastError();
    ASSERT_EQ(client.entries.size(), 1u);
    bool found = false;
    for (const auto& attribute : client.entries[0].attributes)
        found = found
                || (attribute.first == "defaultNamingContext" && attribute.second == LdapTestServer::kBaseDN);
    EXPECT_TRUE(found);
}

struct TlsCase {
    const char* name;
    int mode;  // 1: TLS from the first byte, 2: StartTLS
};

// Mode 1 connects to the TLS port; any other mode uses the plain port.
class KitLdapTls : public KitLdap, public ::testing::WithParamInterface<TlsCase> {
protected:
    unsigned short PortOf(int inMode) const { return inMode == 1 ? sServer->TlsPort() : sServer->Port(); }
};

// Trusting the server's certificate file yields exactly one certificate event with status "OK",
// and the connection then carries a search.
TEST_P(KitLdapTls, TrustedCertificateIsCheckedAndAccepted)
{
    LdapClient client;
    client.Server(PortOf(GetParam().mode), GetParam().mode);
    ASSERT_EQ(client.Config("TrustedCertificateFile=" + sServer->CertificateFile()), 0);
    ASSERT_EQ(client.Bind(LdapTestServer::kUserDN, LdapTestServer::kUserPassword), 0) << client.LastError();
    ASSERT_EQ(client.Events(E::kServerCertificate).size(), 1u);
    EXPECT_EQ(client.Events(E::kServerCertificate)[0].text, "OK");
    EXPECT_EQ(client.Search(LdapTestServer::kBaseDN, "(cn=Sales)"), 0);
    EXPECT_EQ(client.entries.size(), 1u);
}

// Without a trusted file, the bind fails before any result event arrives, so the request is never
// answered; the connection event reports a nonzero code and the client is left disconnected.
TEST_P(KitLdapTls, UntrustedCertificateIsRefusedBeforeTheBind)
{
    LdapClient client;
    client.Server(PortOf(GetParam().mode), GetParam().mode);
    EXPECT_NE(client.Bind(LdapTestServer::kUserDN, LdapTestServer::kUserPassword), 0);
    ASSERT_EQ(client.Events(E::kServerCertificate).size(), 1u);
    EXPECT_NE(client.Events(E::kServerCertificate)[0].text, "OK");
    EXPECT_EQ(client.Events(E::kServerCertificate)[0].code, 0);
    EXPECT_TRUE(client.Events(E::kResult).empty());
    ASSERT_EQ(client.Events(E::kConnectionStatus).size(), 1u);
    EXPECT_NE(client.Events(E::kConnectionStatus)[0].code, 0);
    EXPECT_EQ(client.Int(P::kConnected), 0);
}

// Either the callback sets slot 4 to 1, or verification is turned off through configuration, and
// the bind succeeds on both paths.
TEST_P(KitLdapTls, UntrustedCertificateIsUsedWhenTheEventOrTheSettingAcceptsIt)
{
    LdapClient byEvent;
    byEvent.Server(PortOf(GetParam().mode), GetParam().mode);
    byEvent.acceptCertificate = 1;
    EXPECT_EQ(byEvent.Bind(LdapTestServer::kUserDN, LdapTestServer::kUserPassword), 0) << byEvent.LastError();

    LdapClient bySetting;
    bySetting.Server(PortOf(GetParam().mode), GetParam().mode);
    ASSERT_EQ(bySetting.Config("VerifyServerCertificate=False"), 0);
    EXPECT_EQ(bySetting.Bind(LdapTestServer::kUserDN, LdapTestServer::kUserPassword), 0)
        << bySetting.LastError();
}

// OpenLDAP checks the certificate of a connection to "localhost" against the machine's own name:
// a certificate for localhost that chains to a trusted one is refused, and the refusal names the
// name check.
TEST_P(KitLdapTls, CertificateForLocalhostIsRefusedForTheMachinesName)
{
    // When the bind succeeds, the machine's own name is localhost and the name check cannot be
    // shown, so the test is skipped rather than failed.
    LdapClient client;
    client.Server(PortOf(GetParam().mode), GetParam().mode);
    client.SetText(P::kServerName, "localhost");
    ASSERT_EQ(client.Config("TrustedCertificateFile=" + sServer->CertificateFile()), 0);
    if (client.Bind(LdapTestServer::kUserDN, LdapTestServer::kUserPassword) == 0)
        GTEST_SKIP() << "this machine's own name is localhost";
    ASSERT_EQ(client.Events(E::kServerCertificate).size(), 1u);
    const std::string status = client.Events(E::kServerCertificate)[0].text;
    EXPECT_EQ(status.rfind("hostname mismatch: OpenLDAP checks a connection to \"localhost\" against this "
                           "machine's name",
                           0),
              0u)
        << status;
}

// Both modes run every TLS test, and the test names are taken from the case's name field.
INSTANTIATE_TEST_SUITE_P(Modes, KitLdapTls, ::testing::Values(TlsCase{"Implicit", 1}, TlsCase{"StartTls", 2}),
                         [](const ::testing::TestParamInfo<TlsCase>& info) {
                             return std::string(info.param.name);
                         });

// A server that sends its certificate with the intermediate authority's, the client trusting only
// the root: the certificate is judged along that chain, so that one for another host is refused
// for the name or address the client asked for and not for a missing issuer.
struct ServerNameCase {
    const char* name;
    const char* server;
    const char* status;  // how the status begins
};

// These PrintTo overloads let gtest print a case by its name in messages instead of dumping its
// raw bytes.
void PrintTo(const ServerNameCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

void PrintTo(const TlsCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

// This suite starts its own server, whose certificate is issued for ldap.other.test through an
// intermediate, separate from the one KitLdap shares.
class KitLdapTlsViaIntermediate : public ::testing::TestWithParam<std::tuple<TlsCase, ServerNameCase>> {
protected:
    static void SetUpTestSuite()
    {
        travok::testing::LdapTestServerOptions options;
        options.certificateHosts = {"ldap.other.test"};
        options.certificateViaIntermediate = true;
        sServer = new LdapTestServer(options);
    }
    static void TearDownTestSuite()
    {
        delete sServer;
        sServer = nullptr;
    }
    static LdapTestServer* sServer;
};

LdapTestServer* KitLdapTlsViaIntermediate::sServer = nullptr;

TEST_P(KitLdapTlsViaIntermediate, CertificateForAnotherHostIsRefusedForItsName)
{
    const int mode = std::get<0>(GetParam()).mode;
    const ServerNameCase& name = std::get<1>(GetParam());
    LdapClient client;
    // The same port choice as PortOf: the TLS port for mode 1, otherwise the plain port.
    client.Server(mode == 1 ? sServer->TlsPort() : sServer->Port(), mode);
    client.SetText(P::kServerName, name.server);
    ASSERT_EQ(client.Config("TrustedCertificateFile=" + sServer->CertificateFile()), 0);
    EXPECT_NE(client.Bind(LdapTestServer::kUserDN, LdapTestServer::kUserPassword), 0);
    ASSERT_EQ(client.Events(E::kServerCertificate).size(), 1u);
    const std::string status = client.Events(E::kServerCertificate)[0].text;
    // rfind with position 0 returns 0 only when the status begins with the expected text.
    EXPECT_EQ(status.rfind(name.status, 0), 0u) << status;
    EXPECT_EQ(client.Int(P::kConnected), 0);
}

// The combination gives four cases, named by joining the two names, for example "ImplicitAddress".
INSTANTIATE_TEST_SUITE_P(
    Modes, KitLdapTlsViaIntermediate,
    ::testing::Combine(::testing::Values(TlsCase{"Implicit", 1}, TlsCase{"StartTls", 2}),
                       ::testing::Values(ServerNameCase{"Address", "127.0.0.1", "IP address mismatch"},
                                         ServerNameCase{"Name", "localhost", "hostname mismatch"})),
    [](const ::testing::TestParamInfo<std::tuple<TlsCase, ServerNameCase>>& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// With a 1-second time limit and the server paused, the search must end with 3 in well under 5
// seconds.
TEST_F(KitLdap, SearchEndsAtItsTimeLimitWhenTheServerStopsAnswering)
{
    LdapClient client;
    client.Server(sServer->Port());
    ASSERT_EQ(client.Bind(LdapTestServer::kUserDN, LdapTestServer::kUserPassword), 0);
    client.SetInt(P::kTimeLimit, 1);
    sServer->Pause();
    const auto start = std::chrono::steady_clock::now();
    const int result = client.Search(LdapTestServer::kBaseDN, "(objectClass=*)");
    const auto took = std::chrono::steady_clock::now() - start;
    // Resume comes before the assertions, because a failing ASSERT returns early and would
    // otherwise leave the shared server paused for later tests.
    sServer->Resume();
    EXPECT_EQ(result, 3);  // timeLimitExceeded
    EXPECT_LT(took, std::chrono::seconds(5));
    ASSERT_EQ(client.Events(E::kSearchComplete).size(), 1u);
    EXPECT_EQ(client.Events(E::kSearchComplete)[0].code, 3);
}

// After 200 ms, while the search is likely still waiting on the paused server, another thread
// calls M::kMethod12 on the same client, and the search returns kLdapInterrupted.
TEST_F(KitLdap, InterruptFromAnotherThreadEndsASearch)
{
    LdapClient client;
    client.Server(sServer->Port());
    ASSERT_EQ(client.Bind(LdapTestServer::kUserDN, LdapTestServer::kUserPassword), 0);
    sServer->Pause();
    std::thread interrupter([&client] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        client.Do(M::kMethod12);
    });
    const int result = client.Search(LdapTestServer::kBaseDN, "(objectClass=*)");
    // The thread is joined before the server resumes, so the interrupt has been issued before the
    // search can get an answer.
    interrupter.join();
    sServer->Resume();
    EXPECT_EQ(result, IPWorksKit::kLdapInterrupted);
    // Without InterruptImmediately the connection stays usable.
    EXPECT_EQ(client.Search(LdapTestServer::kBaseDN, "(cn=Sales)"), 0) << client.LastError();
}

// A closed loopback port makes the bind fail with kLdapConnectionRefused, reported both as the
// return value and as the code of the single connection event.
TEST_F(KitLdap, RefusedConnectionIsReportedByTheConnectionEvent)
{
    LdapClient client;
    client.Server(travok::testing::ClosedLoopbackPort());
    EXPECT_EQ(client.Bind(LdapTestServer::kUserDN, LdapTestServer::kUserPassword),
              IPWorksKit::kLdapConnectionRefused);
    ASSERT_EQ(client.Events(E::kConnectionStatus).size(), 1u);
    EXPECT_EQ(client.Events(E::kConnectionStatus)[0].code, IPWorksKit::kLdapConnectionRefused);
    EXPECT_FALSE(client.LastError().empty());
}

}  // namespace
