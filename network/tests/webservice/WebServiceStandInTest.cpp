// The web-service stand-in that the client, job manager and helper tests talk to, driven over
// real HTTP with libcurl.
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

using travok::testing::ReceivedPart;
using travok::testing::ReceivedRequest;
using travok::testing::StandInFailure;
using travok::testing::TemporaryFolder;
using travok::testing::TextPairs;
using travok::testing::WebServiceStandIn;
using travok::testing::WebServiceStandInOptions;

namespace {

// Outcome of one Transfer::Run: libcurl's result code, the HTTP status (0 when no answer arrived),
// the reason phrase of the status line, the body, and the wall-clock time of the transfer in
// seconds.
struct Reply {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string reason;
    std::string body;
    double seconds = 0;
};

// One libcurl request, built up step by step.
class Transfer {
public:
    // Each Transfer owns a fresh easy handle; NOSIGNAL keeps libcurl from using signals, since
    // some tests run transfers on a second thread, and the 60-second timeout keeps a silent server
    // from hanging a test.
    explicit Transfer(const std::string& url) : mHandle(curl_easy_init())
    {
        curl_easy_setopt(mHandle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(mHandle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(mHandle, CURLOPT_TIMEOUT, 60L);
    }
    // Frees the header list, the multipart form and the handle; copying is deleted because two
    // copies would free them twice.
    ~Transfer()
    {
        curl_slist_free_all(mHeaders);
        curl_mime_free(mMime);
        curl_easy_cleanup(mHandle);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Headers are gathered here and handed to the handle only in Run, so every builder call must
    // come before Run.
    Transfer& Header(const std::string& line)
    {
        mHeaders = curl_slist_append(mHeaders, line.c_str());
        return *this;
    }
    Transfer& Bearer(const std::string& token) { return Header("Authorization: Bearer " + token); }
    // Sends a POST with a zero-length body, used for the login route and for routes that must see
    // a POST without any form.
    Transfer& EmptyPost()
    {
        curl_easy_setopt(mHandle, CURLOPT_POST, 1L);
        curl_easy_setopt(mHandle, CURLOPT_POSTFIELDSIZE, 0L);
        return *this;
    }
    // Field and File add parts to one multipart form, created on first use; parts go out in the
    // order they were added, which the multipart test relies on when it expects the file at index
    // 3.
    Transfer& Field(const std::string& name, const std::string& value)
    {
        curl_mimepart* part = curl_mime_addpart(Mime());
        curl_mime_name(part, name.c_str());
        curl_mime_data(part, value.data(), value.size());
        return *this;
    }
    // curl reads the file from path while sending, and fileName is the name the server sees, which
    // may differ from the file on disk.
    Transfer& File(const std::string& name, const std::string& path, const std::string& fileName)
    {
        curl_mimepart* part = curl_mime_addpart(Mime());
        curl_mime_name(part, name.c_str());
        curl_mime_filedata(part, path.c_str());
        curl_mime_filename(part, fileName.c_str());
        return *this;
    }
    CURL* Handle() { return mHandle; }

    // The write and header callbacks point into the local reply, so they are set anew on each Run.
    // The timer covers only curl_easy_perform, which the pacing and delay tests compare against
    // their lower bounds.
    Reply Run()
    {
        Reply reply;
        if (mHeaders)
            curl_easy_setopt(mHandle, CURLOPT_HTTPHEADER, mHeaders);
        if (mMime)
            curl_easy_setopt(mHandle, CURLOPT_MIMEPOST, mMime);
        curl_easy_setopt(mHandle, CURLOPT_WRITEFUNCTION, &Transfer::Collect);
        curl_easy_setopt(mHandle, CURLOPT_WRITEDATA, &reply.body);
        curl_easy_setopt(mHandle, CURLOPT_HEADERFUNCTION, &Transfer::StatusLine);
        curl_easy_setopt(mHandle, CURLOPT_HEADERDATA, &reply.reason);
        const auto start = std::chrono::steady_clock::now();
        reply.code = curl_easy_perform(mHandle);
        reply.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Stays 0 when the server closed the connection without answering.
        curl_easy_getinfo(mHandle, CURLINFO_RESPONSE_CODE, &reply.status);
        return reply;
    }

private:
    // The form is bound to this handle and freed in the destructor.
    curl_mime* Mime()
    {
        if (!mMime)
            mMime = curl_mime_init(mHandle);
        return mMime;
    }
    // Returning any count other than size * count would make libcurl stop the transfer with a
    // write error.
    static size_t Collect(char* data, size_t size, size_t count, void* target)
    {
        static_cast<std::string*>(target)->append(data, size * count);
        return size * count;
    }
    // Keeps the reason phrase of the status line.
    static size_t StatusLine(char* data, size_t size, size_t count, void* target)
    {
        const std::string line(data, size * count);
        // For "HTTP/1.1 302 Moved Temporarily\r\n" the spaces sit at 8 and 12 and the last
        // character before the line end at 29, so 17 characters from 13 give "Moved Temporarily".
        // A status line without a second space gives an empty reason, and a later status line
        // replaces an earlier one.
        if (line.rfind("HTTP/", 0) == 0) {
            const std::size_t first = line.find(' '), second = line.find(' ', first + 1);
            *static_cast<std::string*>(target) =
                second == std::string::npos ? ""
                                            : line.substr(second + 1, line.find_last_not_of("\r\n") - second);
        }
        return size * count;
    }

    CURL* mHandle;
    curl_slist* mHeaders = nullptr;
    curl_mime* mMime = nullptr;
};

// The temporary stream is closed at the end of its statement, so the file is complete before its
// path is returned and handed to curl.
std::string WriteFile(const TemporaryFolder& folder, const std::string& name, const std::string& content)
{
    const std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Throws nlohmann's parse error if the body is not JSON, which fails the calling test.
nlohmann::json Json(const Reply& reply)
{
    return nlohmann::json::parse(reply.body);
}

// Default options with only the expected bearer token set.
WebServiceStandInOptions WithToken(const std::string& token)
{
    WebServiceStandInOptions options;
    options.token = token;
    return options;
}

// Waits up to five seconds for the condition.
bool Eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The last check after the loop lets a condition that became true during the final sleep still
    // count.
    return condition();
}

TEST(WebServiceStandIn, JobLinkLeadsToTheJobsFile)
{
    WebServiceStandIn service(WithToken("secret"));
    service.AddGeneratedJob("4711", 300001, "report.pdf");

    // The job link is fetched with the bearer token; the download link it returns is then fetched
    // without any token.
    const Reply link = Transfer(service.Url("/api/v1/job/4711?lang=en")).Bearer("secret").Run();
    ASSERT_EQ(link.code, CURLE_OK);
    EXPECT_EQ(link.status, 200);
    EXPECT_EQ(Json(link), (nlohmann::json{{"status", true}, {"data", service.DownloadLink("4711")}}));

    const Reply file = Transfer(Json(link).at("data").get<std::string>()).Run();
    EXPECT_EQ(file.status, 200);
    // GeneratedContent(0, 300001) must reproduce the bytes the job was created with.
    EXPECT_TRUE(file.body == WebServiceStandIn::GeneratedContent(0, 300001));

    // Both requests are recorded in arrival order: path and query are kept apart, header names
    // match regardless of case, and the download's answer status and byte count are logged too.
    const std::vector<ReceivedRequest> received = service.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, "/api/v1/job/4711");
    EXPECT_EQ(received[0].query, "lang=en");
    EXPECT_EQ(received[0].Query("lang"), "en");
    EXPECT_EQ(received[0].Header("authorization"), "Bearer secret");
    EXPECT_EQ(received[1].path, "/download/4711");
    EXPECT_FALSE(received[1].HasHeader("Authorization"));
    EXPECT_EQ(received[1].answerStatus, 200);
    EXPECT_EQ(received[1].answerBytes, 300001u);

    // A link of the test's choice, empty included.
    service.SetJobLink("4711", "");
    EXPECT_EQ(Json(Transfer(service.Url("/api/v1/job/4711")).Bearer("secret").Run()),
              (nlohmann::json{{"status", true}, {"data", ""}}));
}

TEST(WebServiceStandIn, RefusesWrongTokensAndUnknownJobs)
{
    WebServiceStandIn service(WithToken("secret"));
    service.AddJobWithContent("1", "x");

    struct Case {
        std::string path, token;
        long status;
        std::string error;
    };
    // A wrong token on an existing job gives 401; with the right token an unknown job or an
    // unknown route gives 404, each with status false and its own error text.
    for (const Case& c : {Case{"/api/v1/job/1", "other", 401, "Invalid or missing token"},
                          Case{"/api/v1/job/2", "secret", 404, "Job 2 not found"},
                          Case{"/api/v1/other", "secret", 404, "Unknown route"}}) {
        const Reply reply = Transfer(service.Url(c.path)).Bearer(c.token).Run();
        EXPECT_EQ(reply.status, c.status) << c.path;
        EXPECT_EQ(Json(reply), (nlohmann::json{{"status", false}, {"error", c.error}})) << c.path;
    }
    // A request with no Authorization header at all is refused the same way.
    EXPECT_EQ(Transfer(service.Url("/api/v1/job/1")).Run().status, 401);
}

TEST(WebServiceStandIn, RecordsAMultipartSubmissionAndServesTheNewJob)
{
    TemporaryFolder folder;
    const std::string content = WebServiceStandIn::GeneratedContent(0, 200000);
    const std::string path = WriteFile(folder, "upload.bin", content);
    WebServiceStandIn service;

    // Four text fields and one file part go out as a multipart form, the file name containing a
    // space.
    const Reply reply = Transfer(service.Url("/api/v1/job?lang=de"))
                            .Field("flowId", "flow-1")
                            .Field("objectId", "object-2")
                            .Field("jobName", "Job")
                            .File("file[0][file]", path, "a b.pdf")
                            .Field("file[0][path]", "Job/a b.pdf")
                            .Run();
    ASSERT_EQ(reply.code, CURLE_OK);
    // 1000 is the id the service gives the first job created here.
    EXPECT_EQ(Json(reply), (nlohmann::json{{"status", true}, {"jobId", "1000"}}));

    const std::vector<ReceivedRequest> received = service.Received();
    ASSERT_EQ(received.size(), 1u);
    const ReceivedRequest& request = received[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/v1/job");
    EXPECT_EQ(request.Query("lang"), "de");
    EXPECT_TRUE(request.complete);
    // Fields() lists only the text parts, in the order sent; the file part stays in parts, at
    // index 3.
    EXPECT_EQ(request.Fields(), (TextPairs{{"flowId", "flow-1"},
                                           {"objectId", "object-2"},
                                           {"jobName", "Job"},
                                           {"file[0][path]", "Job/a b.pdf"}}));
    ASSERT_EQ(request.parts.size(), 5u);
    EXPECT_EQ(request.parts[3].name, "file[0][file]");
    const ReceivedPart* file = request.Part("file[0][file]");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->isFile);
    EXPECT_EQ(file->fileName, "a b.pdf");
    EXPECT_EQ(file->size, content.size());
    // A SHA-256 digest in hex is 64 characters.
    EXPECT_EQ(file->sha256.size(), 64u);
    EXPECT_TRUE(WebServiceStandIn::FileHasGeneratedContent(file->savedPath, content.size()));

    // The new job serves what was uploaded.
    const Reply link = Transfer(service.Url("/api/v1/job/1000")).Run();
    EXPECT_TRUE(Transfer(Json(link).at("data").get<std::string>()).Run().body == content);
}

TEST(WebServiceStandIn, ReplacementBecomesTheJobsFile)
{
    TemporaryFolder folder;
    const std::string path = WriteFile(folder, "7.txt", "edited");
    WebServiceStandIn service;
    service.AddJobWithContent("7", "original");

    // A file sent to an existing job without action=replace is refused with 400.
    const Reply refused = Transfer(service.Url("/api/v1/job/7")).File("file[0][file]", path, "7.txt").Run();
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(Json(refused).at("error"), "Unsupported action");

    const Reply replaced = Transfer(service.Url("/api/v1/job/7?action=replace&lang=fr"))
                               .File("file[0][file]", path, "7.txt")
                               .Field("file[0][path]", "0f8fad5b-d9cb-469f-a165-70867728950e")
                               .Run();
    EXPECT_EQ(Json(replaced), (nlohmann::json{{"status", true}}));
    EXPECT_EQ(Transfer(service.DownloadLink("7")).Run().body, "edited");

    // Index 1 is the replacement, after the refused request at 0; the raw query keeps both
    // parameters in their order.
    const ReceivedRequest request = service.Received().at(1);
    EXPECT_EQ(request.query, "action=replace&lang=fr");
    EXPECT_EQ(request.Field("file[0][path]"), "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(request.FileParts().size(), 1u);
}

TEST(WebServiceStandIn, LoginAnswersATokenOrTheRedirect)
{
    WebServiceStandIn service(WithToken("issued"));
    service.SetLogin("bob smith", "p&q w");

    const Reply accepted =
        Transfer(service.Url("/login?username=bob%20smith&password=p%26q%20w")).EmptyPost().Run();
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(Json(accepted), (nlohmann::json{{"token", "issued"}}));

    // An unencoded "&" cuts the password short.
    const Reply refused =
        Transfer(service.Url("/login?username=bob%20smith&password=p&q%20w")).EmptyPost().Run();
    // A wrong login gets a 302 whose reason phrase, read by StatusLine, and whose body are both
    // checked.
    EXPECT_EQ(refused.status, 302);
    EXPECT_EQ(refused.reason, "Moved Temporarily");
    EXPECT_EQ(refused.body, "Moved Temporarily. Redirecting to /index.html");

    const std::vector<ReceivedRequest> received = service.Received();
    // The recorded query stays encoded as sent, while Query decodes a single value.
    EXPECT_EQ(received.at(0).query, "username=bob%20smith&password=p%26q%20w");
    EXPECT_EQ(received.at(0).Query("password"), "p&q w");
    EXPECT_EQ(received.at(1).Query("password"), "p");
}

// One row of the parameterised test: a failure to install, and the result code, status and body
// the client must then see.
struct FailureCase {
    std::string name;
    StandInFailure failure;
    CURLcode code;
    long status;
    std::string body;
};

class StandInFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StandInFailureTest, AnswersAsConfiguredAndRecordsTheRequest)
{
    WebServiceStandIn service;
    service.AddJobWithContent("9", "x");
    StandInFailure failure = GetParam().failure;
    // Each row's failure is narrowed to the job path before it is installed.
    failure.path = "/api/v1/job/9";
    service.SetFailure(failure);

    const Reply reply = Transfer(service.Url("/api/v1/job/9")).Run();
    EXPECT_EQ(reply.code, GetParam().code);
    EXPECT_EQ(reply.status, GetParam().status);
    EXPECT_EQ(reply.body, GetParam().body);

    const std::vector<ReceivedRequest> received = service.Received();
    ASSERT_EQ(received.size(), 1u);
    // Even when the connection is closed without an answer, the request is recorded as complete,
    // with answerStatus 0.
    EXPECT_TRUE(received[0].complete);
    EXPECT_EQ(received[0].answerStatus, GetParam().status);
}

// A failure that answers with the given status and body instead of the normal reply.
StandInFailure Answer(int status, const std::string& body)
{
    StandInFailure failure;
    failure.status = status;
    failure.body = body;
    return failure;
}

// A failure that closes the connection without writing an answer, which curl reports as
// CURLE_GOT_NOTHING.
StandInFailure Closing()
{
    StandInFailure failure;
    failure.closeConnection = true;
    return failure;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StandInFailureTest,
    ::testing::Values(FailureCase{"ErrorText", Answer(500, StandInFailure::ErrorBody("Boom \"1\"")), CURLE_OK,
                                  500, R"({"error":"Boom \"1\""})"},
                      FailureCase{"EmptyBody", Answer(200, ""), CURLE_OK, 200, ""},
                      FailureCase{"NonObjectJson", Answer(200, "[1,2]"), CURLE_OK, 200, "[1,2]"},
                      FailureCase{"EmptyObject", Answer(200, "{}"), CURLE_OK, 200, "{}"},
                      FailureCase{"StatusFalse", Answer(200, R"({"status":false,"error":"No such flow"})"),
                                  CURLE_OK, 200, R"({"status":false,"error":"No such flow"})"},
                      FailureCase{"ClosedConnection", Closing(), CURLE_GOT_NOTHING, 0, ""}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(WebServiceStandIn, FailureRulesMatchByMethodPatternAndCount)
{
    WebServiceStandIn service;
    service.AddJobWithContent("5", "x");
    // The first rule matches any numbered job by regex but only once; the second matches only
    // POSTs to job 5. So the first GET gets 503, the second falls through to the normal 200, and
    // the POST, which the used-up rule no longer catches, gets 500.
    StandInFailure once = Answer(503, StandInFailure::ErrorBody("Busy"));
    once.pathRegex = "/api/v1/job/[0-9]+";
    once.times = 1;
    service.SetFailure(once);
    StandInFailure postsOnly = Answer(500, "");
    postsOnly.method = "POST";
    postsOnly.path = "/api/v1/job/5";
    service.SetFailure(postsOnly);

    EXPECT_EQ(Transfer(service.Url("/api/v1/job/5")).Run().status, 503);
    EXPECT_EQ(Transfer(service.Url("/api/v1/job/5")).Run().status, 200);
    EXPECT_EQ(Transfer(service.Url("/api/v1/job/5")).EmptyPost().Run().status, 500);

    service.ClearFailures();
    // With no rules left, a bodiless replace POST gets the service's own 400.
    EXPECT_EQ(Transfer(service.Url("/api/v1/job/5?action=replace")).EmptyPost().Run().status, 400);

    StandInFailure late = Answer(200, "{}");
    late.path = "/api/v1/job/5";
    // A delayed rule still answers with its body, only after at least half a second.
    late.delaySeconds = 0.5;
    service.SetFailure(late);
    const Reply delayed = Transfer(service.Url("/api/v1/job/5")).Run();
    EXPECT_EQ(delayed.body, "{}");
    EXPECT_GE(delayed.seconds, 0.5);
}

TEST(WebServiceStandIn, SlowReadsPaceAnUploadThatShowsItsProgress)
{
    TemporaryFolder folder;
    // 262144 bytes read at 200000 bytes per second take about 1.3 seconds, so the 1.0-second lower
    // bound below leaves slack.
    const std::size_t size = 256 * 1024;
    const std::string path = WriteFile(folder, "big.bin", WebServiceStandIn::GeneratedContent(0, size));
    WebServiceStandIn service;
    service.SetRates(200000, 0);

    Reply reply;
    // The upload runs on its own thread so the main thread can poll Received() while the body is
    // still arriving.
    std::thread upload([&] {
        reply = Transfer(service.Url("/api/v1/job"))
                    .Field("flowId", "f")
                    .Field("objectId", "o")
                    .File("file[0][file]", path, "big.bin")
                    .Run();
    });
    // Progress counts only when the first request was seen part way: begun, not complete, with
    // some but not all bytes read.
    const bool sawProgress = Eventually([&] {
        const std::vector<ReceivedRequest> received = service.Received();
        return !received.empty() && !received[0].complete && received[0].bodySize > 0
               && received[0].bodySize < size;
    });
    upload.join();
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(Json(reply).at("status"), true);
    // At 200000 bytes per second the body cannot arrive much faster than this.
    EXPECT_GE(reply.seconds, 1.0);
}

TEST(WebServiceStandIn, SlowWritesPaceADownload)
{
    WebServiceStandInOptions options;
    options.writeBytesPerSecond = 200000;
    WebServiceStandIn service(options);
    // 250000 bytes at 200000 bytes per second take 1.25 seconds.
    service.AddGeneratedJob("3", 250000);

    const Reply reply = Transfer(service.DownloadLink("3")).Run();
    EXPECT_EQ(reply.body.size(), 250000u);
    EXPECT_GE(reply.seconds, 1.0);
}

// Reads VmHWM, the peak resident set size in KiB, from the process status file; std::stol skips
// the padding and stops before the unit. Returns -1 when the file or line is missing.
long PeakMemoryKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

TEST(WebServiceStandIn, LargeTransfersStreamThroughInConstantMemory)
{
    // 32 MiB (33554432 bytes), against the 40 MiB ceiling on the service's peak memory checked at
    // the end.
    const std::size_t size = 32u << 20;
    TemporaryFolder folder;
    WebServiceStandInOptions options;
    options.uploadFolder = folder.File("uploads");
    WebServiceStandIn service(options);
    service.AddGeneratedJob("big", size);

    // The file travels down as the job's download and back up as its replacement; the upload is
    // request 1, after the download at 0.
    const Reply download = Transfer(service.DownloadLink("big")).Run();
    ASSERT_EQ(download.body.size(), size);
    EXPECT_TRUE(download.body == WebServiceStandIn::GeneratedContent(0, size));
    const std::string path = WriteFile(folder, "big.bin", download.body);

    const Reply upload =
        Transfer(service.Url("/api/v1/job/big?action=replace")).File("file[0][file]", path, "big.bin").Run();
    EXPECT_EQ(Json(upload).at("status"), true);
    const std::string saved = service.Received().at(1).Part("file[0][file]")->savedPath;
    // rfind at position 0 checks that the saved path starts with the uploads folder.
    EXPECT_EQ(saved.rfind(folder.File("uploads") + "/", 0), 0u);
    EXPECT_TRUE(WebServiceStandIn::FileHasGeneratedContent(saved, size));

    // Neither direction held the file in memory.
    EXPECT_LT(PeakMemoryKiB(service.Pid()), 40 * 1024);
}

TEST(WebServiceStandIn, TlsModeUsesTheGivenCertificate)
{
    TemporaryFolder folder;
    // A certificate for both the address and the host name; passing it with its key switches the
    // service to https.
    const auto certificate = WebServiceStandIn::MakeCertificate(folder.Path(), {"127.0.0.1", "localhost"});
    WebServiceStandInOptions options;
    options.certificateFile = certificate.certificateFile;
    options.keyFile = certificate.keyFile;
    WebServiceStandIn service(options);
    service.AddJobWithContent("1", "secret file");
    EXPECT_EQ(service.Scheme(), "https");

    Transfer trusted(service.Url("/api/v1/job/1"));
    // Trusting exactly this certificate lets verification pass.
    curl_easy_setopt(trusted.Handle(), CURLOPT_CAINFO, certificate.certificateFile.c_str());
    const Reply reply = trusted.Run();
    ASSERT_EQ(reply.code, CURLE_OK);
    EXPECT_EQ(Json(reply).at("data"), service.DownloadLink("1"));
    EXPECT_TRUE(service.Received().at(0).tls);

    // A client that does not trust the certificate ends the handshake; nothing is served.
    const Reply refused = Transfer(service.Url("/api/v1/job/1")).Run();
    EXPECT_EQ(refused.code, CURLE_PEER_FAILED_VERIFICATION);
    // The handshake failure may be recorded on the service's side after curl has returned, so the
    // check polls; the refused connection never becomes a received request.
    EXPECT_TRUE(Eventually([&] { return !service.TlsFailures().empty(); }));
    EXPECT_EQ(service.Received().size(), 1u);
}

TEST(WebServiceStandIn, ResetForgetsAndTheDestructorStopsTheService)
{
    // Kept outside the scope so the port can be tried again after the service is destroyed.
    unsigned short port = 0;
    {
        WebServiceStandIn service;
        port = service.Port();
        service.AddJobWithContent("1", "x");
        StandInFailure failure = Answer(503, "");
        failure.path = "/api/v1/job/1";
        service.SetFailure(failure);
        EXPECT_EQ(Transfer(service.Url("/api/v1/job/1")).Run().status, 503);
        service.Reset();
        EXPECT_TRUE(service.Received().empty());
        // Neither the job nor the failure is left.
        EXPECT_EQ(Transfer(service.Url("/api/v1/job/1")).Run().status, 404);
    }
    // Nothing listens on the old port once the destructor has run, so the connection is refused.
    const Reply after = Transfer("http://127.0.0.1:" + std::to_string(port) + "/").Run();
    EXPECT_EQ(after.code, CURLE_COULDNT_CONNECT);
}

}  // namespace
