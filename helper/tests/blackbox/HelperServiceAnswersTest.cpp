// Black-box tests of the real Travok_Helper against a web-service stand-in that answers as real
// services do: any success with a JSON object is the service's answer, "status" says yes in more
// than one way, and a download's Content-Encoding may hold labels that name no coding.

#include "helper/tests/blackbox/HelperPickTest.h"
#include "testing/GatewayPeer.h"
#include "testing/SendBuffers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using helpertest::HasText;
using helpertest::HelperPickTest;
using helpertest::WritePickedFile;
using httptest::Reply;
using travok::testing::StandInFailure;

const std::string kError500 = "HTTP/1.1 500 Internal Server Error";

std::string ContentOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

class HelperServiceAnswersTest : public HelperPickTest {
protected:
    std::string JobBody(const std::string& jobId, const std::string& extra = "")
    {
        return "{\"jobId\":\"" + jobId + "\",\"token\":\"secret\",\"twsUrl\":\"" + service->Url() + "\""
               + extra + "}";
    }
    Reply Edit(const std::string& jobId)
    {
        return Send("POST", "/api/v1/editJob", JobBody(jobId, ",\"jobName\":\"a.pdf\""));
    }
    Reply Replace(const std::string& jobId) { return Send("POST", "/api/v1/replaceJob", JobBody(jobId)); }
    void Answer(const std::string& method, const std::string& path, int status, const std::string& body)
    {
        StandInFailure answer;
        answer.method = method;
        answer.path = path;
        answer.status = status;
        answer.body = body;
        service->SetFailure(answer);
    }
    std::string Downloads() const { return helper.DocumentsFolder() + "/VelmoraTravokDocuments"; }
};

// One way a service answers: its HTTP status and the value of its "status".
struct ServiceAnswer {
    const char* name;
    int httpStatus;
    const char* status;  // the JSON value of "status"
    const char* error;   // empty: accepted; else a piece of every refusal's text
};

void PrintTo(const ServiceAnswer& answer, std::ostream* out)
{
    *out << answer.httpStatus << " " << answer.status;
}

class HelperServiceAnswer : public HelperServiceAnswersTest,
                            public ::testing::WithParamInterface<ServiceAnswer> {};

// The service's answer to the link request of editJob, to replaceJob's upload and to submitJob's.
TEST_P(HelperServiceAnswer, DecidesEditReplaceAndSubmit)
{
    const ServiceAnswer& answer = GetParam();
    const bool accepted = std::string(answer.error).empty();
    const std::string picked = files.File("picked.pdf");
    WritePickedFile(picked, "picked");
    service->AddJobWithContent("4711", "to replace", "a.pdf");
    service->AddJobWithContent("4712", "to edit", "a.pdf");
    Pick({{picked}});
    ASSERT_EQ(Edit("4711").body, "{\"status\":true}");

    const std::string status = std::string(",\"status\":") + answer.status;
    Answer("GET", "/api/v1/job/4712", answer.httpStatus,
           "{\"data\":\"" + service->DownloadLink("4712") + "\"" + status + "}");
    Answer("POST", "/api/v1/job/4711", answer.httpStatus, "{\"updated\":\"now\"" + status + "}");
    Answer("POST", "/api/v1/job", answer.httpStatus, "{\"jobId\":\"1000\"" + status + "}");
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    const Reply edit = Edit("4712");
    const Reply replace = Replace("4711");
    const Reply submit = Submit(1);

    if (accepted) {
        EXPECT_EQ(edit.body, "{\"status\":true}");
        EXPECT_EQ(ContentOf(Downloads() + "/4712/a.pdf"), "to edit");
        EXPECT_EQ(replace.body,
                  "{\"status\":true,\"warnings\":[\"a.pdf is unchanged since it was downloaded\"]}");
        EXPECT_EQ(submit.body, "{\"jobId\":\"1000\",\"status\":true}");
    } else {
        for (const Reply& reply : {edit, replace, submit}) {
            EXPECT_EQ(reply.statusLine, kError500);
            EXPECT_NE(reply.body.find(answer.error), std::string::npos) << reply.body;
        }
    }
    // A refused replace leaves the job in edit; a refused submit stays to be submitted again.
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?4712").body,
              accepted ? "{\"status\":true}" : "{\"status\":false}");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?4711").body,
              accepted ? "{\"status\":false}" : "{\"status\":true}");
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body,
              accepted ? "{\"value\":100}" : "{\"value\":0}");
}

