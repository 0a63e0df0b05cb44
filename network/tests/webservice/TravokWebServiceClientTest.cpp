// The web-service client against the stand-in of the workflow server's web service.
#include "network/webservice/TravokWebServiceClient.h"

#include "network/GNNetworkLibrary.h"
#include "network/webservice/ServiceAnswer.h"
#include "testing/HTTPTestPeer.h"
#include "testing/ScopedVariable.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QHostInfo>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using travok::testing::ReceivedRequest;
using travok::testing::StandInFailure;
using travok::testing::TemporaryFolder;
using travok::testing::WebServiceStandIn;
using travok::testing::WebServiceStandInOptions;
using NamedTexts = TravokWebServiceClient::NamedTexts;

// kOutcomes takes this string's c_str(), which works because this string is defined earlier in the
// file and so is built first.
const std::string kNoError = "no error";

// The runtime error text of the call, or kNoError.
std::string ErrorOf(const std::function<void()>& inCall)
{
    try {
        inCall();
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return kNoError;
}

// User name and password stay empty; the login tests set them afterwards.
ConnectionInfo Connection(const std::string& inAddress, const std::string& inToken,
                          const std::string& inScheme = "http")
{
    ConnectionInfo info;
    info.mServerAddress = QString::fromStdString(inAddress);
    info.mProtocol = QString::fromStdString(inScheme);
    info.mToken = QString::fromStdString(inToken);
    return info;
}

// This machine's name when it resolves to loopback addresses only, else empty: a name that the
// client must treat as another machine while the traffic stays here.
std::string LoopbackOnlyHostName()
{
    const std::string name = QHostInfo::localHostName().toStdString();
    addrinfo* found = nullptr;
    if (name.empty() || getaddrinfo(name.c_str(), nullptr, nullptr, &found) != 0)
        return "";
    bool loopback = true;
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET)
            loopback &= (ntohl(reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr) >> 24) == 127;
        else
            loopback = false;
    }
    freeaddrinfo(found);
    return loopback ? name : "";
}

// The service requires token "secret" and login credentials containing "&", "=", " " and "%", so
// the login test can check their encoding. SetUp puts job 4711 on it.
class WebServiceClient : public ::testing::Test {
protected:
    static WebServiceStandInOptions Options()
    {
        WebServiceStandInOptions options;
        options.token = "secret";
        options.user = "ann smith&co";
        options.password = "p&ss=w rd%";
        return options;
    }
    void SetUp() override
    {
        ASSERT_TRUE(GNInitialize());
        service.AddJobWithContent("4711", "content", "report.pdf");
    }
    void TearDown() override { GNTerminate(); }

    // The second argument false means no login at construction, as the login tests show by passing
    // true and seeing a "/login" request.
    TravokWebServiceClient Client(const std::string& inToken = "secret")
    {
        return TravokWebServiceClient(Connection(service.Address(), inToken), false, true);
    }
    std::string MakeFile(const std::string& inName, const std::string& inContent)
    {
        const std::string path = folder.File(inName);
        std::ofstream(path, std::ios::binary) << inContent;
        return path;
    }
    // Makes the service answer this path with the given status and body.
    void Answer(const std::string& inPath, int inStatus, const std::string& inBody)
    {
        StandInFailure answer;
        answer.path = inPath;
        answer.status = inStatus;
        answer.body = inBody;
        service.SetFailure(answer);
    }
    // The most recent request the service received.
    ReceivedRequest Last() const { return service.Received().back(); }

    TemporaryFolder folder;
    WebServiceStandIn service{Options()};
};

// The answer's "data" is the service's download link for job 4711. A call without files is a GET
// with no body.
TEST_F(WebServiceClient, CallAPIWithoutFilesIsAGetWithTheBearerToken)
{
    TravokWebServiceClient client = Client();
    const QVariantMap answer =
        client.CallAPI("job/4711", {URLParameter("lang", "en", false)}, QStringList(), -1);
    EXPECT_EQ(answer.value("status").toBool(), true);
    EXPECT_EQ(answer.value("data").toString().toStdString(), service.DownloadLink("4711"));

    const ReceivedRequest request = Last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/v1/job/4711");
    EXPECT_EQ(request.query, "lang=en");
    EXPECT_EQ(request.Header("Authorization"), "Bearer secret");
    EXPECT_EQ(request.bodySize, 0u);
}

// Each file becomes one part, named by its base name. The 300000-byte second file arrives whole,
// and the progressor ends at 100.
TEST_F(WebServiceClient, CallAPIWithFilesPostsOnePartPerFileNamedByTheFile)
{
    const std::string first = MakeFile("first.pdf", "one");
    const std::string second = MakeFile("second.txt", WebServiceStandIn::GeneratedContent(0, 300000));
    TravokWebServiceClient client = Client();
    client.CallAPI("job/4711", {URLParameter("action", "replace", false)},
                   {QString::fromStdString(first), QString::fromStdString(second)}, 30);

    const ReceivedRequest request = Last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/v1/job/4711");
    EXPECT_EQ(request.query, "action=replace");
    EXPECT_EQ(request.Header("Authorization"), "Bearer secret");
    EXPECT_NE(request.Header("Content-Type").find("multipart/form-data"), std::string::npos);
    const auto parts = request.FileParts();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "first.pdf");
    EXPECT_EQ(parts[0].fileName, "first.pdf");
    EXPECT_EQ(parts[0].size, 3u);
    EXPECT_EQ(parts[1].name, "second.txt");
    EXPECT_EQ(parts[1].size, 300000u);
    EXPECT_EQ(client.GetProgressor()->GetPercent(), 100);
}

