// The directory connection: against a real slapd, and with scripted kit events for Active
// Directory's coded logon failures.
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNKitText.h"
#include "network/GNLdapQueries.h"
#include "network/ipworks/GNIPWorksLdapConnectionImp.h"
#include "network/ipworks/GNIPWorksLdapTexts.h"
#include "network/tests/NetworkTestText.h"
#include "platform/ipworks/IPWorksClasses.h"
#include "platform/ipworks/testing/IPWorksRecorder.h"
#include "testing/FtpTestServer.h"
#include "testing/LdapTestServer.h"
#include "testing/PythonScript.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using travok::testing::LdapTestServer;
using Connection = GNIPWorksLdapConnectionImp<IPWorks::LDAP>;

// Holds what a thrown GNException carried: its ID and its first two details as UTF-8. Details that
// are absent stay empty.
struct Failure {
    int32 id = 0;
    std::string first;
    std::string second;
};

// Runs inCall and catches only GNException. If nothing is thrown, the returned id is 0, so a test
// expecting an error fails on its id check. Exceptions of other types pass through.
Failure FailureOf(const std::function<void()>& inCall)
{
    try {
        inCall();
    } catch (const GNException& failure) {
        const GTable<GString> details = failure.GetDetails();
        return {failure.GetID(), details.GetCount() > 0 ? Utf8(details[0]) : "",
                details.GetCount() > 1 ? Utf8(details[1]) : ""};
    }
    return {};
}

// The length is taken from size(), so any embedded NUL bytes are kept in the buffer.
GBuffer B(const std::string& inText)
{
    return GBuffer(inText.data(), static_cast<int32>(inText.size()));
}

// Every test in this fixture shares one LdapTestServer. It is created once before the suite and
// deleted after it, so these tests must not change its entries.
class LdapConnection : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sServer = new LdapTestServer(); }
    static void TearDownTestSuite()
    {
        delete sServer;
        sServer = nullptr;
    }

    // Points a connection at the shared server on the loopback address. The arguments are the base
    // DN, the password, the TLS flag and the bind user, which defaults to the server's test user.
    void Configure(Connection& ioConnection, const std::string& inBaseDN, const std::string& inPassword,
                   bool inUseTLS = false, const std::string& inUser = LdapTestServer::kUserDN)
    {
        ioConnection.Configure(B("127.0.0.1"), sServer->Port(), 3, B(inUser), B(inPassword), B(inBaseDN),
                               true, inUseTLS);
    }

    static LdapTestServer* sServer;
};

LdapTestServer* LdapConnection::sServer = nullptr;

// Returns the first account with that exact name, or null if there is none. The pointer points
// into inAccounts, so it stays valid only while that table lives.
const GNLdapAccount* Named(const GTable<GNLdapAccount>& inAccounts, const std::string& inName)
{
    for (const GNLdapAccount& account : inAccounts) {
        if (Bytes(account.name) == inName)
            return &account;
    }
    return nullptr;
}

TEST_F(LdapConnection, ConfigureWithoutBaseReadsTheDefaultNamingContext)
{
    Connection connection;
    // With an empty base DN, Configure contacts the server and takes its default naming context as
    // the base.
    Configure(connection, "", LdapTestServer::kUserPassword);
    EXPECT_EQ(Bytes(connection.GetBaseDN()), LdapTestServer::kBaseDN);
}

TEST_F(LdapConnection, ConfigureWithBaseDoesNotContactTheServer)
{
    Connection connection;
    // A closed port would make any server contact fail. Configure still succeeds and keeps the
    // given base, which shows that a given base means no lookup.
    connection.Configure(B("127.0.0.1"), travok::testing::ClosedLoopbackPort(), 3, B(""), B(""),
                         B("dc=given"), true, false);
    EXPECT_EQ(Bytes(connection.GetBaseDN()), "dc=given");
}

