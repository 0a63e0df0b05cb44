// The REST connection to local services, against the stand-in's canned answers.
#include "network/GNErrorIDs.h"
#include "network/webservice/TravokHTTPConnection.h"

#include "network/GNNetworkLibrary.h"
#include "network/support/ILogInterface.h"
#include "network/webservice/TravokRESTClient.h"
#include "testing/HTTPTestPeer.h"
#include "testing/WebServiceStandIn.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using travok::testing::ReceivedRequest;
using travok::testing::StandInFailure;
using travok::testing::WebServiceStandIn;
using TravokRESTClient::HTTPConnection;
using TravokRESTClient::PersistentHTTPConnection;
using TravokRESTClient::ProxySettings;
using TravokRESTClient::RequestResult;

class RecordingListener : public TravokRESTClient::ConnectionListener {
public:
    void ConnectionStateChanged(const QString& inServiceName, int inState) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStates.emplace_back(inServiceName.toStdString(), inState);
    }
    std::vector<std::pair<std::string, int>> States()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mStates;
    }

private:
    std::mutex mMutex;
    std::vector<std::pair<std::string, int>> mStates;
};

class ConnectionLog : public Velmora::ILogInterface {
public:
    ConnectionLog() : ILogInterface(true) {}
    void Log(int inLevel, const QString& inMessage, const QString& inContext) override
    {
        lines.push_back({inLevel, inMessage.toStdString() + "|" + inContext.toStdString()});
    }
    std::vector<std::pair<int, std::string>> lines;
};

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
    void Answer(int inStatus, const std::string& inBody)
    {
        StandInFailure answer;
        answer.path = "/service";
        answer.status = inStatus;
        answer.body = inBody;
        service.SetFailure(answer);
    }
    QString Url() const { return QString::fromStdString(service.Url("/service")); }
    static QString Unreachable()
    {
        return QStringLiteral("http://127.0.0.1:%1/service").arg(travok::testing::UnusedLoopbackPort());
    }

    WebServiceStandIn service;
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
};

struct AnswerCase {
    const char* name;
    int status;
    const char* body;
    int state;
    const char* text;
};

class RESTConnectionAnswer : public RESTConnection, public ::testing::WithParamInterface<AnswerCase> {};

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

INSTANTIATE_TEST_SUITE_P(
    Answers, RESTConnectionAnswer,
    ::testing::Values(
        AnswerCase{"Success", 200, "{\"a\":1}", RequestResult::kSuccess, ""},
        AnswerCase{"ErrorMessage", 500, "{\"errorMessage\":\"broken\",\"error\":\"x\"}",
                   RequestResult::kServiceError, "broken"},
        AnswerCase{"Error", 500, "{\"error\":\"locked\"}", RequestResult::kServiceError, "locked"},
        AnswerCase{"NeitherText", 500, "{\"a\":1}", RequestResult::kUnusableAnswer, "Internal Server Error"},
        AnswerCase{"EmptyBody", 200, "", RequestResult::kUnusableAnswer, "Empty svc response"},
        AnswerCase{"Array", 200, "[1]", RequestResult::kUnusableAnswer, "Invalid svc response"}),
    [](const ::testing::TestParamInfo<AnswerCase>& inInfo) { return std::string(inInfo.param.name); });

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

TEST_F(RESTConnection, RefusedConnectionEndsAtOnceWithoutKeepRetrying)
{
    HTTPConnection connection(false, ProxySettings());
    const RequestResult result = connection.SendRequest(false, Unreachable(), "svc", GBuffer(), false, false);
    EXPECT_EQ(result.mState, RequestResult::kConnectionFailed);
    EXPECT_FALSE(result.mText.isEmpty());
    const std::vector<std::pair<std::string, int>> told = {{"svc", 1}};
    EXPECT_EQ(listener->States(), told);
}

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

TEST_F(RESTConnection, PersistentConnectionRetriesOneRestartErrorPerWindow)
{
    PersistentHTTPConnection connection(false, ProxySettings(), 0);
    EXPECT_FALSE(connection.IsRetriableError(GNErrorID::kConnectionRefused));
    EXPECT_TRUE(connection.IsRetriableError(GNErrorID::kConnectionAborted));
    EXPECT_FALSE(connection.IsRetriableError(GNErrorID::kSocketNotConnected));
    EXPECT_FALSE(connection.IsRetriableError(GNErrorID::kInternal));
}

}  // namespace
