// The REST connection to local services, against the stand-in's canned answers.
#include "network/GNErrorIDs.h"
#include "network/webservice/TravokHTTPConnection.h"

#include "network/GNHTTP.h"
#include "network/GNNetworkLibrary.h"
#include "network/support/ILogInterface.h"
#include "network/support/QtConversions.h"
#include "network/tests/PythonPeer.h"
#include "network/webservice/TravokRESTClient.h"
#include "testing/HTTPTestPeer.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using travok::testing::ReceivedRequest;
using travok::testing::StandInFailure;
using travok::testing::TemporaryFolder;
using travok::testing::WebServiceStandIn;
using TravokRESTClient::HTTPConnection;
using TravokRESTClient::PersistentHTTPConnection;
using TravokRESTClient::ProxySettings;
using TravokRESTClient::RequestResult;

// Records each connection state report as a (service name, state) pair in call order. The mutex
// matters because the persistent-connection test sends from four threads at once.
class RecordingListener : public TravokRESTClient::ConnectionListener {
public:
    void ConnectionStateChanged(const QString& inServiceName, int inState) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStates.emplace_back(inServiceName.toStdString(), inState);
    }
    // Returns a copy taken under the lock, so the test compares a stable snapshot.
    std::vector<std::pair<std::string, int>> States()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mStates;
    }

private:
    std::mutex mMutex;
    std::vector<std::pair<std::string, int>> mStates;
};

// Keeps each logged line as its level plus the message and the context joined by "|". The
// broadcast test never hands this object to the connection, yet expects exactly two lines in it.
class ConnectionLog : public Velmora::ILogInterface {
public:
    ConnectionLog() : ILogInterface(true) {}
    void Log(int inLevel, const QString& inMessage, const QString& inContext) override
    {
        lines.push_back({inLevel, inMessage.toStdString() + "|" + inContext.toStdString()});
    }
    std::vector<std::pair<int, std::string>> lines;
};

// Each test gets a fresh service and a fresh listener. SetUp initialises the network library
// before installing the listener, and TearDown removes the listener before terminating the
// library, which is the reverse order.
class RESTConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GNInitialize());
        TravokRESTClient::SetConnectionListener(listener);
    }
    void TearDown() override
    {
        TravokRESTClient::SetConnectionListener(nullptr);
        GNTerminate();
    }
    // Makes the service answer "/service" with this status and body. The retry test sets a failure
    // with times = 1 first, and expects it to be served before this answer.
    void Answer(int inStatus, const std::string& inBody)
    {
        StandInFailure answer;
        answer.path = "/service";
        answer.status = inStatus;
        answer.body = inBody;
        service.SetFailure(answer);
    }
    QString Url() const { return QString::fromStdString(service.Url("/service")); }
    // A loopback URL on a port that nothing listens on, so the connection is refused and does not
    // hang.
    static QString Unreachable()
    {
        return QStringLiteral("http://127.0.0.1:%1/service").arg(travok::testing::UnusedLoopbackPort());
    }

    WebServiceStandIn service;
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
};

// The status and body the service sends, and the RequestResult state and text expected for them.
struct AnswerCase {
    const char* name;
    int status;
    const char* body;
    int state;
    const char* text;
};

class RESTConnectionAnswer : public RESTConnection, public ::testing::WithParamInterface<AnswerCase> {};

// Each answer is requested twice, GET then POST, and both must give the same state and text.
// Exactly two requests reach the service, so none of these answers is retried. The listener hears
// state 0 once per request, even for service errors and unusable answers.
TEST_P(RESTConnectionAnswer, GivesItsResultAtOnce)
{
    const AnswerCase& answer = GetParam();
    Answer(answer.status, answer.body);
    HTTPConnection connection(false, ProxySettings());
    for (const bool post : {false, true}) {
        const RequestResult result = connection.SendRequest(post, Url(), "svc", GBuffer(), false, false);
        EXPECT_EQ(result.mState, answer.state);
        EXPECT_EQ(result.mText.toStdString(), answer.text);
    }
    EXPECT_EQ(service.Received().size(), 2u);
    const std::vector<std::pair<std::string, int>> told = {{"svc", 0}, {"svc", 0}};
    EXPECT_EQ(listener->States(), told);
}