// The fields arrive in the order given, the file part keeps its form name with the file's base
// name as fileName, and the answer's jobId comes from the service.
TEST_F(WebServiceClient, CallAPIWithFormSendsFieldsThenNamedPartsAndTheQueryInOrder)
{
    const std::string file = MakeFile("a.pdf", "pdf");
    TravokWebServiceClient client = Client();
    const QVariantMap answer = client.CallAPIWithForm(
        "job", {URLParameter("action", "x y&z", false), URLParameter("lang", "de", false)},
        {{"file[0][file]", QString::fromStdString(file)}},
        {{"flowId", "17"}, {"objectId", "o-1"}, {"file[0][path]", "Job/a.pdf"}}, 3600);
    EXPECT_EQ(answer.value("jobId").toString(), "1000");

    const ReceivedRequest request = Last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/v1/job");
    // Values are always encoded, so none can add a parameter of its own.
    EXPECT_EQ(request.query, "action=x%20y%26z&lang=de");
    const travok::testing::TextPairs expected = {
        {"flowId", "17"}, {"objectId", "o-1"}, {"file[0][path]", "Job/a.pdf"}};
    EXPECT_EQ(request.Fields(), expected);
    ASSERT_NE(request.Part("file[0][file]"), nullptr);
    EXPECT_EQ(request.Part("file[0][file]")->fileName, "a.pdf");
    EXPECT_EQ(request.Part("file[0][file]")->size, 3u);
}

// With no files, the call becomes a GET, and both the query and the form fields are dropped.
TEST_F(WebServiceClient, CallAPIWithFormWithoutFilesIsAGetWithoutTheFields)
{
    TravokWebServiceClient client = Client();
    client.CallAPIWithForm("job/4711", {}, {}, {{"flowId", "17"}}, -1);
    const ReceivedRequest request = Last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.query, "");
    EXPECT_EQ(request.bodySize, 0u);
    EXPECT_TRUE(request.Fields().empty());
}

// The QByteArray is built with size 12, so it holds a zero byte followed by "tail". Only the 7
// bytes before the zero are sent.
TEST_F(WebServiceClient, CallAPIWithJSONPostsTheBodyUpToItsFirstZeroByte)
{
    Answer("/api/v1/apps", 200, "{\"status\":true}");
    TravokWebServiceClient client = Client();
    const QVariantMap answer = client.CallAPIWithJSON("apps", {URLParameter("lang", "en", false)},
                                                      QByteArray("{\"a\":1}\0tail", 12), -1);
    EXPECT_TRUE(answer.value("status").toBool());
    const ReceivedRequest request = Last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/v1/apps");
    EXPECT_EQ(request.query, "lang=en");
    EXPECT_EQ(request.body, "{\"a\":1}");
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    EXPECT_EQ(request.Header("Authorization"), "Bearer secret");
}

// An online call goes to "/velmoraonline/<name>" with no query. With false it is a GET and the
// given body is not sent.
TEST_F(WebServiceClient, CallOnlineAPIUsesTheOnlinePathWithoutAQuery)
{
    Answer("/velmoraonline/register", 200, "{\"ok\":1}");
    TravokWebServiceClient client = Client();
    EXPECT_EQ(client.CallOnlineAPI(true, "register", GBuffer("{\"b\":2}")).value("ok").toInt(), 1);
    ReceivedRequest request = Last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/velmoraonline/register");
    EXPECT_EQ(request.query, "");
    EXPECT_EQ(request.body, "{\"b\":2}");
    EXPECT_EQ(request.Header("Content-Type"), "application/json");

    client.CallOnlineAPI(false, "register", GBuffer("ignored"));
    request = Last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.bodySize, 0u);
}

// The header must start with "Bearer", and every later character must be one of "Bearer " (letters
// or space), so no token text follows.
TEST_F(WebServiceClient, EmptyTokenWithoutLoginSendsTheBareScheme)
{
    service.SetToken("");
    TravokWebServiceClient client = Client("");
    client.CallAPI("job/4711", {}, {}, -1);
    EXPECT_EQ(Last().Header("Authorization").substr(0, 6), "Bearer");
    EXPECT_EQ(Last().Header("Authorization").find_first_not_of("Bearer "), std::string::npos);
}

