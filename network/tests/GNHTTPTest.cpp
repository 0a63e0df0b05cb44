// The HTTP client as its users see it, over the real kit against local servers.
#include "network/GNErrorIDs.h"
#include "network/GNHTTP.h"

#include "foundation/services/GFileSystem.h"
#include "network/GNException.h"
#include "network/GNNetworkLibrary.h"
#include "network/tests/NetworkTestFailure.h"
#include "network/tests/NetworkTestText.h"
#include "network/tests/TransferProgressor.h"
#include "testing/FuseFileSystems.h"
#include "testing/HTTPTestPeer.h"
#include "testing/SmallFileSystem.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

namespace {

using travok::testing::TemporaryFolder;
using travok::testing::WebServiceStandIn;
using json = nlohmann::json;

// The special-folder id that the temporary-download test points at its own folder before it
// expects the temporary file to appear there.
constexpr int32 kTemporaryFolder = -2;

bool Exists(const std::string& inPath)
{
    // F_OK only asks whether the path resolves, and permissions play no part.
    return access(inPath.c_str(), F_OK) == 0;
}

// Entries of a folder other than "." and "..".
int FolderEntries(const std::string& inFolder)
{
    int count = 0;
    DIR* folder = opendir(inFolder.c_str());
    // A folder that cannot be opened counts as 0 entries instead of failing. When opendir returned
    // null, the condition ends the loop at once.
    while (const dirent* entry = folder != nullptr ? readdir(folder) : nullptr)
        count += std::string(entry->d_name) != "." && std::string(entry->d_name) != ".." ? 1 : 0;
    if (folder != nullptr)
        closedir(folder);
    return count;
}

GPathName Path(const std::string& inPath)
{
    return GPathName(inPath.c_str());
}

// The echo lists each header as a [name, value] pair. Names are matched without regard to case, as
// HTTP header names are. A missing header gives "(none)", so the comparison fails showing a
// readable value instead of throwing.
std::string EchoHeader(const json& inEcho, const std::string& inName)
{
    for (const json& header : inEcho.at("headers")) {
        if (strcasecmp(header.at(0).get<std::string>().c_str(), inName.c_str()) == 0)
            return header.at(1).get<std::string>();
    }
    return "(none)";
}

// Each test starts the network library in SetUp and ends it in TearDown. The local peer is reached
// through the suite's static Peer().
class HTTPClient : public travok::testing::HTTPTestPeerSuite {
protected:
    void SetUp() override { ASSERT_TRUE(GNInitialize()); }
    void TearDown() override { GNTerminate(); }

    static GString Url(const std::string& inPath) { return GString(Peer().Url(inPath).c_str()); }
    // Any request method with the Get, Delete, Post or Put signature can be passed as a member
    // pointer. The call runs with no progressor, and the server's JSON account of what it received
    // is parsed from the answer.
    json Echo(GNHTTP& ioHTTP, void (GNHTTP::*inRequest)(GBuffer&, GProgressor*),
              const std::string& inQuery = "")
    {
        ioHTTP.SetURL(Url("/echo" + inQuery));
        GBuffer answer;
        (ioHTTP.*inRequest)(answer, nullptr);
        return json::parse(Bytes(answer));
    }
    std::string MakeFile(const std::string& inName, std::size_t inSize)
    {
        const std::string path = folder.File(inName);
        // The file holds inSize generated bytes from offset 0, so an upload can be checked against
        // its size in the echo.
        std::ofstream(path, std::ios::binary) << WebServiceStandIn::GeneratedContent(0, inSize);
        return path;
    }

    TemporaryFolder folder;
};

TEST_F(HTTPClient, CreatedAndDeletedWithoutARequestSendsNothing)
{
    // A client that never sends a request starts with no extra headers and a 60-second timeout.
    GNHTTP http(true, false);
    GBuffer headers;
    http.GetExtraHeaders(headers);
    EXPECT_TRUE(headers.IsEmpty());
    EXPECT_EQ(http.GetTimeout(), 60);
}

TEST_F(HTTPClient, EveryMethodReachesTheServer)
{
    GNHTTP http(false, false);
    EXPECT_EQ(Echo(http, &GNHTTP::Get)["method"], "GET");
    EXPECT_EQ(Echo(http, &GNHTTP::Delete)["method"], "DELETE");

    http.SetPostData("{\"a\":1}", "application/json");
    json echo = Echo(http, &GNHTTP::Post);
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["body"], "{\"a\":1}");
    // The body and its content type are sent exactly as SetPostData was given them.
    EXPECT_EQ(EchoHeader(echo, "Content-Type"), "application/json");

    // After ResetRequest the PUT is expected to carry only the file: body_size must equal the
    // 100000 bytes that MakeFile wrote.
    http.ResetRequest();
    GTable<GBufferPair> files;
    files.Append(GBufferPair("file", MakeFile("put.bin", 100000).c_str()));
    http.SetFiles(files);
    echo = Echo(http, &GNHTTP::Put);
    EXPECT_EQ(echo["method"], "PUT");
    EXPECT_EQ(echo["body_size"], 100000);