// Traced: any 2xx with a JSON object is kSuccess with empty text. On a 500, "errorMessage" wins
// over "error" ("broken", not "x"). A 500 with neither falls back to the reason phrase as
// kUnusableAnswer. An empty body or a top-level array gives a text built around the service name
// "svc".
INSTANTIATE_TEST_SUITE_P(
    Answers, RESTConnectionAnswer,
    ::testing::Values(
        AnswerCase{"Success", 200, "{\"a\":1}", RequestResult::kSuccess, ""},
        AnswerCase{"Created", 201, "{\"a\":1}", RequestResult::kSuccess, ""},
        AnswerCase{"Accepted", 202, "{\"a\":1}", RequestResult::kSuccess, ""},
        AnswerCase{"ErrorMessage", 500, "{\"errorMessage\":\"broken\",\"error\":\"x\"}",
                   RequestResult::kServiceError, "broken"},
        AnswerCase{"Error", 500, "{\"error\":\"locked\"}", RequestResult::kServiceError, "locked"},
        AnswerCase{"NeitherText", 500, "{\"a\":1}", RequestResult::kUnusableAnswer, "Internal Server Error"},
        AnswerCase{"EmptyBody", 200, "", RequestResult::kUnusableAnswer, "Empty svc response"},
        AnswerCase{"Array", 200, "[1]", RequestResult::kUnusableAnswer, "Invalid svc response"}),
    [](const ::testing::TestParamInfo<AnswerCase>& inInfo) { return std::string(inInfo.param.name); });

// The body goes out byte for byte, typed application/json, and mAnswer holds the parsed JSON
// object.
TEST_F(RESTConnection, PostSendsTheJSONBodyAndReadsTheAnswer)
{
    Answer(200, "{\"ok\":true}");
    HTTPConnection connection(false, ProxySettings());
    const RequestResult result =
        connection.SendRequest(true, Url(), "svc", GBuffer("{\"q\":2}"), false, false);
    EXPECT_EQ(result.mAnswer.value("ok").toBool(), true);
    const ReceivedRequest request = service.Received().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "{\"q\":2}");
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
}

// A 404 counts as a connection failure, not a service error. With three attempts the service sees
// three requests, the text is the reason phrase, and the listener hears state 1 only once, after
// the last attempt.
TEST_F(RESTConnection, UnexpectedStatusIsRetriedUntilTheAttemptsRunOut)
{
    Answer(404, "{}");
    HTTPConnection connection(false, ProxySettings());
    connection.SetMaxAttempts(3);
    const RequestResult result = connection.SendRequest(false, Url(), "svc", GBuffer(), false, false);
    EXPECT_EQ(result.mState, RequestResult::kConnectionFailed);
    EXPECT_EQ(result.mText.toStdString(), "Not Found");
    EXPECT_EQ(service.Received().size(), 3u);
    const std::vector<std::pair<std::string, int>> told = {{"svc", 1}};
    EXPECT_EQ(listener->States(), told);
}

// The 503 is served once (times = 1) and the next request gets the 200. With the last argument
// true, the connection retries and ends with kSuccess after exactly two requests.
TEST_F(RESTConnection, RetryEndsWhenTheServiceAnswers)
{
    StandInFailure down;
    down.path = "/service";
    down.status = 503;
    down.times = 1;
    service.SetFailure(down);
    Answer(200, "{\"up\":1}");
    HTTPConnection connection(false, ProxySettings());
    const RequestResult result = connection.SendRequest(false, Url(), "svc", GBuffer(), false, true);
    EXPECT_EQ(result.mState, RequestResult::kSuccess);
    EXPECT_EQ(result.mAnswer.value("up").toInt(), 1);
    EXPECT_EQ(service.Received().size(), 2u);
}