// The login is the first request: a POST to "/login" with the credentials in the query. Space
// becomes %20, "&" %26, "=" %3D and "%" %25, with no Authorization header. Later calls carry the
// token the login returned.
TEST_F(WebServiceClient, LoginEncodesBothValuesAndUsesTheTokenItGets)
{
    ConnectionInfo info = Connection(service.Address(), "");
    info.mUserName = "ann smith&co";
    info.mPassword = "p&ss=w rd%";
    TravokWebServiceClient client(info, true, true);
    const ReceivedRequest login = service.Received().front();
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.path, "/login");
    EXPECT_EQ(login.query, "username=ann%20smith%26co&password=p%26ss%3Dw%20rd%25");
    EXPECT_FALSE(login.HasHeader("Authorization"));

    client.CallAPI("job/4711", {}, {}, -1);
    EXPECT_EQ(Last().Header("Authorization"), "Bearer secret");
    EXPECT_EQ(Last().answerStatus, 200);
}

// A wrong password (which the service redirects) and a 200 with an empty token both give "Cannot
// authenticate user". A refused connection gives some other text.
TEST_F(WebServiceClient, LoginFailuresEndTheConstruction)
{
    ConnectionInfo info = Connection(service.Address(), "");
    info.mUserName = "ann smith&co";
    info.mPassword = "wrong";
    // The service redirects a refused login to its start page.
    EXPECT_EQ(ErrorOf([&] { TravokWebServiceClient client(info, true, true); }), "Cannot authenticate user");

    Answer("/login", 200, "{\"token\":\"\"}");
    EXPECT_EQ(ErrorOf([&] { TravokWebServiceClient client(info, true, true); }), "Cannot authenticate user");

    info.mServerAddress = QStringLiteral("127.0.0.1:%1").arg(travok::testing::UnusedLoopbackPort());
    const std::string refused = ErrorOf([&] { TravokWebServiceClient client(info, true, true); });
    EXPECT_NE(refused, kNoError);
    EXPECT_NE(refused, "Cannot authenticate user");
}

// One answer of the service and the outcome the client gives for it.
struct Outcome {
    const char* name;
    int status;
    const char* body;
    const char* error;  // kNoError: the call returns the answer
};

// How a request is made: a GET, a multipart POST, a JSON POST.
enum class RequestKind { kGet, kUpload, kJSON };

// Each outcome is crossed with the three request kinds.
class WebServiceClientOutcome : public WebServiceClient,
                                public ::testing::WithParamInterface<std::tuple<RequestKind, Outcome>> {};

// Every kind must give exactly the same error text for the same answer.
TEST_P(WebServiceClientOutcome, FollowsTheAnswerRules)
{
    const auto [kind, outcome] = GetParam();
    Answer("/api/v1/job/4711", outcome.status, outcome.body);
    const std::string file = MakeFile("a.pdf", "pdf");
    TravokWebServiceClient client = Client();
    const std::string error = ErrorOf([&] {
        switch (kind) {
        case RequestKind::kGet:
            client.CallAPI("job/4711", {}, {}, -1);
            break;
        case RequestKind::kUpload:
            client.CallAPIWithForm("job/4711", {}, {{"file", QString::fromStdString(file)}}, {}, -1);
            break;
        case RequestKind::kJSON:
            client.CallAPIWithJSON("job/4711", {}, "{}", -1);
            break;
        }
    });
    EXPECT_EQ(error, outcome.error);
}