    http.SetURL(Url("/bytes/1234"));
    // A HEAD has no body. The status and headers are read back from the client afterwards.
    http.Head(nullptr);
    GString version, reason;
    int code = 0;
    ASSERT_TRUE(http.GetStatus(version, code, reason));
    EXPECT_EQ(Utf8(version), "1.100000");
    EXPECT_EQ(code, 200);
    EXPECT_EQ(Utf8(reason), "OK");
    bool lengthSeen = false;
    // Every response header is scanned because their order is not fixed. The Content-Length of
    // 1234 must appear even though no body came.
    for (int i = 0; i < http.GetResponseHeaderCount(); ++i) {
        GBuffer name, value;
        http.GetResponseHeaderName(i, name);
        http.GetResponseHeaderValue(i, value);
        lengthSeen |= Bytes(name) == "Content-Length" && Bytes(value) == "1234";
    }
    EXPECT_TRUE(lengthSeen);
}

TEST_F(HTTPClient, MultipartPostSendsFilesAndFieldsWithProgress)
{
    // One multipart body combines a file given as a buffer pair, a file given as a GNHTTPFilePath
    // and a form field. The echo is expected to list them as field, path file and buffer file, in
    // that order.
    GNHTTP http(true, false);
    GTable<GBufferPair> files;
    files.Append(GBufferPair("file[0][file]", MakeFile("job.pdf", 4 << 20).c_str()));
    http.SetFiles(files);
    GTable<GNHTTPFilePath> paths;
    paths.Append(GNHTTPFilePath{"second", Path(MakeFile("note.txt", 10))});
    http.SetFilePaths(paths);
    GTable<GBufferPair> fields;
    fields.Append(GBufferPair("flowId", "17"));
    http.SetFormFields(fields);
    // The header value is sent exactly as given, as the echoed Authorization shows.
    http.SetAuthorization(6, "Bearer secret");
    TransferProgressor progressor;
    progressor.RaiseValue(0);
    http.SetURL(Url("/echo?read_rate=3000000"));
    GBuffer answer;
    http.Post(answer, &progressor);

    const json echo = json::parse(Bytes(answer));
    EXPECT_EQ(EchoHeader(echo, "Authorization"), "Bearer secret");
    ASSERT_EQ(echo["parts"].size(), 3u);
    EXPECT_EQ(echo["parts"][0]["name"], "flowId");
    EXPECT_EQ(echo["parts"][1]["name"], "second");
    EXPECT_EQ(echo["parts"][2]["filename"], "job.pdf");
    EXPECT_EQ(echo["parts"][2]["size"], 4 << 20);
    // A 4 MiB upload must report at least five progress values, none lower than the one before,
    // ending at 100.
    const std::vector<int64> values = progressor.Values();
    ASSERT_GE(values.size(), 5u);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.back(), 100);
}

TEST_F(HTTPClient, QueryParametersJoinTheURLsOwnQueryAsTheyAreGiven)
{
    GNHTTP http(false, false);
    GTable<GBufferPair> query;
    query.Append(GBufferPair("a", "1"));
    query.Append(GBufferPair("b", "x%2Fy"));
    http.SetQueryParameters(query);
    // Parameters follow the URL's own query after a single '&', and their values are not encoded
    // again ("%2F" stays). A trailing '&' already in the URL is not doubled.
    EXPECT_EQ(Echo(http, &GNHTTP::Get)["query"], "a=1&b=x%2Fy");
    EXPECT_EQ(Echo(http, &GNHTTP::Get, "?lang=en")["query"], "lang=en&a=1&b=x%2Fy");
    EXPECT_EQ(Echo(http, &GNHTTP::Get, "?lang=en&")["query"], "lang=en&a=1&b=x%2Fy");
}