// A refused connection gives kConnectionFailed with some text, and the listener hears state 1
// exactly once.
TEST_F(RESTConnection, RefusedConnectionEndsAtOnceWithoutKeepRetrying)
{
    HTTPConnection connection(false, ProxySettings());
    const RequestResult result = connection.SendRequest(false, Unreachable(), "svc", GBuffer(), false, false);
    EXPECT_EQ(result.mState, RequestResult::kConnectionFailed);
    EXPECT_FALSE(result.mText.isEmpty());
    const std::vector<std::pair<std::string, int>> told = {{"svc", 1}};
    EXPECT_EQ(listener->States(), told);
}

// With two attempts, the first log line is at level -1 and its context starts with the service
// name "a,b" written as "a_b" and then a comma. The check that no later comma follows shows that
// the comma after the name is the only separator and that the name's own comma was replaced.
TEST_F(RESTConnection, BroadcastArgumentHasNoCommasOfItsOwn)
{
    ConnectionLog log;
    HTTPConnection connection(true, ProxySettings());
    connection.SetMaxAttempts(2);
    connection.SendRequest(false, Unreachable(), "a,b", GBuffer(), true, true);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].first, -1);
    const std::string line = log.lines[0].second;
    const std::string prefix = "Failed to connect to %11: %12; waiting for retry in 1 second|a_b,";
    ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
    EXPECT_EQ(line.find(',', prefix.size()), std::string::npos) << line;
}

TEST(RESTProxy, HostsMatchingAnExceptionBypassTheProxy)
{
    const QStringList patterns = {"*.local", "10.0.0.?"};
    EXPECT_FALSE(TravokRESTClient::ShouldUseProxy("Printer.LOCAL", patterns));
    EXPECT_FALSE(TravokRESTClient::ShouldUseProxy("10.0.0.7", patterns));
    EXPECT_TRUE(TravokRESTClient::ShouldUseProxy("10.0.0.17", patterns));
    EXPECT_TRUE(TravokRESTClient::ShouldUseProxy("local", patterns));
    EXPECT_TRUE(TravokRESTClient::ShouldUseProxy("anything", {}));
}

// The user and password set in the proxy settings, with a case name for test names.
struct ProxyCredentials {
    const char* name;
    QString user;
    QString password;
};