// Traced rules: a 2xx with a JSON object is returned even when "status" is false. On an error
// status, a non-empty "error" text is used, and otherwise the status code with its reason phrase.
// Non-2xx statuses, and 206, fail whatever the body says. A "status" or "jobId" named twice fails,
// and the refusal test shows the same for a duplicated "error". Escaped and raw spellings, and a
// leading byte order mark, count as the same name.
const Outcome kOutcomes[] = {
    {"EmptyBody", 200, "", "Cannot get data from the Web Service: the response is empty"},
    {"Array", 200, "[1]", "Failed to process data received from the Web Service"},
    {"EmptyObject", 200, "{}", "Failed to process data received from the Web Service"},
    {"NotJSON", 200, "<html/>", "Failed to process data received from the Web Service"},
    {"RefusalIsTheCallersToRead", 200, "{\"status\":false,\"error\":\"no\"}", kNoError.c_str()},
    {"ServerErrorWithErrorText", 500, "{\"error\":\"Job is locked\"}", "Job is locked"},
    {"ServerErrorWithEmptyErrorText", 500, "{\"error\":\"\",\"a\":1}", "500 Internal Server Error"},
    {"ServerErrorWithoutBody", 500, "", "500 Internal Server Error"},
    {"NotFoundWithErrorText", 404, "{\"status\":false,\"error\":\"Job 4711 not found\"}",
     "Job 4711 not found"},
    {"ForbiddenWithoutJSON", 403, "denied", "403 Forbidden"},
    // Any success with a JSON object is the service's answer: a job made, a request taken for later.
    {"CreatedSayingTrue", 201, "{\"status\":true,\"jobId\":\"1000\"}", kNoError.c_str()},
    {"AcceptedSayingTrue", 202, "{\"status\":true}", kNoError.c_str()},
    {"NoContent", 204, "", "Cannot get data from the Web Service: the response is empty"},
    // A part nobody asked for, and whatever is no success, is none, whatever the body says.
    {"PartSayingTrue", 206, "{\"status\":true}", "206 Partial Content"},
    {"MultipleChoicesSayingTrue", 300, "{\"status\":true}", "300 Multiple Choices"},
    {"RedirectSayingTrue", 302, "{\"status\":true}", "302 Found"},
    {"NotFoundSayingTrue", 404, "{\"status\":true}", "404 Not Found"},
    {"ServerErrorSayingTrue", 500, "{\"status\":true}", "500 Internal Server Error"},
    // A member that the client or the job manager reads, named twice, has no value that counts.
    {"NameTwiceInOneObject", 200, "{\"status\":false,\"status\":true}",
     "Failed to process data received from the Web Service: it names \"status\" twice in one object"},
    {"JobIdTwice", 200, "{\"status\":true,\"jobId\":\"1\",\"jobId\":\"2\"}",
     "Failed to process data received from the Web Service: it names \"jobId\" twice in one object"},
    {"ErrorTwiceInARefusal", 500, "{\"error\":\"a\",\"error\":\"b\"}", "500 Internal Server Error"},
    {"StatusEscapedAndRawWithAByteOrderMark", 200, "{\"\\ufeffstatus\":true,\"\xEF\xBB\xBFstatus\":false}",
     "Failed to process data received from the Web Service: it names \"status\" twice in one object"},
    {"StatusRawWithAByteOrderMarkAndWithout", 200, "{\"\xEF\xBB\xBFstatus\":false,\"status\":true}",
     "Failed to process data received from the Web Service: it names \"status\" twice in one object"},
    // Of other members the last counts, as in a browser.
    {"NameTwiceInAnInnerObject", 200, "{\"status\":true,\"data\":{\"a\":1,\"a\":2}}", kNoError.c_str()},
    {"NameTwiceAtTheTopThatNobodyReads", 200, "{\"status\":true,\"meta\":[1],\"meta\":[2]}",
     kNoError.c_str()},
    {"AReplacedMemberThatIsNoJSON", 200, "{\"status\":true,\"meta\":[1,,2],\"meta\":[2]}",
     "Failed to process data received from the Web Service"},
    {"OneNameInTwoObjects", 200, "{\"status\":true,\"data\":{\"status\":1}}", kNoError.c_str()},
    {"NameTwiceOnceWithAnEscape", 200, "{\"status\":false,\"\\u0073tatus\":true}",
     "Failed to process data received from the Web Service: it names \"status\" twice in one object"},
    // Texts that lenient writers leave in an answer, and the reader takes: names after them count too.
    {"NameTwiceAfterALineEndInAText", 200, "{\"note\":\"a\nb\",\"status\":false,\"status\":true}",
     "Failed to process data received from the Web Service: it names \"status\" twice in one object"},
    {"NameTwiceAfterHalfACharacter", 200, "{\"note\":\"\\ud800\",\"status\":false,\"status\":true}",
     "Failed to process data received from the Web Service: it names \"status\" twice in one object"},
    {"EmptyNameTwice", 200, "{\"status\":true,\"data\":[{\"\":1,\"\":2}]}", kNoError.c_str()},
    {"ALineEndInAText", 200, "{\"note\":\"a\nb\",\"status\":true}", kNoError.c_str()},
    {"NamesOfDifferentHalvesOfCharacters", 200, "{\"\\ud800\":1,\"\\udc00\":2,\"status\":true}",
     kNoError.c_str()},
};

// kKinds is indexed by the enum's value, so its order must stay kGet, kUpload, kJSON as in
// RequestKind.
std::string OutcomeName(const ::testing::TestParamInfo<WebServiceClientOutcome::ParamType>& inInfo)
{
    static const char* const kKinds[] = {"Get", "Upload", "JSON"};
    return std::string(kKinds[int(std::get<0>(inInfo.param))]) + "_" + std::get<1>(inInfo.param).name;
}

INSTANTIATE_TEST_SUITE_P(Answers, WebServiceClientOutcome,
                         ::testing::Combine(::testing::Values(RequestKind::kGet, RequestKind::kUpload,
                                                              RequestKind::kJSON),
                                            ::testing::ValuesIn(kOutcomes)),
                         OutcomeName);

// A service that answers before it has read the whole upload, and closes, never had the file: its
// success is none. The file is far larger than what the sockets' buffers can hold.
TEST_F(WebServiceClient, AnUploadAnsweredBeforeItWentOutWholeFails)
{
    StandInFailure early;
    early.path = "/api/v1/job/4711";
    early.status = 200;
    early.body = "{\"status\":true}";
    // The service answers after 64 KiB while the file is 24 MiB (24 << 20 bytes), and the request
    // is recorded as incomplete.
    early.answerAfterBytes = 64 * 1024;
    service.SetFailure(early);
    const std::string file = MakeFile("big.pdf", WebServiceStandIn::GeneratedContent(0, 24 << 20));
    TravokWebServiceClient client = Client();
    EXPECT_EQ(ErrorOf([&] {
                  client.CallAPIWithForm("job/4711", {}, {{"file", QString::fromStdString(file)}}, {}, -1);
              }),
              "The server answered before it got the whole request body");
    EXPECT_FALSE(Last().complete);
}