const ServiceAnswer kServiceAnswers[] = {
    {"Created", 201, "true", ""},
    {"Accepted", 202, "true", ""},
    {"TrueAsText", 200, "\"true\"", ""},
    {"TrueInCapitals", 200, "\"TRUE\"", ""},
    {"One", 200, "1", ""},
    {"CreatedSayingOne", 201, "1", ""},
    // Services that copy a database value, and those that follow JSend.
    {"OneAsText", 200, "\"1\"", ""},
    {"Yes", 200, "\"yes\"", ""},
    {"OkInCapitals", 200, "\"OK\"", ""},
    {"Success", 200, "\"success\"", ""},
    {"Zero", 200, "0", "The web service refused the request without an error text"},
    // Letter case counts in ASCII only: the Kelvin sign and the long s are no "k" and no "s".
    {"OkWithTheKelvinSign", 200, "\"o\\u212a\"", "The web service refused the request without an error text"},
    {"SuccessWithALongS", 200, "\"\xC5\xBFuccess\"",
     "The web service refused the request without an error text"},
    {"No", 200, "\"no\"", "The web service refused the request without an error text"},
    // An error beside the status is never a yes.
    {"MinusOneWithAnError", 200, "-1,\"error\":\"Flow 7 is closed\"", "Flow 7 is closed"},
    {"TrueWithAnError", 200, "true,\"error\":\"Flow 7 is closed\"", "Flow 7 is closed"},
    {"MultipleChoices", 300, "true", "300 Multiple Choices"},
    {"Redirect", 302, "true", "302 Found"},
    {"NotFound", 404, "true", "404 Not Found"},
    {"ServerError", 500, "true", "500 Internal Server Error"},
};

INSTANTIATE_TEST_SUITE_P(Answers, HelperServiceAnswer, ::testing::ValuesIn(kServiceAnswers),
                         [](const ::testing::TestParamInfo<ServiceAnswer>& info) { return info.param.name; });

// The service's yes to a submission and the job id in it.
struct AnsweredJob {
    const char* name;
    int httpStatus;
    const char* answer;
    const char* jobId;  // empty: no usable id
};

void PrintTo(const AnsweredJob& answered, std::ostream* out)
{
    *out << answered.answer;
}

class HelperAnsweredJob : public HelperServiceAnswersTest,
                          public ::testing::WithParamInterface<AnsweredJob> {};