TEST_F(HTTPClient, PlainPostSendsItsFormFieldsAsOneBodyAsTheyAreGiven)
{
    GNHTTP http(false, false);
    GTable<GBufferPair> fields;
    fields.Append(GBufferPair("path", "a%2Fb"));
    fields.Append(GBufferPair("lang", "en"));
    http.SetFormFields(fields);
    const json echo = Echo(http, &GNHTTP::Post);
    // Form fields are joined with '&' exactly as given and sent with the form-urlencoded content
    // type.
    EXPECT_EQ(echo["body"], "path=a%2Fb&lang=en");
    EXPECT_EQ(EchoHeader(echo, "Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(HTTPClient, ServerErrorOnAPlainPostReturnsButOnAGetThrows)
{
    GNHTTP http(false, false);
    http.SetURL(Url("/status/500?body=%7B%22error%22%3A%22locked%22%7D"));
    GBuffer answer;
    // A .first of 0 means the call returned without throwing. A 500 on a plain POST returns
    // normally with the error body in answer and the status readable.
    EXPECT_EQ(GNFailureOf([&] { http.Post(answer, nullptr); }).first, 0);
    EXPECT_EQ(Bytes(answer), "{\"error\":\"locked\"}");
    GString version, reason;
    int code = 0;
    EXPECT_TRUE(http.GetStatus(version, code, reason));
    EXPECT_EQ(code, 500);

    // The same 500 on a GET throws kHTTPProtocolError but still fills answer and the last error
    // text.
    EXPECT_EQ(GNFailureOf([&] { http.Get(answer, nullptr); }).first, GNErrorID::kHTTPProtocolError);
    EXPECT_EQ(Bytes(answer), "{\"error\":\"locked\"}");
    GString text;
    http.GetLastErrorText(text);
    EXPECT_EQ(Utf8(text), "500 Internal Server Error");
}

TEST_F(HTTPClient, DownloadToFileStreamsTheBodyIntoTheFile)
{
    GNHTTP http(true, false);
    const std::string target = folder.File("download.bin");
    TransferProgressor progressor;
    // 7340032 bytes is 7 MiB, more than an in-memory answer may hold (5 MiB, as the error-page
    // test shows). The test therefore only passes if the body streams into the file.
    http.SetURL(Url("/bytes/7340032"));
    http.DownloadToFile(Path(target), &progressor);
    EXPECT_TRUE(WebServiceStandIn::FileHasGeneratedContent(target, 7340032));
    EXPECT_EQ(progressor.Values().back(), 100);
}

TEST_F(HTTPClient, DownloadOfAnErrorLeavesNoFileAndRestoresTheResponseFile)
{
    GNHTTP http(false, false);
    const std::string earlier = folder.File("earlier.bin");
    http.SetResponseFile(Path(earlier));
    const std::string target = folder.File("missing.bin");
    http.SetURL(Url("/status/404"));
    // A failed download creates no target when none existed.
    EXPECT_EQ(GNFailureOf([&] { http.DownloadToFile(Path(target), nullptr); }).first,
              GNErrorID::kHTTPProtocolError);
    EXPECT_FALSE(Exists(target));

    // An existing file keeps its content.
    std::ofstream(target) << "mine";
    EXPECT_EQ(GNFailureOf([&] { http.DownloadToFile(Path(target), nullptr); }).first,
              GNErrorID::kHTTPProtocolError);
    // An existing target keeps its content when the download fails.
    EXPECT_EQ(FileContent(target), "mine");

    // The response file set before the failed downloads is in force again: the next Get writes its
    // 10 bytes to earlier.bin and not to answer.
    http.SetURL(Url("/bytes/10"));
    GBuffer answer;
    http.Get(answer, nullptr);
    EXPECT_EQ(FileContent(earlier), WebServiceStandIn::GeneratedContent(0, 10));
    EXPECT_TRUE(answer.IsEmpty());  // the body went to the file only
}

// Answers that are not the file: a part, nothing, or an error page too large for memory.
struct NotTheFileCase {
    const char* name;
    const char* path;
    int code;
    const char* status;
};

class HTTPClientNotTheFile : public HTTPClient, public ::testing::WithParamInterface<NotTheFileCase> {};

TEST_P(HTTPClientNotTheFile, DownloadFailsWithTheStatusAndKeepsTheEarlierFile)
{
    GNHTTP http(true, false);
    const std::string target = folder.File("job.pdf");
    std::ofstream(target) << "mine";
    http.SetURL(Url(GetParam().path));
    // Each answer is a status other than a whole 200 body. The download must throw with the status
    // line as its detail and report that status code. It must keep the earlier content and leave
    // nothing else beside it in the folder.
    EXPECT_EQ(GNFailureOf([&] { http.DownloadToFile(Path(target), nullptr); }),
              std::make_pair(GNErrorID::kHTTPProtocolError, std::string(GetParam().status)));
    GString version, reason;
    int code = 0;
    EXPECT_TRUE(http.GetStatus(version, code, reason));
    EXPECT_EQ(code, GetParam().code);
    EXPECT_EQ(FileContent(target), "mine");
    EXPECT_EQ(FolderEntries(folder.Path()), 1);
}

// 6291456 bytes is 6 MiB, above the 5 MiB in-memory limit. The large error pages check that an
// oversized error body is neither taken as the file nor stops its status from being reported.
const NotTheFileCase kNotTheFile[] = {
    {"PartOfIt", "/status/206?body=0123456789&header=Content-Range:bytes%200-9/1000", 206,
     "206 Partial Content"},
    {"NoContent", "/status/204?body=", 204, "204 No Content"},
    {"NotFoundWithSixMiBPage", "/bytes/6291456?status=404", 404, "404 Not Found"},
    {"ServerErrorWithSixMiBPage", "/bytes/6291456?status=500&chunked=1", 500, "500 Internal Server Error"},
};

INSTANTIATE_TEST_SUITE_P(Answers, HTTPClientNotTheFile, ::testing::ValuesIn(kNotTheFile),
                         [](const ::testing::TestParamInfo<NotTheFileCase>& info) {
                             return info.param.name;
                         });

TEST_F(HTTPClient, ErrorPageBesideAResponseFileIsCutAtTheInMemoryLimit)
{
    GNHTTP http(false, false);
    http.SetResponseFile(Path(folder.File("target.bin")));
    http.SetURL(Url("/bytes/6291456?status=404"));
    GBuffer answer;
    EXPECT_EQ(GNFailureOf([&] { http.Get(answer, nullptr); }).first, GNErrorID::kHTTPProtocolError);
    // The error body of a Get with a response file set is kept in memory but cut at 5 MiB. A 6 MiB
    // 404 page leaves exactly the first 5 << 20 generated bytes in answer.
    EXPECT_EQ(answer.GetLength(), 5 << 20);
    // The strings are compared as a bool so that a failure does not print two 5 MiB strings.
    EXPECT_EQ(Bytes(answer) == WebServiceStandIn::GeneratedContent(0, 5 << 20), true);
}

TEST_F(HTTPClient, ErrorPageWithoutEndStopsAtTheInMemoryLimitWithItsStatus)
{
    GNHTTP http(true, false);
    const std::string target = folder.File("target.bin");
    http.SetURL(Url("/endless?status=404"));
    // The test can only end if reading stops at the in-memory limit. The failure still carries the
    // status line, and no target is created.
    EXPECT_EQ(GNFailureOf([&] { http.DownloadToFile(Path(target), nullptr); }),
              std::make_pair(GNErrorID::kHTTPProtocolError, std::string("404 Not Found")));
    EXPECT_FALSE(Exists(target));
}

TEST_F(HTTPClient, DownloadThatBreaksOffKeepsTheEarlierFileAndLeavesNoPart)
{
    GNHTTP http(true, false);
    const std::string target = folder.File("target.bin");
    std::ofstream(target) << "mine";
    http.SetURL(Url("/bytes/1000?cut=10"));
    // The transfer ends early with kDroppedByRemoteHost. The partial bytes never reach the target,
    // and no temporary file is left beside it.
    EXPECT_EQ(GNFailureOf([&] { http.DownloadToFile(Path(target), nullptr); }).first,
              GNErrorID::kDroppedByRemoteHost);
    EXPECT_EQ(FileContent(target), "mine");
    EXPECT_EQ(FolderEntries(folder.Path()), 1);
}

// A network share on a full server takes every write and fails the file only at its sync and close: the
// download, opened and written, fails naming the file, the step and why, and the earlier version stays.
TEST_F(HTTPClient, DownloadWhoseDataDoesNotReachAShareSaysSoAndKeepsTheEarlierFile)
{
    travok::testing::RunOnFileSystemFailingWritesAtClose(
        [&](const std::string& inMounted, const std::string& inBacking) {
            // The earlier file is put into inBacking and checked there, while the download goes
            // through inMounted.
            std::ofstream(inBacking + "/target.bin") << "mine";
            GNHTTP http(true, false);
            const std::string target = inMounted + "/target.bin";
            http.SetURL(Url("/bytes/1000"));
            const auto failure = GNFailureOf([&] { http.DownloadToFile(Path(target), nullptr); });
            EXPECT_EQ(failure.first, GNErrorID::kCannotWriteLocalFile) << failure.second;
            // The detail must name the target, the sync step and the system's error text, and say
            // that the target is unchanged.
            EXPECT_EQ(failure.second, target
                                      + ": its data did not reach the file system at its sync: No space left on "
                                        "device ("
                                      + target + " is as it was)");
            EXPECT_EQ(FileContent(inBacking + "/target.bin"), "mine");
            EXPECT_EQ(FolderEntries(inBacking), 1);
        });
}

// The default reserve (1 GiB at least) is more than a disk of 8 MiB has.
TEST_F(HTTPClient, DownloadThatWouldEatIntoTheFreeSpaceReserveFailsWithItsOwnError)
{
    travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inDisk) {
        GNHTTP http(true, false);
        const std::string target = inDisk + "/target.bin";
        // A body with a known size and one without end must both be refused before anything is
        // written.
        for (const char* path : {"/bytes/1000", "/endless"}) {
            http.SetURL(Url(path));
            // message stays empty when nothing is thrown, so a download that succeeds fails the
            // comparison below.
            GString message;
            try {
                http.DownloadToFile(Path(target), nullptr);
            } catch (const GNException& failure) {
                EXPECT_EQ(failure.GetID(), GNErrorID::kNotEnoughDiskSpace) << path;
                message = failure.GetMessageString();
            }
            // Of the 8 MiB disk, 7 MiB would be left, and the reserve is 1024 MiB. The disk must
            // stay empty afterwards.
            EXPECT_EQ(Utf8(message),
                      "Not enough free disk space for the download: only 7 MiB would be left on " + inDisk
                          + ", and 1024 MiB must stay free")
                << path;
            EXPECT_EQ(FolderEntries(inDisk), 0) << path;
        }
    });
}

TEST_F(HTTPClient, InMemoryAnswerAboveItsLimitIsAnError)
{
    GNHTTP http(false, false);
    http.SetURL(Url("/bytes/6291456"));
    GBuffer answer;
    // A 6 MiB answer read into memory is above the limit and must throw kMessageTooLong instead of
    // being cut.
    EXPECT_EQ(GNFailureOf([&] { http.Get(answer, nullptr); }).first, GNErrorID::kMessageTooLong);
}

TEST_F(HTTPClient, ConnectionFailuresNameTheirCause)
{
    GNHTTP http(false, false);
    GBuffer answer;
    // No server listens on the unused port, so the connect is refused, and the single detail names
    // the address.
    http.SetURL(
        GString(("http://127.0.0.1:" + std::to_string(travok::testing::UnusedLoopbackPort()) + "/").c_str()));
    EXPECT_EQ(GNFailureOf([&] { http.Get(answer, nullptr); }).first, GNErrorID::kConnectionRefused);
    GTable<GString> details;
    http.GetErrorDetails(details);
    ASSERT_EQ(details.GetCount(), 1);
    EXPECT_NE(Utf8(details[0]).find("127.0.0.1"), std::string::npos);

    // Names under .invalid never resolve, which must give kHostNotFound.
    http.SetURL("http://travok-test.invalid/");
    EXPECT_EQ(GNFailureOf([&] { http.Get(answer, nullptr); }).first, GNErrorID::kHostNotFound);

    http.SetURL(Url("/stall?seconds=10"));
    http.SetTimeout(1);
    // The server stays silent for 10 seconds against a 1-second timeout. The error text reports
    // how long nothing moved.
    EXPECT_EQ(GNFailureOf([&] { http.Get(answer, nullptr); }).first, GNErrorID::kOperationTimedOut);
    GString text;
    http.GetLastErrorText(text);
    EXPECT_EQ(Utf8(text), "Timeout: nothing moved for 1 seconds");
}

TEST_F(HTTPClient, InterruptFromAnotherThreadCancelsTheDownload)
{
    GNHTTP http(true, false);
    TransferProgressor progressor;
    std::thread interrupter([&] {
        // Waiting for two progress values ensures the transfer is under way before Interrupt is
        // called from this other thread.
        while (progressor.Values().size() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        http.Interrupt();
    });
    http.SetURL(Url("/bytes/100000000?rate=2000000"));
    const std::string target = folder.File("interrupted.bin");
    EXPECT_EQ(GNFailureOf([&] { http.DownloadToFile(Path(target), &progressor); }).first,
              GNErrorID::kCanceledByClient);
    // The thread is joined before the checks so that it never outlives http or progressor, which
    // it holds by reference. The interrupted target must not exist.
    interrupter.join();
    EXPECT_FALSE(Exists(target));
}

// Larger than an in-memory answer may be: the body goes to the data file only.
TEST_F(HTTPClient, ResumableDownloadContinuesWhereItStopped)
{
    const std::string resume = folder.File("resume");
    const std::string target = folder.File("target.bin");
    {
        GNHTTP http(false, false);
        http.SetResumeEnabled(true);
        http.SetResumeFolder(Path(resume));
        http.SetTimeout(1);
        // 12582912 bytes is 12 MiB, above the 5 MiB in-memory limit. The first client gives up
        // under its 1-second timeout and is destroyed, leaving its partial data only in the resume
        // folder.
        http.SetURL(Url("/bytes/12582912?stall=30"));
        EXPECT_EQ(GNFailureOf([&] { http.DownloadToFile(Path(target), nullptr); }).first,
                  GNErrorID::kOperationTimedOut);
    }
    EXPECT_FALSE(Exists(target));
    // A new client with the same resume folder and the default 60-second timeout must finish the
    // download from what was kept.
    GNHTTP http(false, false);
    http.SetResumeEnabled(true);
    http.SetResumeFolder(Path(resume));
    http.SetURL(Url("/bytes/12582912?stall=30"));
    TransferProgressor progressor;
    http.DownloadToFile(Path(target), &progressor);
    EXPECT_TRUE(WebServiceStandIn::FileHasGeneratedContent(target, 12582912));
    const std::vector<int64> values = progressor.Values();
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values[0], 0);   // started
    // values[1] being at least 50 shows that the second attempt counted the bytes already held,
    // instead of starting again from 0.
    EXPECT_GE(values[1], 50);  // half was there already
}

// A first attempt breaks off after 400 of 1000 bytes; the server answers the rest with another part.
struct ResumedPartCase {
    const char* name;
    const char* path;
    int32 id;       // 0: the download succeeds
    bool complete;  // the target holds the whole file
};

class HTTPClientResumedPart : public HTTPClient, public ::testing::WithParamInterface<ResumedPartCase> {};

TEST_P(HTTPClientResumedPart, IsTakenOnlyWhereItFits)
{
    const std::string resume = folder.File("resume");
    const std::string target = folder.File("target.bin");
    GNHTTP http(false, false);
    http.SetResumeEnabled(true);
    http.SetResumeFolder(Path(resume));
    http.SetURL(Url(GetParam().path));
    EXPECT_EQ(GNFailureOf([&] { http.DownloadToFile(Path(target), nullptr); }).first,
              GNErrorID::kDroppedByRemoteHost);
    // The broken-off first attempt leaves two entries in the resume folder.
    EXPECT_EQ(FolderEntries(resume), 2);

    // The second attempt asks for the rest. A part that does not start where it is needed must be
    // refused with kRangeNotSupported and leave no target. Either way the resume folder ends
    // empty.
    EXPECT_EQ(GNFailureOf([&] { http.DownloadToFile(Path(target), nullptr); }).first, GetParam().id);
    EXPECT_EQ(WebServiceStandIn::FileHasGeneratedContent(target, 1000), GetParam().complete);
    EXPECT_EQ(Exists(target), GetParam().complete);
    EXPECT_EQ(FolderEntries(resume), 0);
}

const ResumedPartCase kResumedParts[] = {
    {"TheRestAsked", "/bytes/1000?cut=400", 0, true},
    {"AllOfItFromTheStart", "/bytes/1000?cut=400&part_from=0", 0, true},
    {"FromElsewhere", "/bytes/1000?cut=400&part_from=100", GNErrorID::kRangeNotSupported, false},
    // A label that names no coding leaves the bytes as they are stored.
    {"UnderALabelThatNamesNoCoding", "/bytes/1000?cut=400&header=Content-Encoding:utf-8", 0, true},
};

INSTANTIATE_TEST_SUITE_P(Parts, HTTPClientResumedPart, ::testing::ValuesIn(kResumedParts),
                         [](const ::testing::TestParamInfo<ResumedPartCase>& info) {
                             return info.param.name;
                         });

// The bytes of version 2 of a /versions file: version 1's moved by 7.
std::string VersionTwo(std::size_t inSize)
{
    std::string bytes(inSize, '\0');
    // For i = 0 the byte is 7, and for i = 244 the value wraps to 0.
    for (std::size_t i = 0; i < inSize; ++i)
        bytes[i] = static_cast<char>((i + 7) % 251);
    return bytes;
}

// A query that keeps this download's file apart from every other one on the shared peer.
std::string NewFileKey()
{
    static std::atomic<int> sCount{0};
    // The process id keeps separate test processes apart, and the atomic counter keeps calls
    // within one process apart, for example "key=4321-1" and then "key=4321-2".
    return "key=" + std::to_string(getpid()) + "-" + std::to_string(++sCount);
}

// A first attempt gets 400 of the 1000 bytes of version 1; by the next one the server has version 2.
struct ChangedFileCase {
    const char* name;
    const char* query;
    int32 id;  // 0: the second attempt brings version 2 whole
};

class HTTPClientChangedFile : public HTTPClient, public ::testing::WithParamInterface<ChangedFileCase> {};

TEST_P(HTTPClientChangedFile, IsNeverSplicedFromTwoVersions)
{
    const std::string resume = folder.File("resume");
    const std::string target = folder.File("target.bin");
    GNHTTP http(false, false);
    http.SetResumeEnabled(true);
    http.SetResumeFolder(Path(resume));
    http.SetURL(Url("/versions/1000?cut=400&" + NewFileKey() + "&" + GetParam().query));
    EXPECT_EQ(GNFailureOf([&] { http.DownloadToFile(Path(target), nullptr); }).first,
              GNErrorID::kDroppedByRemoteHost);

    // The second attempt must either bring version 2 whole or refuse with kRangeNotSupported. It
    // never joins bytes of both versions, and the resume folder is empty afterwards.
    EXPECT_EQ(GNFailureOf([&] { http.DownloadToFile(Path(target), nullptr); }).first, GetParam().id);
    EXPECT_EQ(FolderEntries(resume), 0);
    if (GetParam().id != 0) {
        EXPECT_FALSE(Exists(target));
        // Nothing of version 1 is left to splice: the next attempt starts afresh.
        http.DownloadToFile(Path(target), nullptr);
    }
    EXPECT_EQ(FileContent(target), VersionTwo(1000));
}

const ChangedFileCase kChangedFiles[] = {
    {"HeadNamesTheNewTag", "", 0},
    {"PartOfTheNewTag", "head=old", GNErrorID::kRangeNotSupported},
    {"IfRangeHonouredForTheNewTag", "head=old&if_range=honour", 0},
    {"HeadNamesTheNewDate", "validator=date", 0},
    {"PartOfTheNewDate", "head=old&validator=date", GNErrorID::kRangeNotSupported},
    {"IfRangeHonouredForTheNewDate", "head=old&validator=date&if_range=honour", 0},
    // A weak tag cannot go into If-Range: nothing of version 1 is kept to resume.
    {"OnlyWeakTags", "validator=weak", 0},
    {"OnlyWeakTagsAndALaggingHead", "head=old&validator=weak", 0},
};

INSTANTIATE_TEST_SUITE_P(Versions, HTTPClientChangedFile, ::testing::ValuesIn(kChangedFiles),
                         [](const ::testing::TestParamInfo<ChangedFileCase>& info) {
                             return info.param.name;
                         });

// As the plain download makes it: an empty file on the server is an empty file here.
struct EmptyFileCase {
    const char* name;
    const char* path;
    bool interruptedBefore;
};

class HTTPClientEmptyFile : public HTTPClient, public ::testing::WithParamInterface<EmptyFileCase> {};

TEST_P(HTTPClientEmptyFile, ReplacesTheTargetWithAnEmptyFile)
{
    const std::string resume = folder.File("resume");
    const std::string target = folder.File("target.bin");
    std::ofstream(target) << "mine";
    GNHTTP http(false, false);
    http.SetResumeEnabled(true);
    http.SetResumeFolder(Path(resume));
    // Each path ends in '?' or '&' so that the key query can be appended directly.
    http.SetURL(Url(std::string(GetParam().path) + NewFileKey()));
    if (GetParam().interruptedBefore) {
        EXPECT_EQ(GNFailureOf([&] { http.DownloadToFile(Path(target), nullptr); }).first,
                  GNErrorID::kDroppedByRemoteHost);
    }
    // The target's earlier "mine" must become an empty file, neither kept nor removed. In the
    // second case a longer version 1 was partly fetched first, and the new version is empty.
    http.DownloadToFile(Path(target), nullptr);
    EXPECT_TRUE(Exists(target));
    EXPECT_EQ(FileContent(target), "");
    EXPECT_EQ(FolderEntries(resume), 0);
}

const EmptyFileCase kEmptyFiles[] = {
    {"AtTheFirstAttempt", "/bytes/0?", false},
    {"AfterAnAttemptWhenItWasLonger", "/versions/1000?cut=400&size2=0&", true},
};

INSTANTIATE_TEST_SUITE_P(Files, HTTPClientEmptyFile, ::testing::ValuesIn(kEmptyFiles),
                         [](const ::testing::TestParamInfo<EmptyFileCase>& info) { return info.param.name; });

// A link standing at the target is replaced by the download; the file it leads to stays as it was.
class HTTPClientLinkAtTheTarget : public HTTPClient, public ::testing::WithParamInterface<bool> {};

TEST_P(HTTPClientLinkAtTheTarget, IsReplacedNeverWrittenThrough)
{
    const std::string other = folder.File("other.txt");
    std::ofstream(other) << "precious";
    const std::string target = folder.File("target.bin");
    ASSERT_EQ(symlink(other.c_str(), target.c_str()), 0);
    GNHTTP http(false, false);
    // Runs once as a plain download and once as a resumable one.
    http.SetResumeEnabled(GetParam());
    http.SetResumeFolder(Path(folder.File("resume")));
    http.SetURL(Url("/bytes/1000"));
    http.DownloadToFile(Path(target), nullptr);
    EXPECT_EQ(FileContent(other), "precious");
    struct stat status {};
    // lstat does not follow a link, unlike stat. S_ISREG therefore proves that the link itself was
    // replaced by a regular file holding the download.
    ASSERT_EQ(lstat(target.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_TRUE(WebServiceStandIn::FileHasGeneratedContent(target, 1000));
}

INSTANTIATE_TEST_SUITE_P(Downloads, HTTPClientLinkAtTheTarget, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Resumable" : "Plain";
                         });

// The lengths and ranges of a resumable download count the bytes as the server stores them.
TEST_F(HTTPClient, ResumableDownloadAsksForTheBytesUnencoded)
{
    const std::string target = folder.File("echo.json");
    GNHTTP http(false, false);
    http.SetResumeEnabled(true);
    http.SetResumeFolder(Path(folder.File("resume")));
    http.SetURL(Url("/echo"));
    // Downloading /echo to a file lets the request's own headers be read back from the saved JSON.
    http.DownloadToFile(Path(target), nullptr);
    EXPECT_EQ(EchoHeader(json::parse(FileContent(target)), "Accept-Encoding"), "identity");
}

// Bodies in a content coding are saved decoded; one that cannot be decoded fails and leaves the
// earlier file as it was.
struct CodedAnswerCase {
    const char* name;
    const char* query;
    int32 id;
    const char* detail;  // a piece of the failure's detail
};

// gtest calls this to print a parameter in its messages. Printing only the name keeps those
// messages short instead of dumping the struct's bytes.
void PrintTo(const CodedAnswerCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

// Each case as a plain and as a resumable download.
class HTTPClientCodedAnswer : public HTTPClient,
                              public ::testing::WithParamInterface<std::tuple<CodedAnswerCase, bool>> {};

TEST_P(HTTPClientCodedAnswer, IsSavedDecodedOrRefused)
{
    const auto& [c, resumable] = GetParam();
    const std::string target = folder.File("target.bin");
    std::ofstream(target) << "mine";
    // A fresh folder for each run ensures that the check for leftover resume data only sees this
    // run's files.
    TemporaryFolder resume;
    GNHTTP http(false, false);
    http.SetResumeEnabled(resumable);
    http.SetResumeFolder(Path(resume.Path()));
    http.SetURL(Url(std::string("/bytes/100000?") + c.query));
    // The detail is only checked when the case expects a failure, and there only a piece of it has
    // to match.
    const auto [id, detail] = GNFailureOf([&] { http.DownloadToFile(Path(target), nullptr); });
    EXPECT_EQ(id, c.id);
    if (c.id == 0) {
        EXPECT_TRUE(WebServiceStandIn::FileHasGeneratedContent(target, 100000));
    } else {
        EXPECT_NE(detail.find(c.detail), std::string::npos) << detail;
        EXPECT_EQ(FileContent(target), "mine");
    }
    // Only the target remains in the test folder, so no temporary or part file survives success or
    // failure.
    EXPECT_EQ(FolderEntries(folder.Path()), 1);
    EXPECT_EQ(FolderEntries(resume.Path()), 0);
}

// Deflate followed by other bytes succeeds, because bytes after a finished coded stream do not
// fail the download.
const CodedAnswerCase kCodedAnswers[] = {
    {"Gzip", "coding=gzip", 0, ""},
    {"XGzip", "coding=x-gzip", 0, ""},
    {"Deflate", "coding=deflate", 0, ""},
    {"Identity", "coding=identity", 0, ""},
    {"LabelThatNamesNoCoding", "coding=utf-8", 0, ""},
    {"UnknownCoding", "coding=compress", GNErrorID::kUndecodableContent, "\"compress\" is not one of"},
    {"BrokenGzip", "coding=gzip&broken=1", GNErrorID::kUndecodableContent, "\"gzip\" is broken"},
    // Coded data that ends before its end is no whole answer, though the transfer was whole.
    {"GzipCutShort", "coding=gzip&form=short", GNErrorID::kUndecodableContent,
     "\"gzip\" is broken (the body ends before its coded data does)"},
    {"ZstdCutAtABlockBoundary", "coding=zstd&form=block", GNErrorID::kUndecodableContent,
     "\"zstd\" is broken (the body ends before its coded data does)"},
    {"EmptyBrotli", "coding=br&form=empty", GNErrorID::kUndecodableContent,
     "\"br\" is broken (the body ends before its coded data does)"},
    {"DeflateFollowedByOtherBytes", "coding=deflate&form=trailing", 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Codings, HTTPClientCodedAnswer,
                         ::testing::Combine(::testing::ValuesIn(kCodedAnswers), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<CodedAnswerCase, bool>>& info) {
                             // Every case runs twice, and the true half gets "Resumable" appended
                             // to its name, as in GzipResumable.
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) ? "Resumable" : "");
                         });

TEST_F(HTTPClient, CodedAnswersAreOfferedAndReadDecodedIntoMemory)
{
    GNHTTP http(true, false);
    // The client offers gzip in Accept-Encoding and decodes a gzip body into memory.
    EXPECT_NE(EchoHeader(Echo(http, &GNHTTP::Get), "Accept-Encoding").find("gzip"), std::string::npos);
    http.SetURL(Url("/bytes/1000?coding=gzip"));
    GBuffer answer;
    http.Get(answer, nullptr);
    EXPECT_EQ(Bytes(answer), WebServiceStandIn::GeneratedContent(0, 1000));

    // Only a success's body must be readable: an error page in an unknown coding keeps its status.
    http.SetURL(Url("/status/404?header=Content-Encoding:compress"));
    EXPECT_EQ(GNFailureOf([&] { http.Get(answer, nullptr); }),
              std::make_pair(GNErrorID::kHTTPProtocolError, std::string("404 Not Found")));
}

TEST_F(HTTPClient, ResumableDownloadOfASuccessWithoutTheFileFailsWithItsStatus)
{
    const std::string resume = folder.File("resume");
    const std::string target = folder.File("target.bin");
    std::ofstream(target) << "mine";
    GNHTTP http(false, false);
    http.SetResumeEnabled(true);
    http.SetResumeFolder(Path(resume));
    // A 204 is a success status but brings no file. The resumable download must still throw with
    // the status line, keep the target and leave no resume data.
    http.SetURL(Url("/status/204?body="));
    EXPECT_EQ(GNFailureOf([&] { http.DownloadToFile(Path(target), nullptr); }),
              std::make_pair(GNErrorID::kHTTPProtocolError, std::string("204 No Content")));
    EXPECT_EQ(FileContent(target), "mine");
    EXPECT_EQ(FolderEntries(resume), 0);
}

TEST_F(HTTPClient, TemporaryDownloadIsPrivateAndLeavesNothingWhenItFails)
{
    // Pointing the special folder at the test folder makes the temporary file land where it can be
    // checked.
    GFileSystem::SetSpecialFolder(kTemporaryFolder, Path(folder.Path()));
    GPathName file;
    EXPECT_TRUE(GNHTTP::DownloadToTemporaryFile(Url("/bytes/1000"), file));
    const std::string path = Utf8(file.GetPlatformPath());
    // "/Vel_DownLoad_" is 14 characters, slash included, so the path must begin with the folder
    // followed directly by that prefix.
    EXPECT_EQ(path.compare(0, folder.Path().size() + 14, folder.Path() + "/Vel_DownLoad_"), 0);
    EXPECT_TRUE(WebServiceStandIn::FileHasGeneratedContent(path, 1000));
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // Only the owner may read and write the temporary file.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    unlink(path.c_str());

    EXPECT_FALSE(GNHTTP::DownloadToTemporaryFile(Url("/status/404"), file));
    const std::string unreachable =
        "http://127.0.0.1:" + std::to_string(travok::testing::UnusedLoopbackPort()) + "/file";
    // Both a 404 and an unreachable server return false instead of throwing.
    EXPECT_FALSE(GNHTTP::DownloadToTemporaryFile(GString(unreachable.c_str()), file));
    int entries = 0;
    DIR* listing = opendir(folder.Path().c_str());
    // Names starting with '.' are skipped, which leaves out "." and "..". The failed downloads
    // must have left nothing.
    while (dirent* entry = readdir(listing))
        entries += entry->d_name[0] != '.';
    closedir(listing);
    EXPECT_EQ(entries, 0);
    GFileSystem::ForgetSpecialFolder(kTemporaryFolder);
}

// Same start and end of the network library as HTTPClient, against a peer reached over HTTPS.
class HTTPSClient : public travok::testing::HTTPSTestPeerSuite {
protected:
    void SetUp() override { ASSERT_TRUE(GNInitialize()); }
    void TearDown() override { GNTerminate(); }
};

TEST_F(HTTPSClient, UntrustedCertificateIsRefusedForGetsAndUploadsUnlessAnyIsAccepted)
{
    const GString url(Peer().Url("/echo").c_str());
    GBuffer answer;
    GNHTTP strict(true, false);
    strict.SetURL(url);
    // A client whose second constructor argument is false refuses the peer's certificate. The
    // reason given is the verifier's text.
    EXPECT_EQ(
        GNFailureOf([&] { strict.Get(answer, nullptr); }),
        std::make_pair(GNErrorID::kCertificateVerificationFailed, std::string("self-signed certificate")));
    GTable<GBufferPair> fields;
    fields.Append(GBufferPair("a", "b"));
    strict.SetFormFields(fields);
    EXPECT_EQ(GNFailureOf([&] { strict.Post(answer, nullptr); }).first,
              GNErrorID::kCertificateVerificationFailed);

    // With the second constructor argument true, the same POST goes through, and the echo shows
    // the form field's value.
    GNHTTP lenient(true, true);
    lenient.SetURL(url);
    lenient.SetFormFields(fields);
    lenient.Post(answer, nullptr);
    EXPECT_EQ(json::parse(Bytes(answer))["parts"][0]["value"], "b");
}

}  // namespace