// Where a member other than the ones read is named twice, the last one counts, as in a browser.
TEST_F(WebServiceClient, TheLastOfOtherMembersOfANameCounts)
{
    // Traced: the second top-level "meta", {"x":5}, replaces the first. Inside the list, the
    // second "c", [3], replaces 1.
    Answer("/api/v1/job/4711", 200,
           "{\"status\":true,\"meta\":{\"a\":{\"b\":1},\"a\":2},\"list\":[{\"c\":1,\"c\":[3]}],\"meta\":{"
           "\"x\":1,"
           "\"x\":5}}");
    TravokWebServiceClient client = Client();
    const QVariantMap answer = client.CallAPI("job/4711", {}, {}, -1);
    EXPECT_EQ(answer.value("status").toBool(), true);
    EXPECT_EQ(answer.value("meta").toMap(), (QVariantMap{{"x", 5}}));
    EXPECT_EQ(answer.value("list").toList().value(0).toMap().value("c").toList(), QVariantList{3});
}

// An answer longer than what the client reads names the limit.
TEST_F(WebServiceClient, AnAnswerTooLongToBeReadNamesTheLimit)
{
    // The data text is 6 << 20 = 6291456 bytes, more than the 5242880-byte limit named in the
    // error.
    Answer("/api/v1/job/4711", 200, "{\"status\":true,\"data\":\"" + std::string(6 << 20, 'x') + "\"}");
    TravokWebServiceClient client = Client();
    EXPECT_EQ(ErrorOf([&] { client.CallAPI("job/4711", {}, {}, -1); }),
              "Cannot get data from the Web Service: the answer is longer than 5 MiB (5242880 bytes)");
}

// What an upload got back, and whether the service may have carried it out: a success came with
// nothing that can be read, or the whole upload went out and then no answer came, a gateway failed
// or a redirect came. A GET leaves nothing made.
struct UploadOutcome {
    const char* name;
    int status;
    const char* body;
    bool closeConnection;
    const char* error;
    bool unknown;
};

void PrintTo(const UploadOutcome& outcome, std::ostream* out)
{
    *out << outcome.name;
}

class WebServiceClientUploadOutcome : public WebServiceClient,
                                      public ::testing::WithParamInterface<UploadOutcome> {};

// The upload must fail even though its whole body went out (complete). A GET of the same path then
// gets the same answer and the same text, but never the unknown-outcome exception.
TEST_P(WebServiceClientUploadOutcome, SaysWhenTheServiceMayHaveCarriedItOut)
{
    const UploadOutcome& outcome = GetParam();
    StandInFailure answer;
    answer.path = "/api/v1/job/4711";
    answer.status = outcome.status;
    answer.body = outcome.body;
    answer.closeConnection = outcome.closeConnection;
    service.SetFailure(answer);
    const std::string file = MakeFile("a.pdf", WebServiceStandIn::GeneratedContent(0, 300000));
    TravokWebServiceClient client = Client();
    try {
        client.CallAPIWithForm("job/4711", {}, {{"file", QString::fromStdString(file)}}, {}, -1);
        ADD_FAILURE() << "the upload succeeded";
    } catch (const TravokServiceOutcomeUnknown& failure) {
        EXPECT_TRUE(outcome.unknown);
        EXPECT_EQ(failure.what(), std::string(outcome.error));
    } catch (const std::runtime_error& failure) {
        EXPECT_FALSE(outcome.unknown);
        EXPECT_EQ(failure.what(), std::string(outcome.error));
    }
    EXPECT_TRUE(Last().complete);
    try {
        client.CallAPI("job/4711", {}, {}, -1);
        ADD_FAILURE() << "the GET succeeded";
    } catch (const TravokServiceOutcomeUnknown&) {
        ADD_FAILURE() << "a GET is said to leave something made";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(failure.what(), std::string(outcome.error));
    }
}

// Unknown: a success that cannot be read, 204, 502, 503, 504, a closed connection after the whole
// upload, and 303 or 307. Known failures: 500 and 404.
INSTANTIATE_TEST_SUITE_P(
    Answers, WebServiceClientUploadOutcome,
    ::testing::Values(
        UploadOutcome{"SuccessThatIsNoJSON", 200, "<html/>", false,
                      "Failed to process data received from the Web Service", true},
        UploadOutcome{
            "SuccessNamingStatusTwice", 200, "{\"status\":true,\"status\":false}", false,
            "Failed to process data received from the Web Service: it names \"status\" twice in one object",
            true},
        UploadOutcome{"NoContent", 204, "", false,
                      "Cannot get data from the Web Service: the response is empty", true},
        UploadOutcome{"BadGateway", 502, "<html/>", false, "502 Bad Gateway", true},
        UploadOutcome{"ServiceUnavailableWithAnErrorText", 503, "{\"error\":\"Try later\"}", false,
                      "Try later", true},
        UploadOutcome{"GatewayTimeout", 504, "", false, "504 Gateway Timeout", true},
        UploadOutcome{"NoAnswer", 200, "", true, "Empty reply from server", true},
        // The usual answer to a POST that made something.
        UploadOutcome{"SeeOther", 303, "", false, "303 See Other", true},
        UploadOutcome{"TemporaryRedirect", 307, "<html/>", false, "307 Temporary Redirect", true},
        UploadOutcome{"ServerError", 500, "{\"error\":\"Job is locked\"}", false, "Job is locked", false},
        UploadOutcome{"NotFound", 404, "", false, "404 Not Found", false}),
    [](const ::testing::TestParamInfo<UploadOutcome>& info) { return std::string(info.param.name); });