TEST_F(LdapConnection, BindSucceedsAndAWrongPasswordFailsWithTheBindError)
{
    Connection good;
    Configure(good, LdapTestServer::kBaseDN, LdapTestServer::kUserPassword);
    good.Connect(GBuffer(), GBuffer());
    EXPECT_TRUE(good.IsConnected());
    EXPECT_TRUE(good.Disconnect());
    EXPECT_FALSE(good.IsConnected());

    Connection wrong;
    Configure(wrong, LdapTestServer::kBaseDN, "wrong");
    // A wrong password fails with the bind-step error. The first detail is the server's result
    // code and the second is its text, which must never contain the password itself.
    const Failure failure = FailureOf([&] { wrong.Connect(GBuffer(), GBuffer()); });
    EXPECT_EQ(failure.id, GNErrorID::kActiveDirectoryBindStepError);
    EXPECT_EQ(failure.first, "49");
    EXPECT_NE(failure.second.find("Invalid credentials"), std::string::npos);
    EXPECT_EQ(failure.second.find("wrong"), std::string::npos);
}

TEST_F(LdapConnection, SearchCollectsPeopleAndGroupsWithTheirKinds)
{
    Connection connection;
    Configure(connection, LdapTestServer::kBaseDN, LdapTestServer::kUserPassword);
    // A non-exact common-name match on "o" finds both people whose names contain it. The
    // people-only filter leaves out the Sales group.
    const GTable<GNLdapAccount> people = connection.Search(B(Utf8(
        GNLdapBuildSearchFilter(kGNLdapIncludePeople | kGNLdapMatchCommonName, GNKitTextToString("o")))));
    ASSERT_NE(Named(people, "John Doe"), nullptr);
    const GNLdapAccount& john = *Named(people, "John Doe");
    EXPECT_EQ(john.kind, kGNLdapUser);
    EXPECT_EQ(Bytes(john.logonName), "john.doe@corp.example");
    EXPECT_EQ(Bytes(john.mail), "jdoe@corp.example");
    ASSERT_NE(Named(people, "Jane Roe"), nullptr);
    EXPECT_EQ(Bytes(Named(people, "Jane Roe")->logonName), "jroe@corp.example");
    EXPECT_EQ(Named(people, "Sales"), nullptr);

    // The groups-only exact filter for "Sales" must return exactly one entry, and it must be of
    // the group kind.
    const GTable<GNLdapAccount> groups = connection.Search(B(Utf8(GNLdapBuildSearchFilter(
        kGNLdapIncludeGroups | kGNLdapMatchCommonName | kGNLdapExactMatch, GNKitTextToString("Sales")))));
    ASSERT_EQ(groups.GetCount(), 1);
    EXPECT_EQ(groups[0].kind, kGNLdapGroup);
    EXPECT_EQ(Bytes(groups[0].dn), "cn=Sales,ou=Groups,dc=corp,dc=example");
}

TEST_F(LdapConnection, NameWithFilterCharactersFindsOnlyItself)
{
    Connection connection;
    Configure(connection, LdapTestServer::kBaseDN, LdapTestServer::kUserPassword);
    // Both the exact and the substring form must return just the one entry. So the parentheses and
    // star in the name are escaped by the filter builder, not read as filter syntax.
    for (int flags : {kGNLdapMatchCommonName | kGNLdapExactMatch, int(kGNLdapMatchCommonName)}) {
        const GTable<GNLdapAccount> found = connection.Search(
            B(Utf8(GNLdapBuildSearchFilter(kGNLdapIncludePeople | flags, GNKitTextToString("Ann (Star*)")))));
        ASSERT_EQ(found.GetCount(), 1) << flags;
        EXPECT_EQ(Bytes(found[0].name), "Ann (Star*)");
    }
}