// Prints only the case name, so gtest reports do not show the credential texts.
void PrintTo(const ProxyCredentials& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class RESTProxyCredentials : public RESTConnection, public ::testing::WithParamInterface<ProxyCredentials> {};

// What the proxy peer was asked: one request line and Proxy-Authorization value per request.
std::vector<std::pair<std::string, std::string>> ProxyRecord(const std::string& inPath)
{
    // A missing record file reads as no lines, so the result is empty. A line that is not a JSON
    // object gives a pair of empty strings.
    std::vector<std::pair<std::string, std::string>> asked;
    std::ifstream record(inPath);
    std::string line;
    while (std::getline(record, line)) {
        const QJsonObject entry = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        asked.emplace_back(entry.value("request").toString().toStdString(),
                           entry.value("proxy_authorization").toString().toStdString());
    }
    return asked;
}

// A real proxy tunnels the request to the stand-in; it is asked with the Basic credentials of the
// proxy settings in the UTF-8 bytes of their text as typed.
TEST_P(RESTProxyCredentials, ReachTheProxyAsTheirUtf8Text)
{
    // The URL names service.example, and the proxy peer forwards to the service's port given as
    // "--upstream". The request can only succeed through the proxy, and the service sees
    // "service.example" as Host. With one attempt, a failure shows on the first try.
    Answer(200, "{\"via\":\"proxy\"}");
    TemporaryFolder folder("proxy-record");
    const std::string recordPath = folder.File("asked.jsonl");
    PythonPeer proxyPeer("recording_proxy_peer.py",
                         {"--record", recordPath, "--upstream", std::to_string(service.Port())});
    ProxySettings proxy;
    proxy.mEnabled = true;
    proxy.mHost = QStringLiteral("127.0.0.1");
    proxy.mPort = proxyPeer.Port("proxy");
    proxy.mUser = GetParam().user;
    proxy.mPassword = GetParam().password;
    HTTPConnection connection(false, proxy);
    connection.SetMaxAttempts(1);
    const RequestResult result = connection.SendRequest(
        false, QStringLiteral("http://service.example/service"), "svc", GBuffer(), false, false);
    EXPECT_EQ(result.mState, RequestResult::kSuccess) << result.mText.toStdString();
    EXPECT_EQ(result.mAnswer.value("via").toString().toStdString(), "proxy");
    // The expected Proxy-Authorization value is "Basic " plus base64 of "user:password" in UTF-8,
    // sent once on a single CONNECT to port 80.
    const QByteArray credentials = (GetParam().user + QLatin1Char(':') + GetParam().password).toUtf8();
    const std::vector<std::pair<std::string, std::string>> asked = {
        {"CONNECT service.example:80 HTTP/1.1", "Basic " + credentials.toBase64().toStdString()}};
    EXPECT_EQ(ProxyRecord(recordPath), asked);
    ASSERT_EQ(service.Received().size(), 1u);
    EXPECT_EQ(service.Received().back().Header("Host"), "service.example");
}

// Covers an ASCII pair, non-ASCII bytes in the password and in the user name, and a password that
// ends in a combining mark.
INSTANTIATE_TEST_SUITE_P(
    Credentials, RESTProxyCredentials,
    ::testing::Values(
        ProxyCredentials{"Ascii", QStringLiteral("user"), QStringLiteral("secret")},
        ProxyCredentials{"NonAsciiPassword", QStringLiteral("user"),
                         QString::fromUtf8("p\xC3\xA4ss\xE2\x82\xAC")},
        ProxyCredentials{"NonAsciiUser", QString::fromUtf8("j\xC3\xBCrgen"), QStringLiteral("pw")},
        // Not normalised: the combining accent stays a character of its own.
        ProxyCredentials{"DecomposedAccent", QStringLiteral("user"), QString::fromUtf8("cafe\xCC\x81")}),
    [](const ::testing::TestParamInfo<ProxyCredentials>& inInfo) { return std::string(inInfo.param.name); });

// A proxy host text that must be refused, and how the error text shows it.
struct RefusedProxyHost {
    const char* name;
    const char* host;
    const char* shown;  // in the error text
};

void PrintTo(const RefusedProxyHost& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class RESTProxyHostRefused : public RESTConnection, public ::testing::WithParamInterface<RefusedProxyHost> {};

// A proxy host that is no host name would put something else after "http://" in the proxy's
// address (a user, a path, another port): the request fails at once, saying why, and reaches nobody.
TEST_P(RESTProxyHostRefused, FailsAtOnceSayingWhy)
{
    Answer(200, "{\"direct\":true}");
    ProxySettings proxy;
    proxy.mEnabled = true;
    proxy.mHost = QString::fromUtf8(GetParam().host);
    proxy.mPort = service.Port();
    HTTPConnection connection(false, proxy);
    connection.SetMaxAttempts(2);
    const RequestResult result = connection.SendRequest(false, Url(), "svc", GBuffer(), false, true);
    EXPECT_EQ(result.mState, RequestResult::kConnectionFailed);
    EXPECT_EQ(result.mText.toStdString(), std::string("Invalid proxy host \"") + GetParam().shown
                                              + "\": a host name or an IP address is expected");
    EXPECT_TRUE(service.Received().empty());
    const std::vector<std::pair<std::string, int>> told = {{"svc", 1}};
    EXPECT_EQ(listener->States(), told);
    // A host that bypasses the proxy does not need it.
    proxy.mExceptions = QStringList{QStringLiteral("127.0.0.1")};
    HTTPConnection bypassing(false, proxy);
    EXPECT_EQ(bypassing.SendRequest(false, Url(), "svc", GBuffer(), false, false).mState,
              RequestResult::kSuccess);
}

// Everything before "@" is shown as "***", whether it is a user or "user:secret". A path, a port,
// a space, a leading hyphen, an empty label and an empty host are shown exactly as given.
INSTANTIATE_TEST_SUITE_P(
    Hosts, RESTProxyHostRefused,
    ::testing::Values(RefusedProxyHost{"UserPart", "127.0.0.1@evil.example", "***@evil.example"},
                      RefusedProxyHost{"Password", "user:secret@127.0.0.1", "***@127.0.0.1"},
                      RefusedProxyHost{"NonAsciiUserPart", "pr\xC3\xB6xy@127.0.0.1", "***@127.0.0.1"},
                      RefusedProxyHost{"Path", "evil.example/x", "evil.example/x"},
                      RefusedProxyHost{"Port", "127.0.0.1:8080", "127.0.0.1:8080"},
                      RefusedProxyHost{"Space", "proxy example", "proxy example"},
                      RefusedProxyHost{"LeadingHyphen", "-proxy.example", "-proxy.example"},
                      RefusedProxyHost{"EmptyLabel", "proxy..example", "proxy..example"},
                      RefusedProxyHost{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<RefusedProxyHost>& inInfo) { return std::string(inInfo.param.name); });

// The test initialises and terminates the network library itself because it has no fixture.
// Expected: names lowercased, a non-ASCII label turned into its "xn--" form, and IPv6 in brackets
// whether given bare or bracketed. User and password reach GNHTTP as typed, port 3128 is kept, and
// the last value read back is 0.
TEST(RESTProxy, HostReachesTheHTTPObjectAsItsAsciiForm)
{
    ASSERT_TRUE(GNInitialize());
    const std::pair<const char*, const char*> cases[] = {
        {"proxy.example", "proxy.example"},
        {"Proxy.Example", "proxy.example"},
        {"pr\xC3\xB6xy.example", "xn--prxy-6qa.example"},
        {"127.0.0.1", "127.0.0.1"},
        {"::1", "[::1]"},
        {"[::1]", "[::1]"},
    };
    for (const auto& [host, reached] : cases) {
        ProxySettings proxy;
        proxy.mEnabled = true;
        proxy.mHost = QString::fromUtf8(host);
        proxy.mPort = 3128;
        proxy.mUser = QString::fromUtf8("j\xC3\xBCrgen");
        proxy.mPassword = QString::fromUtf8("p\xC3\xA4ss\xE2\x82\xAC");
        GNHTTP http(false, false);
        TravokRESTClient::ApplyProxySettings(http, QStringLiteral("service.example"), proxy);
        bool enabled = false;
        GString outHost, outUser, outPassword;
        int port = 0, value = -1;
        http.GetProxy(enabled, outHost, port, outUser, outPassword, value);
        EXPECT_TRUE(enabled) << host;
        EXPECT_EQ(GStringToQString(outHost).toStdString(), reached) << host;
        EXPECT_EQ(port, 3128);
        EXPECT_EQ(GStringToQString(outUser).toStdString(), proxy.mUser.toStdString());
        EXPECT_EQ(GStringToQString(outPassword).toStdString(), proxy.mPassword.toStdString());
        EXPECT_EQ(value, 0);
    }
    GNTerminate();
}

// Four threads share one connection whose third argument is 3. All four succeed, the service sees
// four requests, and the connection reports two HTTP objects created, so the object is renewed
// once.
TEST_F(RESTConnection, PersistentConnectionServesCallersAndRenewsItsHTTPObject)
{
    Answer(200, "{\"ok\":1}");
    PersistentHTTPConnection connection(false, ProxySettings(), 3);
    std::vector<std::thread> callers;
    std::vector<int> states(4, -1);
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&, i] {
            states[i] = connection.SendRequest(false, Url(), "svc", GBuffer(), false, false).mState;
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(states, std::vector<int>(4, RequestResult::kSuccess));
    EXPECT_EQ(connection.GetHTTPObjectsCreated(), 2u);
    EXPECT_EQ(service.Received().size(), 4u);
}

// Of the four error IDs checked, only kConnectionAborted counts as retriable.
TEST_F(RESTConnection, PersistentConnectionRetriesOneRestartErrorPerWindow)
{
    PersistentHTTPConnection connection(false, ProxySettings(), 0);
    EXPECT_FALSE(connection.IsRetriableError(GNErrorID::kConnectionRefused));
    EXPECT_TRUE(connection.IsRetriableError(GNErrorID::kConnectionAborted));
    EXPECT_FALSE(connection.IsRetriableError(GNErrorID::kSocketNotConnected));
    EXPECT_FALSE(connection.IsRetriableError(GNErrorID::kInternal));
}

}  // namespace