// Redirects are not followed: the failure says where the service points, so that its address can be
// mended, and only that: no session, token or other secret its location may carry.
TEST_F(WebServiceClient, ARedirectOfTheServiceNamesWhereItPoints)
{
    // The same text is expected for a GET and for an upload. The last path segment "4711" is shown
    // as "...".
    StandInFailure moved;
    moved.path = "/api/v1/job/4711";
    moved.status = 301;
    moved.body = "<html>moved</html>";
    moved.contentType = "text/html";
    moved.headers = {{"Location", "https://tws.example.com/api/v1/job/4711"}};
    service.SetFailure(moved);
    const std::string file = MakeFile("report.pdf", "edited");
    TravokWebServiceClient client = Client();
    const std::string expected =
        "301 Moved Permanently, pointing to https://tws.example.com/api/v1/job/... (not followed)";
    EXPECT_EQ(ErrorOf([&] { client.CallAPI("job/4711", {}, {}, -1); }), expected);
    EXPECT_EQ(ErrorOf([&] {
                  client.CallAPIWithForm("job/4711", {}, {{"file", QString::fromStdString(file)}}, {}, -1);
              }),
              expected);
}

// A Location value the service sends and how the error text shows it.
struct ShownLocation {
    const char* name;
    std::string location;
    std::string shown;  // after "302 Found, pointing to "; "<service>" stands for the service's address
};

void PrintTo(const ShownLocation& c, std::ostream* out)
{
    *out << c.name;
}

class WebServiceRedirect : public WebServiceClient, public ::testing::WithParamInterface<ShownLocation> {};

// Here 9 is the length of "<service>", which is replaced by the service's URL, because relative
// locations are shown resolved against it.
TEST_P(WebServiceRedirect, IsShownAsABrowserResolvesItWithoutWhatMayBeASecret)
{
    StandInFailure moved;
    moved.path = "/api/v1/job/4711";
    moved.status = 302;
    moved.headers = {{"Location", GetParam().location}};
    service.SetFailure(moved);
    TravokWebServiceClient client = Client();
    std::string shown = GetParam().shown;
    const std::string::size_type at = shown.find("<service>");
    if (at != std::string::npos)
        shown.replace(at, 9, service.Url());
    EXPECT_EQ(ErrorOf([&] { client.CallAPI("job/4711", {URLParameter("lang", "en", false)}, {}, -1); }),
              "302 Found, pointing to " + shown + " (not followed)");
}

// Traced: the ";jsessionid" part is dropped, and long hex segments, even as the first segment,
// become "...". A non-ASCII host is shown in its "xn--" form, a raw space as %20, a tab is
// removed, and backslashes become slashes. A lone fragment resolves to the request URL, shown with
// its last segment and query masked.
INSTANTIATE_TEST_SUITE_P(
    Locations, WebServiceRedirect,
    ::testing::Values(
        ShownLocation{"SessionInThePath", "https://tws.example.com/login;jsessionid=0F1E2D3C4B5A6978",
                      "https://tws.example.com/login"},
        ShownLocation{"TokenAsASegment", "https://files.example.com/s/9f86d081884c7d659a2feaa0c55ad015/a.pdf",
                      "https://files.example.com/s/.../a.pdf"},
        ShownLocation{"InternationalHost", "https://bücher.example/tws/",
                      "https://xn--bcher-kva.example/tws/"},
        ShownLocation{"RawSpace", "/new tws/api", "<service>/new%20tws/api"},
        ShownLocation{"RawTab", "https://tws.example.com/ne\tw", "https://tws.example.com/new"},
        ShownLocation{"FragmentAlone", "#top", "<service>/api/v1/job/...?..."},
        ShownLocation{"ShortTokenAsTheFirstSegment", "/a1b2c3d4e5f6a7b8/login", "<service>/.../login"},
        ShownLocation{"Backslashes", "http:\\\\bs.test\\x", "http://bs.test/x"}),
    [](const ::testing::TestParamInfo<ShownLocation>& info) { return std::string(info.param.name); });

// A reason phrase beyond ASCII (Latin-1 bytes, as the stand-in sends it) is shown whole, and so is
// where the redirect points.
TEST_F(WebServiceClient, ARedirectsReasonBeyondAsciiKeepsItsTarget)
{
    StandInFailure moved;
    moved.path = "/api/v1/job/4711";
    moved.status = 302;
    // The literal is split after the escape so that "ber" is not read as more hex digits of it.
    moved.reason =
        "Gefunden \xC3\xBC"
        "ber X";
    moved.headers = {{"Location", "/x"}};
    service.SetFailure(moved);
    TravokWebServiceClient client = Client();
    EXPECT_EQ(ErrorOf([&] { client.CallAPI("job/4711", {}, {}, -1); }),
              "302 Gefunden \xC3\xBC"
              "ber X, pointing to "
                  + service.Url() + "/x (not followed)");
}