TEST_F(LdapConnection, EntryOfAnotherClassIsUnknownAndStillRead)
{
    Connection connection;
    Configure(connection, LdapTestServer::kBaseDN, LdapTestServer::kUserPassword);
    // This entry is neither a person nor a group, yet it is still returned, with kind
    // kGNLdapUnknown and its name read.
    const GTable<GNLdapAccount> found = connection.Search(B("(cn=Reception)"));
    ASSERT_EQ(found.GetCount(), 1);
    EXPECT_EQ(found[0].kind, kGNLdapUnknown);
    EXPECT_EQ(Bytes(found[0].name), "Reception");
}

TEST_F(LdapConnection, RefusedConnectionFailsTheBindStep)
{
    Connection connection;
    connection.Configure(B("127.0.0.1"), travok::testing::ClosedLoopbackPort(), 3, B(LdapTestServer::kUserDN),
                         B("x"), B("dc=x"), true, false);
    // Search is called with no Connect beforehand, so it binds by itself. The refused connection
    // therefore fails in the bind step, with "10061" as the first detail.
    const Failure failure = FailureOf([&] { connection.Search(B("(cn=*)")); });
    EXPECT_EQ(failure.id, GNErrorID::kActiveDirectoryBindStepError);
    EXPECT_EQ(failure.first, "10061");
}

// A search the server could not run: the kit's own code and text, read before the unbind after it.
TEST_F(LdapConnection, MalformedFilterGivesTheKitsCodeAndText)
{
    Connection connection;
    Configure(connection, LdapTestServer::kBaseDN, LdapTestServer::kUserPassword);
    // The filter lacks its closing parenthesis. The server's refusal comes back as
    // kLDAPSearchError carrying the kit's code "-7" and its text.
    const Failure failure = FailureOf([&] { connection.Search(B("(cn=abc")); });
    EXPECT_EQ(failure.id, GNErrorID::kLDAPSearchError);
    EXPECT_EQ(failure.first, "-7");
    EXPECT_EQ(failure.second, "LDAP: search: Bad search filter");
}

// slapd hands the name out as "cn=Smith\2C John,...".
TEST_F(LdapConnection, NameWithAnEscapedCommaIsReadAsItStands)
{
    Connection connection;
    Configure(connection, LdapTestServer::kBaseDN, LdapTestServer::kUserPassword);
    const GTable<GNLdapAccount> found = connection.Search(B("(sn=Smith)"));
    ASSERT_EQ(found.GetCount(), 1);
    // The escaped comma in the DN comes back as a plain comma in the name. The DN is printed if
    // the check fails.
    EXPECT_EQ(Bytes(found[0].name), "Smith, John") << Bytes(found[0].dn);
    EXPECT_EQ(Bytes(found[0].logonName), "jsmith@corp.example");
}

// network/tests/peers/ldap_script_peer.py: a directory whose searches never end well.
class LdapScriptPeer {
public:
    // mFolder is declared before mScript, so it is built first and the log path passed to the
    // script already exists. The port is the first line the script prints within 20 seconds; a
    // line that is not a number gives port 0.
    explicit LdapScriptPeer(const std::string& inEntries)
        : mScript(std::string(TRAVOK_SOURCE_DIR) + "/network/tests/peers/ldap_script_peer.py",
                  {"--entries", inEntries, "--log", mFolder.File("requests.log")}),
          mPort(std::atoi(mScript.ReadLine(std::chrono::seconds(20)).c_str()))
    {}

    int Port() const { return mPort; }
    // Reads back the request log that the script wrote into the temporary folder.
    std::string Requests() const { return FileContent(mFolder.File("requests.log")); }

private:
    travok::testing::TemporaryFolder mFolder{"ldap-script-peer"};
    travok::testing::PythonScript mScript;
    int mPort;
};

