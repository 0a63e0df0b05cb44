// Black-box tests of the real Travok_Helper against a web-service stand-in that answers as real
// services do: any success with a JSON object is the service's answer, "status" says yes in more
// than one way, and a download's Content-Encoding may hold labels that name no coding.

#include "helper/tests/blackbox/HelperPickTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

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
    {"Yes", 200, "\"yes\"", "The web service refused the request without an error text"},
    {"Zero", 200, "0", "The web service refused the request without an error text"},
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
    const char* answer;
    const char* jobId;  // empty: no usable id
};

void PrintTo(const AnsweredJob& answered, std::ostream* out)
{
    *out << answered.answer;
}

class HelperAnsweredJob : public HelperServiceAnswersTest,
                          public ::testing::WithParamInterface<AnsweredJob> {};

// A job id the service gives as a number is the page's text; a yes without a usable id made a job the
// page cannot name: no success, and the submit is done, so that a second submission makes no second job.
TEST_P(HelperAnsweredJob, GivesThePageTheJobIdOrSaysThatNoneCame)
{
    const std::string picked = files.File("picked.pdf");
    WritePickedFile(picked, "picked");
    Pick({{picked}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    Answer("POST", "/api/v1/job", 200, GetParam().answer);

    const Reply submit = Submit(1);
    const std::string jobId = GetParam().jobId;
    if (!jobId.empty()) {
        EXPECT_EQ(submit.body, "{\"jobId\":\"" + jobId + "\",\"status\":true}");
    } else {
        EXPECT_EQ(submit.statusLine, kError500);
        EXPECT_NE(submit.body.find("\"error\":\"The web service made the job but answered no job id: "),
                  std::string::npos)
            << submit.body;
        EXPECT_NE(
            submit.body.find(". Submit 1 is done and is not sent again: look for the job in its flow.\""),
            std::string::npos)
            << submit.body;
        EXPECT_EQ(
            Submit(1).body,
            "{\"error\":\"Failed to submit job: no job selected for this submit id\",\"status\":false}");
    }
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body, "{\"value\":100}");
    int uploads = 0;
    for (const auto& request : service->Received())
        uploads += request.path == "/api/v1/job" ? 1 : 0;
    EXPECT_EQ(uploads, 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, HelperAnsweredJob,
                         ::testing::Values(AnsweredJob{"TextId", R"({"jobId":"1000","status":true})", "1000"},
                                           AnsweredJob{"NumberId", R"({"jobId":1000,"status":true})", "1000"},
                                           AnsweredJob{"NoId", R"({"status":1})", ""},
                                           AnsweredJob{"NullId", R"({"jobId":null,"status":true})", ""},
                                           AnsweredJob{"ObjectId", R"({"jobId":{"a":1},"status":true})", ""},
                                           AnsweredJob{"EmptyId", R"({"jobId":"","status":true})", ""}),
                         [](const ::testing::TestParamInfo<AnsweredJob>& info) { return info.param.name; });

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