// A request that waits for its answer ends when another thread interrupts it, and a later one does not
// start.
TEST_F(WebServiceClient, AnInterruptEndsTheRequestThatWaitsAndEveryLaterOne)
{
    // The service holds its answer. WaitForRequest returns once the request arrives, and its
    // predicate lets it give up if the call has already ended. After Interrupt, the held call
    // fails, and a later call fails without reaching the service, which still counts one request.
    StandInFailure held;
    held.path = "/api/v1/job/4711";
    held.hold = true;
    service.SetFailure(held);
    TravokWebServiceClient client = Client();
    auto call = std::async(std::launch::async,
                           [&client] { return ErrorOf([&] { client.CallAPI("job/4711", {}, {}, -1); }); });
    ASSERT_TRUE(service.WaitForRequest("/api/v1/job/4711", [&] {
        return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    client.Interrupt();
    EXPECT_EQ(call.get(), "Operation interrupted");
    service.ReleaseHeldAnswers();
    EXPECT_EQ(ErrorOf([&] { client.CallAPI("job/4711", {}, {}, -1); }),
              "The operation was canceled by the client");
    EXPECT_EQ(service.Received().size(), 1u);
}

// A dropped connection and a refused one each give a non-empty text, and the refused one is not
// the certificate error. ClearFailures removes the closing answer before a 3-second delay meets a
// 1-second limit, which must give a text containing "Timeout".
TEST_F(WebServiceClient, NetworkFailuresGiveTheHTTPErrorText)
{
    StandInFailure closed;
    closed.path = "/api/v1/job/4711";
    closed.closeConnection = true;
    service.SetFailure(closed);
    TravokWebServiceClient client = Client();
    const std::string dropped = ErrorOf([&] { client.CallAPI("job/4711", {}, {}, -1); });
    EXPECT_NE(dropped, kNoError);
    EXPECT_FALSE(dropped.empty());

    TravokWebServiceClient unreachable(
        Connection("127.0.0.1:" + std::to_string(travok::testing::UnusedLoopbackPort()), "secret"), false,
        true);
    const std::string refused = ErrorOf([&] { unreachable.CallAPI("job/4711", {}, {}, -1); });
    EXPECT_NE(refused, kNoError);
    EXPECT_FALSE(refused.empty());
    EXPECT_NE(refused, TravokWebServiceClient::kCertificateError);

    service.ClearFailures();
    StandInFailure slow;
    slow.path = "/api/v1/job/4711";
    slow.delaySeconds = 3;
    service.SetFailure(slow);
    EXPECT_NE(ErrorOf([&] { client.CallAPI("job/4711", {}, {}, 1); }).find("Timeout"), std::string::npos);
}

struct ServerAddress {
    const char* name;
    const char* address;
    bool remote;
};

// The same fixture also serves the machine-name test.
class WebServiceClientHost : public ::testing::TestWithParam<ServerAddress> {
protected:
    void SetUp() override { ASSERT_TRUE(GNInitialize()); }
    void TearDown() override { GNTerminate(); }
};

// With the third argument false, IsRemoteServer is false for every address in the list.
TEST_P(WebServiceClientHost, OnlyLoopbackServersGoUnchecked)
{
    const ServerAddress& server = GetParam();
    EXPECT_EQ(TravokWebServiceClient(Connection(server.address, "t"), false, true).IsRemoteServer(),
              server.remote);
    EXPECT_FALSE(TravokWebServiceClient(Connection(server.address, "t"), false, false).IsRemoteServer());
}

// Loopback forms in any letter case, with a port, a path or a final dot, any 127.x address and
// [::1] count as local. Private addresses, other IPv6 addresses and names that only start with
// "localhost" count as remote.
INSTANTIATE_TEST_SUITE_P(
    Addresses, WebServiceClientHost,
    ::testing::Values(ServerAddress{"Localhost", "localhost", false},
                      ServerAddress{"LocalhostCapitalsWithPort", "LOCALHOST:8443", false},
                      ServerAddress{"LocalhostWithPath", "localhost/tws", false},
                      ServerAddress{"LocalDomain", "localhost.localdomain.", false},
                      ServerAddress{"IPv4Loopback", "127.0.0.1", false},
                      ServerAddress{"IPv4LoopbackWithPort", "127.0.0.1:443", false},
                      ServerAddress{"OtherIPv4Loopback", "127.8.0.1:443", false},
                      ServerAddress{"IPv6Loopback", "[::1]:8443", false},
                      ServerAddress{"OtherMachine", "tws.example.com:443/path", true},
                      ServerAddress{"PrivateAddress", "192.168.1.10", true},
                      ServerAddress{"IPv6Address", "[2001:db8::1]:443", true},
                      ServerAddress{"NameStartingWithLocalhost", "localhost.example.com", true}),
    [](const ::testing::TestParamInfo<ServerAddress>& inInfo) { return inInfo.param.name; });

// This machine's own name counts as remote even if it resolves to loopback. The test is skipped
// when the name is empty or just "localhost".
TEST_F(WebServiceClientHost, ThisMachinesOwnNameIsCheckedLikeAnyOther)
{
    const std::string name = QHostInfo::localHostName().toStdString();
    if (name.empty() || name == "localhost")
        GTEST_SKIP() << "this machine has no name of its own";
    EXPECT_TRUE(TravokWebServiceClient(Connection(name, "t"), false, true).IsRemoteServer());
}

struct HostText {
    const char* name;
    const char* host;
    bool remote;
};

class RemoteHost : public ::testing::TestWithParam<HostText> {};

TEST_P(RemoteHost, IsAnyTextButEmptyAndTheTwoLoopbackNamesAsWritten)
{
    EXPECT_EQ(IsRemoteHost(QString::fromUtf8(GetParam().host)), GetParam().remote);
}

INSTANTIATE_TEST_SUITE_P(Hosts, RemoteHost,
                         ::testing::Values(HostText{"Empty", "", false},
                                           HostText{"IPv4Loopback", "127.0.0.1", false},
                                           HostText{"Localhost", "localhost", false},
                                           HostText{"LocalhostInCapitals", "LOCALHOST", true},
                                           HostText{"LocalhostWithFinalDot", "localhost.", true},
                                           HostText{"LocalhostWithPort", "localhost:8443", true},
                                           HostText{"LocalhostWithBlank", " localhost", true},
                                           HostText{"OtherIPv4Loopback", "127.0.0.2", true},
                                           HostText{"IPv6Loopback", "::1", true},
                                           HostText{"OtherMachine", "tws.example.com", true}),
                         [](const ::testing::TestParamInfo<HostText>& inInfo) { return inInfo.param.name; });

class WebServiceClientTLS : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GNInitialize());
        certificate = WebServiceStandIn::MakeCertificate(folder.Path(), {"127.0.0.1", "localhost"});
        WebServiceStandInOptions options;
        options.certificateFile = certificate.certificateFile;
        options.keyFile = certificate.keyFile;
        service = std::make_unique<WebServiceStandIn>(options);
        service->AddJobWithContent("4711", "content");
    }
    void TearDown() override
    {
        service.reset();
        GNTerminate();
    }

    TemporaryFolder folder;
    WebServiceStandIn::Certificate certificate;
    std::unique_ptr<WebServiceStandIn> service;
};