// A job id the service gives as a number is the page's text. A yes without a usable id made a job all
// the same: true with an empty id and a warning, and the submit is done, so that a second submission
// makes no second job.
TEST_P(HelperAnsweredJob, GivesThePageTheJobIdOrSaysThatNoneCame)
{
    const std::string picked = files.File("picked.pdf");
    WritePickedFile(picked, "picked");
    Pick({{picked}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    Answer("POST", "/api/v1/job", GetParam().httpStatus, GetParam().answer);

    const Reply submit = Submit(1);
    EXPECT_EQ(submit.statusLine, "HTTP/1.1 200 OK");
    const std::string jobId = GetParam().jobId;
    if (!jobId.empty()) {
        EXPECT_EQ(submit.body, "{\"jobId\":\"" + jobId + "\",\"status\":true}");
    } else {
        // The answer as it came, its members in its order and its numbers as written.
        std::string quoted;
        for (const char c : std::string(GetParam().answer))
            quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        EXPECT_EQ(submit.body,
                  "{\"jobId\":\"\",\"status\":true,\"warnings\":[\"The web service made the job but named no "
                  "job id: "
                      + quoted + ". Look for the job in its flow.\"]}");
    }
    EXPECT_EQ(Submit(1).body,
              "{\"error\":\"Failed to submit job: no job selected for this submit id\",\"status\":false}");
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body, "{\"value\":100}");
    int uploads = 0;
    for (const auto& request : service->Received())
        uploads += request.path == "/api/v1/job" ? 1 : 0;
    EXPECT_EQ(uploads, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HelperAnsweredJob,
    ::testing::Values(
        AnsweredJob{"TextId", 200, R"({"jobId":"1000","status":true})", "1000"},
        AnsweredJob{"NumberId", 200, R"({"jobId":1000,"status":true})", "1000"},
        // Names repeated inside what the helper does not read: the last one counts.
        AnsweredJob{"ANameTwiceInANestedObject", 201,
                    R"({"jobId":"1000","meta":{"a":1,"a":2},"status":true})", "1000"},
        AnsweredJob{"ANameTwiceThatIsNotRead", 200,
                    R"({"jobId":"1000","meta":[1],"status":true,"meta":{"b":[2]}})", "1000"},
        AnsweredJob{"AcceptedWithoutId", 202, R"({"status":true})", ""},
        AnsweredJob{"NoId", 200, R"({"status":1})", ""},
        AnsweredJob{"NullId", 200, R"({"status":true, "jobId":null})", ""},
        AnsweredJob{"ObjectId", 200, R"({"jobId":{"a":1},"status":true})", ""},
        AnsweredJob{"EmptyId", 200, R"({"jobId":"","status":true})", ""},
        // It would read as 9007199254740992, another job's id.
        AnsweredJob{"IdThatRoundsToTwoToThe53", 200, R"({"status":true,"jobId":9007199254740993})", ""},
        // A double holds it as 4711.
        AnsweredJob{"FractionADoubleCannotHold", 200, R"({"jobId":4711.00000000000001,"status":true})", ""},
        // Numbers beyond what a double holds: a job id is judged as written, and elsewhere such a number
        // leaves the answer readable (a status of 1e-400 is a number other than 0).
        AnsweredJob{"IdBeyondADouble", 200, R"({"status":true,"jobId":1e400})", ""},
        AnsweredJob{"IdBeyondADoubleBelowZero", 200, R"({"status":true,"jobId":-1e400})", ""},
        AnsweredJob{"IdNearerToZeroThanADoubleHolds", 200, R"({"status":true,"jobId":1e-400})", ""},
        AnsweredJob{"IdFractionNearerToZeroThanADoubleHolds", 200, R"({"status":true,"jobId":0.1e-400})", ""},
        AnsweredJob{"NumberBeyondADoubleInAMemberNotRead", 200,
                    R"({"status":true,"jobId":"500","meta":{"size":1e400}})", "500"},
        AnsweredJob{"StatusNearerToZeroThanADoubleHolds", 200, R"({"status":1e-400,"jobId":"509"})", "509"}),
    [](const ::testing::TestParamInfo<AnsweredJob>& info) { return info.param.name; });

// An answer that names twice a member that the helper reads says nothing for sure: the service may
// have made the job, and the page looks for it before it submits again.
TEST_F(HelperServiceAnswersTest, AnAnswerNamingAReadMemberTwiceMayHaveMadeTheJob)
{
    const std::string picked = files.File("picked.pdf");
    WritePickedFile(picked, "picked");
    Pick({{picked}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    Answer("POST", "/api/v1/job", 200, R"({"jobId":"1000","status":true,"jobId":"1001"})");

    const Reply submit = Submit(1);
    EXPECT_EQ(submit.statusLine, kError500);
    EXPECT_EQ(submit.body,
              "{\"error\":\"The web service may have made the job all the same (Failed to process data "
              "received from the Web Service: it names \\\"jobId\\\" twice in one object): look for it "
              "in its flow before you submit it again.\",\"status\":false}");
    // The submit stays, for the page that found no job.
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body, "{\"value\":0}");
    service->ClearFailures();
    EXPECT_EQ(Submit(1).body, "{\"jobId\":\"1000\",\"status\":true}");
}

// A gateway in front of the service with a read time-out, the service making the job after it: the
// page hears that the service may have made the job, never "retry".
struct GatewayFailure {
    const char* name;
    const char* onTimeout;
    const char* failure;
};

void PrintTo(const GatewayFailure& failure, std::ostream* out)
{
    *out << failure.onTimeout;
}

class HelperBehindAGateway : public HelperServiceAnswersTest,
                             public ::testing::WithParamInterface<GatewayFailure> {};

TEST_P(HelperBehindAGateway, SaysThatTheServiceMayHaveMadeTheJob)
{
    travok::testing::GatewayPeer::Options options;
    options.upstreamPort = service->Port();
    options.readTimeoutSeconds = 0.3;
    options.onTimeout = GetParam().onTimeout;
    travok::testing::GatewayPeer gateway(options);
    const std::string picked = files.File("picked.pdf");
    WritePickedFile(picked, "picked");
    Pick({{picked}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    StandInFailure slow;
    slow.method = "POST";
    slow.path = "/api/v1/job";
    slow.status = 200;
    slow.body = R"({"jobId":"1000","status":true})";
    slow.hold = true;
    service->SetFailure(slow);

    const Reply submit = Submit(1, gateway.Url());
    EXPECT_EQ(submit.statusLine, kError500);
    EXPECT_EQ(submit.body,
              "{\"error\":\"The web service may have made the job all the same ("
                  + std::string(GetParam().failure)
                  + "): look for it in its flow before you submit it again.\",\"status\":false}");
    // The service had the whole upload, and makes the job.
    service->ReleaseHeldAnswers();
    const auto received = service->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].complete);
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body, "{\"value\":0}");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, HelperBehindAGateway,
    ::testing::Values(GatewayFailure{"BadGateway", "502", "502 Bad Gateway"},
                      GatewayFailure{"ServiceUnavailable", "503", "503 Service Unavailable"},
                      GatewayFailure{"GatewayTimeout", "504", "504 Gateway Timeout"},
                      GatewayFailure{"Reset", "reset", "Recv failure: Connection reset by peer"},
                      GatewayFailure{"CutAnswer", "cut", "transfer closed with 90 bytes remaining to read"},
                      GatewayFailure{"CutHead", "cut-head",
                                     "The answer ended inside its head, after \\\"HTTP/1.1 200 OK\\\" and 1 "
                                     "header field"}),
    [](const ::testing::TestParamInfo<GatewayFailure>& info) { return info.param.name; });

// A redirect after the whole upload went out says nothing of the job: "303 See Other" is how a service
// answers a POST that made something. The page hears where it points and that the service may have
// made the job, never "retry"; the submit stays for the page that finds no job.
struct RedirectAfterTheUpload {
    const char* name;
    int status;
    const char* statusText;
};

void PrintTo(const RedirectAfterTheUpload& redirect, std::ostream* out)
{
    *out << redirect.statusText;
}

class HelperRedirectedAfterTheUpload : public HelperServiceAnswersTest,
                                       public ::testing::WithParamInterface<RedirectAfterTheUpload> {};

TEST_P(HelperRedirectedAfterTheUpload, SaysThatTheServiceMayHaveMadeTheJob)
{
    const std::string picked = files.File("picked.pdf");
    WritePickedFile(picked, "picked");
    Pick({{picked}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    StandInFailure redirect;
    redirect.method = "POST";
    redirect.path = "/api/v1/job";
    redirect.status = GetParam().status;
    redirect.body = "<html><a href=\"/flows/7/jobs/1000\">job 1000</a></html>";
    redirect.contentType = "text/html";
    redirect.headers = {{"Location", "/flows/7/jobs/1000"}};
    redirect.times = 1;
    service->SetFailure(redirect);

    const Reply submit = Submit(1);
    EXPECT_EQ(submit.statusLine, kError500);
    EXPECT_EQ(submit.body, "{\"error\":\"The web service may have made the job all the same ("
                               + std::string(GetParam().statusText) + ", pointing to " + service->Url()
                               + "/flows/.../jobs/... (not followed)): look for it in its flow before you "
                                 "submit it again.\",\"status\":false}");
    const auto received = service->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].complete);
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body, "{\"value\":0}");
    EXPECT_EQ(Submit(1).body, "{\"jobId\":\"1000\",\"status\":true}");
}

INSTANTIATE_TEST_SUITE_P(
    Redirects, HelperRedirectedAfterTheUpload,
    ::testing::Values(RedirectAfterTheUpload{"SeeOther", 303, "303 See Other"},
                      RedirectAfterTheUpload{"Found", 302, "302 Found"},
                      RedirectAfterTheUpload{"MovedPermanently", 301, "301 Moved Permanently"},
                      RedirectAfterTheUpload{"TemporaryRedirect", 307, "307 Temporary Redirect"},
                      RedirectAfterTheUpload{"PermanentRedirect", 308, "308 Permanent Redirect"},
                      RedirectAfterTheUpload{"MultipleChoices", 300, "300 Multiple Choices"}),
    [](const ::testing::TestParamInfo<RedirectAfterTheUpload>& info) { return info.param.name; });

// A redirect before the upload went out whole (an http address that a server sends on to https
// before it reads the body) is a refusal: the service never had the upload. The file is larger by
// more than what the service's end takes before it answers.
TEST_F(HelperServiceAnswersTest, ARedirectBeforeTheWholeUploadWentOutIsARefusal)
{
    const std::string picked = files.File("picked.pdf");
    WritePickedFile(picked, travok::testing::WebServiceStandIn::GeneratedContent(
                                0, travok::testing::LargestSendBuffer() + (4 << 20)));
    Pick({{picked}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    StandInFailure moved;
    moved.method = "POST";
    moved.path = "/api/v1/job";
    moved.status = 301;
    moved.headers = {{"Location", "https://tws.example.com/api/v1/job"}};
    moved.answerAfterBytes = 16 << 10;
    moved.times = 1;
    service->SetFailure(moved);

    EXPECT_EQ(Submit(1).body,
              "{\"error\":\"301 Moved Permanently, pointing to https://tws.example.com/api/v1/job "
              "(not followed)\",\"status\":false}");
    const auto received = service->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_FALSE(received[0].complete);
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body, "{\"value\":0}");
}

// An answer whose connection closed inside its head says nothing of the link: the edit names what came.
TEST_F(HelperServiceAnswersTest, AnEditWhoseAnswerEndedInsideItsHeadSaysWhatCame)
{
    travok::testing::GatewayPeer::Options options;
    options.upstreamPort = service->Port();
    options.readTimeoutSeconds = 0.3;
    options.onTimeout = "cut-head";
    travok::testing::GatewayPeer gateway(options);
    service->AddJobWithContent("4711", "to edit", "a.pdf");
    StandInFailure slow;
    slow.method = "GET";
    slow.path = "/api/v1/job/4711";
    slow.status = 200;
    slow.body = "{\"data\":\"" + service->DownloadLink("4711") + "\",\"status\":true}";
    slow.hold = true;
    service->SetFailure(slow);
    Pick({{}});

    const Reply edit = Send("POST", "/api/v1/editJob",
                            "{\"jobId\":\"4711\",\"jobName\":\"a.pdf\",\"token\":\"secret\",\"twsUrl\":\""
                                + gateway.Url() + "\"}");
    service->ReleaseHeldAnswers();
    EXPECT_EQ(edit.statusLine, kError500);
    EXPECT_EQ(edit.body,
              "{\"error\":\"The answer ended inside its head, after \\\"HTTP/1.1 200 OK\\\" and 1 header "
              "field\",\"status\":false}");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?4711").body, "{\"status\":false}");
}

// The service's texts reach the debug log with what a terminal or a log reader would act on escaped:
// C1 controls (U+0085 breaks a line, U+009B starts a control sequence) and the line and paragraph
// separators, in its error text and in its reason phrase. The page gets them as they came.
TEST_F(HelperServiceAnswersTest, TheServicesTextsReachTheDebugLogEscaped)
{
    helper.SetSetting("Travok_Helper", "DebugLogging", "1");
    service->AddJobWithContent("4711", "to edit", "a.pdf");
    Answer("GET", "/api/v1/job/4711", 200,
           "{\"status\":false,\"error\":\"Flow\\u2028closed\\u0085\\u009b2J\\u2029now\"}");
    StandInFailure reason;
    reason.method = "GET";
    reason.path = "/api/v1/job/4712";
    reason.status = 503;
    reason.reason =
        "Down\xC3\x82\xC2\x9B"
        "2J";  // sent as Latin-1: the bytes C2 9B
    reason.body = "";
    service->SetFailure(reason);
    Pick({{}});

    EXPECT_TRUE(HasText(Edit("4711").body,
                        "Flow\xE2\x80\xA8"
                        "closed\xC2\x85\xC2\x9B"
                        "2J\xE2\x80\xA9now"));
    EXPECT_TRUE(HasText(Edit("4712").body,
                        "503 Down\xC2\x9B"
                        "2J"));
    const std::string log = ContentOf(helper.LogPath());
    EXPECT_NE(log.find("[DEBUG] Request editJob response: {\"error\":\"Flow\\xE2\\x80\\xA8"
                       "closed\\xC2\\x85\\xC2\\x9B2J\\xE2\\x80\\xA9now\",\"status\":false}"),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find("[DEBUG] Request editJob response: {\"error\":\"503 Down\\xC2\\x9B2J\",\"status\":false}"),
        std::string::npos)
        << log;
    for (const char* raw : {"\xC2\x85", "\xC2\x9B", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        EXPECT_EQ(log.find(raw), std::string::npos) << log;
}

// A service that says yes after a part of the upload, or a proxy in front of it that says yes as
// soon as a request's head is in (nginx's "return 200"), never had the upload: no job was made, and
// the submit stays. Both read the rest after their answer, so an upload the helper's send buffer took
// whole may be read by the time its answer is looked at, when the helper runs late; one larger by
// more than their ends take before they answer is still going out then.
TEST_F(HelperServiceAnswersTest, AYesBeforeTheWholeUploadWentOutIsNone)
{
    travok::testing::GatewayPeer::Options options;
    options.answerAtOnce = true;
    travok::testing::GatewayPeer proxy(options);
    const std::string picked = files.File("picked.pdf");
    WritePickedFile(picked, travok::testing::WebServiceStandIn::GeneratedContent(
                                0, travok::testing::LargestSendBuffer() + (4 << 20)));
    Pick({{picked}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    StandInFailure early;
    early.method = "POST";
    early.path = "/api/v1/job";
    early.status = 200;
    early.body = R"({"jobId":"55","status":true})";
    early.answerAfterBytes = 16 << 10;
    early.times = 1;
    service->SetFailure(early);

    const std::string failure =
        "{\"error\":\"The server answered before it got the whole request body\",\"status\":false}";
    EXPECT_EQ(Submit(1).body, failure);
    EXPECT_EQ(Submit(1, proxy.Url()).body, failure);
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body, "{\"value\":0}");
    EXPECT_EQ(Submit(1).body, "{\"jobId\":\"1000\",\"status\":true}");
}

// In time, the gateway's answer is the service's.
TEST_F(HelperServiceAnswersTest, AGatewayPassesTheServicesAnswerOn)
{
    travok::testing::GatewayPeer::Options options;
    options.upstreamPort = service->Port();
    travok::testing::GatewayPeer gateway(options);
    const std::string picked = files.File("picked.pdf");
    WritePickedFile(picked, "picked");
    Pick({{picked}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    EXPECT_EQ(Submit(1, gateway.Url()).body, "{\"jobId\":\"1000\",\"status\":true}");
}

// A download's Content-Encoding and what becomes of its body.
struct DownloadLabel {
    const char* name;
    const char* label;
    bool saved;  // as it came; else editJob fails
};

void PrintTo(const DownloadLabel& label, std::ostream* out)
{
    *out << label.label;
}

class HelperDownloadLabel : public HelperServiceAnswersTest,
                            public ::testing::WithParamInterface<DownloadLabel> {};

TEST_P(HelperDownloadLabel, SavesTheBodyAsItCameOnlyUnderLabelsThatNameNoCoding)
{
    service->AddJobWithContent("4711", "unused", "a.pdf");
    StandInFailure download;
    download.method = "GET";
    download.path = "/download/4711";
    download.status = 200;
    download.body = "plain bytes, as sent";
    download.contentType = "application/pdf";
    download.headers = {{"Content-Encoding", GetParam().label}};
    service->SetFailure(download);
    Pick({{}});

    const Reply edit = Edit("4711");
    const std::string logLine = std::string("The download of job 4711 is labelled with the content coding \"")
                                + GetParam().label + "\", which names no coding: it is saved as it came.";
    const std::string log = ContentOf(helper.LogPath());
    if (GetParam().saved) {
        EXPECT_EQ(edit.body, "{\"status\":true}");
        EXPECT_EQ(ContentOf(Downloads() + "/4711/a.pdf"), "plain bytes, as sent");
        EXPECT_NE(log.find(logLine), std::string::npos) << log;
    } else {
        EXPECT_EQ(edit.statusLine, kError500);
        EXPECT_NE(
            edit.body.find("Failed to download job. The answer's content cannot be decoded: its content "
                           "coding \\\"gzip\\\" is broken"),
            std::string::npos)
            << edit.body;
        EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?4711").body, "{\"status\":false}");
        EXPECT_EQ(log.find("which names no coding"), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Labels, HelperDownloadLabel,
                         ::testing::Values(DownloadLabel{"Charset", "utf-8", true},
                                           DownloadLabel{"Binary", "binary", true},
                                           DownloadLabel{"None", "none", true},
                                           DownloadLabel{"GzipOverPlainText", "gzip", false}),
                         [](const ::testing::TestParamInfo<DownloadLabel>& info) { return info.param.name; });

// A "submitId" in a query that is no whole number is refused and changes nothing; read as submit 1
// it would pick for, remove from or report on a submit the page never named.
TEST_F(HelperServiceAnswersTest, QuerySubmitIdsThatAreNoWholeNumbersAreRefused)
{
    const std::string first = files.File("a.pdf");
    const std::string second = files.File("b.pdf");
    WritePickedFile(first, "a");
    WritePickedFile(second, "b");
    Pick({{first}, {second}});
    ASSERT_NE(Select().body.find("\"submitId\":1"), std::string::npos);

    const std::string invalid = "{\"error\":\"Invalid parameters\",\"status\":false}";
    for (const std::string value : {"1.9", "1xyz", "%201", "1%20", "1e0", "4294967297"}) {
        SCOPED_TRACE(value);
        const Reply select = Send("GET", "/api/v1/selectJob?submitId=" + value);
        EXPECT_EQ(select.statusLine, "HTTP/1.1 200 OK");
        EXPECT_EQ(select.body, invalid);
        const Reply remove = Send("DELETE", "/api/v1/selectJob?path=" + first + "&submitId=" + value);
        EXPECT_EQ(remove.statusLine, kError500);
        EXPECT_EQ(remove.body, invalid);
        const Reply progress = Send("GET", "/api/v1/progress?submitId=" + value);
        EXPECT_EQ(progress.statusLine, kError500);
        EXPECT_EQ(progress.body, invalid);
    }
    // Nothing was picked for submit 1 meanwhile, nor removed from it.
    const Reply select = Send("GET", "/api/v1/selectJob?submitId=1");
    EXPECT_NE(select.body.find("\"count\":2,\"defaultName\":\"b.pdf\""), std::string::npos) << select.body;
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=%2B1").body, "{\"value\":0}");
}

}  // namespace