// Binds as a fixed user and runs a match-all search against the peer. Returns what that search
// threw.
Failure SearchFailureAgainst(const LdapScriptPeer& inPeer)
{
    Connection connection;
    connection.Configure(B("127.0.0.1"), inPeer.Port(), 3, B("cn=x,dc=corp,dc=example"), B("pw"),
                         B("dc=corp,dc=example"), true, false);
    return FailureOf([&] { connection.Search(B("(cn=*)")); });
}

TEST(LdapSearchAgainstAScriptedPeer, ConnectionDroppedMidSearchGivesTheKitsCodeAndText)
{
    // The peer is started with entries "3". The dropped connection comes back as kLDAPSearchError,
    // with the code and text the kit gave.
    const LdapScriptPeer peer("3");
    const Failure failure = SearchFailureAgainst(peer);
    EXPECT_EQ(failure.id, GNErrorID::kLDAPSearchError);
    EXPECT_EQ(failure.first, "10053");
    EXPECT_EQ(failure.second, "LDAP: the connection was lost during the search");
}

TEST(LdapSearchAgainstAScriptedPeer, EndlessSearchStopsAtTheSizeLimitItAskedFor)
{
    const LdapScriptPeer peer("endless");
    const Failure failure = SearchFailureAgainst(peer);
    EXPECT_EQ(failure.id, GNErrorID::kLDAPSearchError);
    EXPECT_EQ(failure.first, "4");
    EXPECT_EQ(failure.second, "Size limit exceeded");
    // The log shows exactly one search, asking for a size limit of 1000. The endless result
    // therefore ends with the server's size-limit code 4 and its text, not with a hang.
    EXPECT_EQ(peer.Requests(), "search sizelimit=1000\n");
}

// The certificate is checked: the test server's own is not trusted, and its status text joins
// the connection failure.
TEST_F(LdapConnection, StartTlsWithAnUntrustedCertificateFails)
{
    Connection connection;
    // TLS is on and the port is not 636. The connect fails in the bind step, and its second detail
    // joins "was refused; " with the certificate status text, which mentions self-signed.
    Configure(connection, LdapTestServer::kBaseDN, LdapTestServer::kUserPassword, true);
    const Failure failure = FailureOf([&] { connection.Connect(GBuffer(), GBuffer()); });
    EXPECT_EQ(failure.id, GNErrorID::kActiveDirectoryBindStepError);
    EXPECT_NE(failure.second.find("was refused; "), std::string::npos) << failure.second;
    EXPECT_NE(failure.second.find("self-signed"), std::string::npos) << failure.second;
}

using RecordedLDAP = IPWorks::Recording<IPWorks::LDAP>;
using IPWorks::Recorder;

// Fixture for recorded LDAP. The recorder is cleared both before and after each test, so scripted
// answers never leak into other tests.
class LdapConnectionEvents : public ::testing::Test {
protected:
    void SetUp() override { Recorder::Instance().Clear(); }
    void TearDown() override { Recorder::Instance().Clear(); }

    // Makes the bind call "Do 5" fail with inCode and inDescription. It also raises a result event
    // inside that same call, carrying 1, a DN, the same code and the same description.
    static void BindFails(int inCode, const std::string& inDescription)
    {
        Recorder::Instance().Answer("LDAP", "Do 5", inCode, inDescription);
        Recorder::Instance().RaiseDuring("LDAP", "Do 5", IPWorks::LDAPNumbers::Event::kResult,
                                         [=](IPWorksKit::EventValues& values) {
                                             values.AddInt(1);
                                             values.AddText("cn=x");
                                             values.AddInt(inCode);
                                             values.AddText(inDescription);
                                         });
    }
};

// One bind failure case. The name becomes the test name, code and description feed BindFails, and
// expected is the second detail the failure must carry.
struct SubCodeCase {
    const char* name;
    int code;
    const char* description;
    const char* expected;
};

class LdapBindFailure : public LdapConnectionEvents, public ::testing::WithParamInterface<SubCodeCase> {};