// Over https to a loopback address, the call succeeds with the test's own certificate.
TEST_F(WebServiceClientTLS, LoopbackServerIsReachedWithAnyCertificate)
{
    TravokWebServiceClient client(Connection(service->Address(), "t", "https"), false, true);
    EXPECT_TRUE(client.CallAPI("job/4711", {}, {}, -1).value("status").toBool());
}

// A host name that resolves only to loopback is treated as remote while reaching the local
// service. Both the login and a call fail with the certificate text, but the same call with the
// third argument false succeeds.
TEST_F(WebServiceClientTLS, UntrustedCertificateOfAnotherHostIsRefused)
{
    const std::string name = LoopbackOnlyHostName();
    if (name.empty())
        GTEST_SKIP() << "this machine's name does not lead to a loopback address only";
    const std::string address = name + ":" + std::to_string(service->Port());
    ConnectionInfo info = Connection(address, "", "https");
    info.mUserName = "u";
    // The certificate text says what OpenSSL found.
    const std::string refused =
        std::string(TravokWebServiceClient::kCertificateError) + " Reason: self-signed certificate.";
    EXPECT_EQ(ErrorOf([&] { TravokWebServiceClient login(info, true, true); }), refused);
    TravokWebServiceClient remote(Connection(address, "t", "https"), false, true);
    EXPECT_EQ(ErrorOf([&] { remote.CallAPI("job/4711", {}, {}, -1); }), refused);

    TravokWebServiceClient unchecked(Connection(address, "t", "https"), false, false);
    EXPECT_TRUE(unchecked.CallAPI("job/4711", {}, {}, -1).value("status").toBool());
}

// A certificate that the system trusts, for the host, whose time has ended: adding it to the trusted
// store cannot help, and the text says why it was refused.
TEST(WebServiceClientCertificates, AnExpiredCertificateIsRefusedNamingWhy)
{
    const std::string name = LoopbackOnlyHostName();
    if (name.empty())
        GTEST_SKIP() << "this machine's name does not lead to a loopback address only";
    TemporaryFolder folder;
    const auto certificate = WebServiceStandIn::MakeCertificate(folder.Path(), {name, "127.0.0.1"},
                                                                WebServiceStandIn::CertificateTime::kExpired);
    WebServiceStandInOptions options;
    options.certificateFile = certificate.certificateFile;
    options.keyFile = certificate.keyFile;
    WebServiceStandIn service(options);
    ASSERT_TRUE(GNInitialize());
    std::string error;
    {
        const travok::testing::ScopedVariable trusted("SSL_CERT_FILE", certificate.certificateFile);
        TravokWebServiceClient client(Connection(name + ":" + std::to_string(service.Port()), "t", "https"),
                                      false, true);
        error = ErrorOf([&] { client.CallAPI("job/4711", {}, {}, -1); });
    }
    GNTerminate();
    EXPECT_EQ(error,
              std::string(TravokWebServiceClient::kCertificateError) + " Reason: certificate has expired.");
    EXPECT_TRUE(service.Received().empty());
}

}  // namespace