TEST_P(LdapBindFailure, NamesTheActiveDirectorySubCode)
{
    BindFails(GetParam().code, GetParam().description);
    GNIPWorksLdapConnectionImp<RecordedLDAP> connection;
    // A base DN is given, so Configure makes no search. The first kit call that fails is the
    // scripted bind inside Connect.
    connection.Configure(B("dc1"), 389, 3, B("CORP\\jdoe"), B("pw"), B("dc=corp"), true, false);
    const Failure failure = FailureOf([&] { connection.Connect(GBuffer(), GBuffer()); });
    EXPECT_EQ(failure.id, GNErrorID::kActiveDirectoryBindStepError);
    EXPECT_EQ(failure.first, std::to_string(GetParam().code));
    EXPECT_EQ(failure.second, GetParam().expected);
}

// A known sub-code after "data" replaces the kit text, and text without one is kept. Code 32 keeps
// its text even though it contains 52e, so sub-codes are read only for code 49. In TableOrder, 52e
// comes first in the text, yet the expected answer is "User not found", not the 52e text.
const SubCodeCase kSubCodes[] = {
    {"InvalidCredentials", 49,
     "80090308: LdapErr: DSID-0C09042F, comment: AcceptSecurityContext error, data 52e, v2580",
     "Invalid user credentials"},
    {"TableOrder", 49, "AcceptSecurityContext error, data 52e 525", "User not found"},
    {"Locked", 49, "AcceptSecurityContext error, data 775", "User account locked"},
    {"UnknownSubCode", 49, "Invalid credentials", "Invalid credentials"},
    {"OtherResultKeepsItsText", 32, "No such object 52e", "No such object 52e"},
};

INSTANTIATE_TEST_SUITE_P(Codes, LdapBindFailure, ::testing::ValuesIn(kSubCodes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LdapActiveDirectoryDescription, ExplainsAcceptSecurityContextFailures)
{
    // The explanation is added only when the text has both "AcceptSecurityContext error" and a
    // "data" sub-code. With either one missing, the text is returned unchanged.
    EXPECT_EQ(GNLdapActiveDirectoryDescription("AcceptSecurityContext error, data 52e"),
              "Cannot connect to Active Directory server. Invalid user credentials");
    EXPECT_EQ(GNLdapActiveDirectoryDescription("AcceptSecurityContext error"), "AcceptSecurityContext error");
    EXPECT_EQ(GNLdapActiveDirectoryDescription("data 52e"), "data 52e");
}

// One TLS setting case: the TLS flag and port given to Configure, and the mode value expected in
// the recorded "Set 43" call.
struct TlsModeCase {
    const char* name;
    bool useTLS;
    int port;
    int mode;
};

class LdapTlsMode : public LdapConnectionEvents, public ::testing::WithParamInterface<TlsModeCase> {};

TEST_P(LdapTlsMode, FollowsTheFlagAndThePort)
{
    GNIPWorksLdapConnectionImp<RecordedLDAP> connection;
    connection.Configure(B("dc1"), GetParam().port, 3, B("u"), B("p"), B("dc=corp"), true, GetParam().useTLS);
    // Configure alone records the mode, so no Connect is needed. The test only checks that the
    // expected Set call appears somewhere in the list, not where.
    const std::vector<std::string> calls = Recorder::Instance().Calls("LDAP");
    const std::string expected = "Set 43 int " + std::to_string(GetParam().mode);
    EXPECT_NE(std::find(calls.begin(), calls.end(), expected), calls.end());
}

// TLS on 389 and TLS on 636 each expect their own mode. Without TLS the mode is 3 whatever the
// port.
const TlsModeCase kTlsModes[] = {
    {"StartTls", true, 389, 2},
    {"Implicit", true, 636, 1},
    {"NoneOn636", false, 636, 3},
    {"None", false, 389, 3},
};

INSTANTIATE_TEST_SUITE_P(Modes, LdapTlsMode, ::testing::ValuesIn(kTlsModes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
