// The kit's WebUpload component against a real local server, through its exported entry points.
#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/tests/KitClient.h"
#include "testing/GatewayPeer.h"
#include "testing/HTTPTestPeer.h"
#include "testing/SmallFileSystem.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <openssl/sha.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace Property = IPWorks::WebUploadNumbers::Property;
namespace Method = IPWorks::WebUploadNumbers::Method;
namespace Event = IPWorks::WebUploadNumbers::Event;
namespace Result = IPWorks::HTTPResult;
using kittest::KitClient;
using travok::testing::TemporaryFolder;
using travok::testing::WebServiceStandIn;
using json = nlohmann::json;

std::string Sha256(const std::string& inBytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(inBytes.data()), inBytes.size(), digest);
    std::string hex;
    char pair[3];
    for (unsigned char byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

class KitWebUpload : public travok::testing::HTTPTestPeerSuite {
protected:
    std::string MakeFile(const std::string& inName, std::size_t inSize)
    {
        const std::string path = folder.File(inName);
        std::ofstream(path, std::ios::binary) << WebServiceStandIn::GeneratedContent(0, inSize);
        return path;
    }
    int Upload(const std::string& inPath)
    {
        EXPECT_EQ(upload.SetText(Property::kURL, Peer().Url(inPath)), 0);
        return upload.Do(Method::kUpload);
    }

    KitClient upload{KITTEST_ENTRY_POINTS(WebUpload)};
    TemporaryFolder folder;
};

TEST_F(KitWebUpload, SendsFieldsThenFilesAsAMultipartForm)
{
    const std::string first = MakeFile("first.bin", 300000);
    const std::string second = MakeFile("second \"quoted\".txt", 10);
    ASSERT_EQ(upload.Do(Method::kAddFile, {"file[0][file]", first}), 0);
    ASSERT_EQ(upload.Do(Method::kAddFile, {"file[1][file]", second}), 0);
    ASSERT_EQ(upload.Do(Method::kAddFormField, {"flowId", "flow 7"}), 0);
    ASSERT_EQ(upload.SetInt(Property::kAuthScheme, 6), 0);
    ASSERT_EQ(upload.SetText(Property::kAuthorization, "Bearer t"), 0);
    ASSERT_EQ(Upload("/echo"), 0) << upload.LastError();

    const json echo = json::parse(upload.Received());
    EXPECT_EQ(echo["method"], "POST");
    const json& parts = echo["parts"];
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0]["name"], "flowId");
    EXPECT_EQ(parts[0]["value"], "flow 7");
    EXPECT_EQ(parts[1]["name"], "file[0][file]");
    EXPECT_EQ(parts[1]["filename"], "first.bin");
    EXPECT_EQ(parts[1]["sha256"], Sha256(WebServiceStandIn::GeneratedContent(0, 300000)));
    EXPECT_EQ(parts[2]["filename"], "second %22quoted%22.txt");
    EXPECT_EQ(parts[2]["size"], 10);
    EXPECT_EQ(upload.Int(Property::kHeaderCount) > 0, true);
    EXPECT_EQ(upload.Text(Property::kStatusLine), "HTTP/1.1 200 OK");
}

TEST_F(KitWebUpload, SlowUploadReportsMonotonicProgressToTheEnd)
{
    ASSERT_EQ(upload.Do(Method::kAddFile, {"file", MakeFile("slow.bin", 6 << 20)}), 0);
    ASSERT_EQ(Upload("/echo?read_rate=4000000"), 0) << upload.LastError();
    const auto progress = upload.Events(Event::kUploadProgress);
    ASSERT_GE(progress.size(), 10u);
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i].number, progress[i - 1].number);
    EXPECT_EQ(progress.back().number, 100);
    EXPECT_EQ(json::parse(upload.Received())["parts"][0]["size"], 6 << 20);
}

TEST_F(KitWebUpload, ErrorAnswerIsResult151WithItsBody)
{
    ASSERT_EQ(upload.Do(Method::kAddFormField, {"a", "b"}), 0);
    const std::string target = folder.File("answer.json");
    ASSERT_EQ(upload.SetText(Property::kLocalFile, target), 0);
    EXPECT_EQ(Upload("/status/500?body=%7B%22error%22%3A%22locked%22%7D"), Result::kHTTPStatus);
    EXPECT_EQ(upload.LastError(), "500 Internal Server Error");
    EXPECT_EQ(upload.Received(), "{\"error\":\"locked\"}");
    EXPECT_FALSE(std::ifstream(target).good());
}

// A label that names no coding: the answer is read as it came.
TEST_F(KitWebUpload, AnswerUnderALabelThatNamesNoCodingIsReadAsItCame)
{
    ASSERT_EQ(upload.Do(Method::kAddFile, {"file", MakeFile("a.bin", 1000)}), 0);
    EXPECT_EQ(Upload("/status/201?body=%7B%22status%22%3Atrue%7D&header=Content-Encoding:utf-8"), 0)
        << upload.LastError();
    EXPECT_EQ(upload.Received(), "{\"status\":true}");
}

// The service's answer in a content coding counts only when its coded data is whole.
TEST_F(KitWebUpload, AnswerWhoseCodedDataIsCutShortFails)
{
    ASSERT_EQ(upload.Do(Method::kAddFile, {"file", MakeFile("a.bin", 1000)}), 0);
    EXPECT_EQ(Upload("/bytes/100000?coding=gzip"), 0) << upload.LastError();
    EXPECT_EQ(upload.Received(), WebServiceStandIn::GeneratedContent(0, 100000));
    upload.ClearEvents();
    EXPECT_EQ(Upload("/bytes/100000?coding=gzip&form=end"), Result::kContentCoding);
    EXPECT_NE(upload.LastError().find("its content coding \"gzip\" is broken (the body ends before"),
              std::string::npos)
        << upload.LastError();
}

TEST_F(KitWebUpload, MissingFileFailsBeforeAnythingIsSent)
{
    ASSERT_EQ(upload.Do(Method::kAddFile, {"file", folder.File("missing.bin")}), 0);
    EXPECT_EQ(Upload("/echo"), Result::kRequestFile);
    EXPECT_TRUE(upload.Events().empty());
}

// What is not a regular file is refused before it is opened: a pipe without a writer would block
// the upload for ever, and opening a device may act on it.
struct NotAFile {
    const char* name;
    std::function<std::string(TemporaryFolder&)> make;  // the path
    const char* kind;
};

std::string not_a_file_name(const ::testing::TestParamInfo<NotAFile>& info)
{
    return info.param.name;
}

class KitWebUploadOfNoFile : public KitWebUpload, public ::testing::WithParamInterface<NotAFile> {};

TEST_P(KitWebUploadOfNoFile, FailsAtOnceNamingWhatItIs)
{
    const std::string path = GetParam().make(folder);
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(upload.Do(Method::kAddFile, {"file", path}), 0);
    auto result = std::async(std::launch::async, [this] { return Upload("/echo"); });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Lets a blocked open of the pipe go on, so that the test ends.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ADD_FAILURE() << "the upload blocked on " << path;
        result.wait();
        if (writer >= 0)
            ::close(writer);
        return;
    }
    EXPECT_EQ(result.get(), Result::kRequestFile);
    EXPECT_EQ(upload.LastError(),
              "Cannot send " + path + ": it is " + GetParam().kind + ", not a regular file");
    EXPECT_TRUE(upload.Events().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, KitWebUploadOfNoFile,
    ::testing::Values(NotAFile{"Pipe",
                               [](TemporaryFolder& folder) {
                                   const std::string path = folder.File("fifo");
                                   return ::mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
                               },
                               "a named pipe"},
                      NotAFile{"LinkToAPipe",
                               [](TemporaryFolder& folder) {
                                   const std::string path = folder.File("fifo");
                                   if (::mkfifo(path.c_str(), 0600) != 0
                                       || ::symlink(path.c_str(), folder.File("link").c_str()) != 0)
                                       return std::string();
                                   return folder.File("link");
                               },
                               "a named pipe"},
                      NotAFile{"Folder",
                               [](TemporaryFolder& folder) {
                                   const std::string path = folder.File("inner");
                                   return ::mkdir(path.c_str(), 0700) == 0 ? path : std::string();
                               },
                               "a folder"},
                      NotAFile{"Device", [](TemporaryFolder&) { return std::string("/dev/null"); },
                               "a device"},
                      NotAFile{"Socket",
                               [](TemporaryFolder& folder) {
                                   const std::string path = folder.File("socket");
                                   sockaddr_un address{};
                                   address.sun_family = AF_UNIX;
                                   if (path.size() >= sizeof address.sun_path)
                                       return std::string();
                                   std::copy(path.begin(), path.end(), address.sun_path);
                                   const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                                   const bool bound =
                                       ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address)
                                       == 0;
                                   ::close(listener);
                                   return bound ? path : std::string();
                               },
                               "a socket"}),
    not_a_file_name);

// How an editor's save can land on a file while it is sent, and where the file is.
struct SaveDuringUpload {
    const char* name;
    std::function<void(const std::string& inPath)> save;
    bool wholeSeconds = false;  // on a file system that keeps file times in whole seconds
};

void PrintTo(const SaveDuringUpload& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

void WriteWhole(const std::string& inPath, const std::string& inContent)
{
    std::ofstream(inPath, std::ios::binary | std::ios::trunc) << inContent;
}

void SaveInPlace(const std::string& inPath)
{
    std::fstream file(inPath, std::ios::binary | std::ios::in | std::ios::out);
    file << "the user's newer text";
}

class KitWebUploadOfAFileSavedMeanwhile : public KitWebUpload,
                                          public ::testing::WithParamInterface<SaveDuringUpload> {
protected:
    // Writes the file and uploads it, saving it as the case does once the upload has begun.
    void UploadSavingMeanwhile(const std::string& inPath)
    {
        WebServiceStandIn service;
        WriteWhole(inPath, WebServiceStandIn::GeneratedContent(0, 1 << 20));
        ASSERT_EQ(upload.Do(Method::kAddFormField, {"flowId", "7"}), 0);
        ASSERT_EQ(upload.Do(Method::kAddFormField, {"objectId", "12"}), 0);
        ASSERT_EQ(upload.Do(Method::kAddFile, {"file[0][file]", inPath}), 0);
        bool saved = false;
        upload.answer = [&](const kittest::Event& event) {
            if (event.id == Event::kUploadProgress && event.number > 0 && !saved) {
                GetParam().save(inPath);
                saved = true;
            }
            return 0;
        };
        ASSERT_EQ(upload.SetText(Property::kURL, service.Url("/api/v1/job")), 0);
        EXPECT_EQ(upload.Do(Method::kUpload), Result::kRequestFile);
        ASSERT_TRUE(saved) << "the upload ended before the save";
        EXPECT_EQ(upload.LastError(), "Cannot send " + inPath + ": it changed while it was sent");
        for (const auto& request : service.Received()) {
            EXPECT_FALSE(request.complete) << request.path;
            EXPECT_EQ(request.answerStatus, 0) << request.path;
        }
    }
};

// A file saved while it is sent never reaches the service complete: the body's last bytes are held
// back, the upload fails naming the file, and the service reads no whole request to act on. So also
// for a save in place of the same size within the second of the file's last change where file times
// keep whole seconds, which leaves its times as they were: the body takes the file only once such a
// save would show.
TEST_P(KitWebUploadOfAFileSavedMeanwhile, FailsBeforeTheBodyIsComplete)
{
    if (GetParam().wholeSeconds)
        travok::testing::RunOnWholeSecondFileSystem(
            [this](const std::string& inFolder) { UploadSavingMeanwhile(inFolder + "/report.pdf"); });
    else
        UploadSavingMeanwhile(folder.File("report.pdf"));
}

INSTANTIATE_TEST_SUITE_P(
    Saves, KitWebUploadOfAFileSavedMeanwhile,
    ::testing::Values(SaveDuringUpload{"InPlace", SaveInPlace},
                      SaveDuringUpload{"RenamedOver",
                                       [](const std::string& inPath) {
                                           WriteWhole(inPath + ".new", "the user's newer text");
                                           ASSERT_EQ(::rename((inPath + ".new").c_str(), inPath.c_str()), 0);
                                       }},
                      SaveDuringUpload{"DeletedAndWrittenAgain",
                                       [](const std::string& inPath) {
                                           ASSERT_EQ(::unlink(inPath.c_str()), 0);
                                           WriteWhole(inPath, "the user's newer text");
                                       }},
                      SaveDuringUpload{"InPlaceOnAWholeSecondFileSystem", SaveInPlace, true}),
    [](const ::testing::TestParamInfo<SaveDuringUpload>& info) { return std::string(info.param.name); });

// What changes a file's status but none of its bytes, while it is sent.
struct TouchDuringUpload {
    const char* name;
    // False when the file system cannot take the change.
    std::function<bool(const std::string& inPath)> touch;
};

void PrintTo(const TouchDuringUpload& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class KitWebUploadOfAFileTouchedMeanwhile : public KitWebUpload,
                                            public ::testing::WithParamInterface<TouchDuringUpload> {};

// A change of the file's permissions, extended attributes or links moves only its change time: the
// bytes are still the one save that was sent, and the upload succeeds whole.
TEST_P(KitWebUploadOfAFileTouchedMeanwhile, SucceedsWithTheWholeFile)
{
    WebServiceStandIn service;
    const std::string path = MakeFile("report.pdf", 1 << 20);
    ASSERT_EQ(upload.Do(Method::kAddFormField, {"flowId", "7"}), 0);
    ASSERT_EQ(upload.Do(Method::kAddFormField, {"objectId", "12"}), 0);
    ASSERT_EQ(upload.Do(Method::kAddFile, {"file[0][file]", path}), 0);
    bool touched = false;
    bool supported = true;
    upload.answer = [&](const kittest::Event& event) {
        if (event.id == Event::kUploadProgress && event.number > 0 && !touched) {
            supported = GetParam().touch(path);
            touched = true;
        }
        return 0;
    };
    ASSERT_EQ(upload.SetText(Property::kURL, service.Url("/api/v1/job")), 0);
    const int result = upload.Do(Method::kUpload);
    if (!supported)
        GTEST_SKIP() << "the file system here cannot take the change";
    ASSERT_TRUE(touched) << "the upload ended before the change";
    EXPECT_EQ(result, 0) << upload.LastError();
    const auto received = service.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].complete);
    ASSERT_NE(received[0].Part("file[0][file]"), nullptr);
    EXPECT_EQ(received[0].Part("file[0][file]")->sha256,
              Sha256(WebServiceStandIn::GeneratedContent(0, 1 << 20)));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KitWebUploadOfAFileTouchedMeanwhile,
    ::testing::Values(TouchDuringUpload{"Permissions",
                                        [](const std::string& inPath) {
                                            return ::chmod(inPath.c_str(), 0640) == 0;
                                        }},
                      TouchDuringUpload{"ExtendedAttribute",
                                        [](const std::string& inPath) {
                                            return ::setxattr(inPath.c_str(), "user.comment", "seen", 4, 0)
                                                   == 0;
                                        }},
                      TouchDuringUpload{"HardLink",
                                        [](const std::string& inPath) {
                                            return ::link(inPath.c_str(), (inPath + ".link").c_str()) == 0;
                                        }}),
    [](const ::testing::TestParamInfo<TouchDuringUpload>& info) { return std::string(info.param.name); });

// A server that answers before it has read the whole body, and closes: libcurl stops sending and
// takes the answer, which is no success for a request the server never had whole. The file is far
// larger than what the sockets' buffers can hold, so most of it cannot have left.
TEST_F(KitWebUpload, ASuccessBeforeTheWholeBodyWentOutIsNone)
{
    WebServiceStandIn service;
    travok::testing::StandInFailure early;
    early.path = "/api/v1/job/9";
    early.status = 200;
    early.body = "{\"status\":true}";
    early.answerAfterBytes = 64 * 1024;
    service.SetFailure(early);
    ASSERT_EQ(upload.Do(Method::kAddFile, {"file[0][file]", MakeFile("big.bin", 24 << 20)}), 0);
    ASSERT_EQ(upload.SetText(Property::kURL, service.Url("/api/v1/job/9")), 0);

    EXPECT_EQ(upload.Do(Method::kUpload), Result::kConnectionDropped);
    EXPECT_EQ(upload.LastError(), "The server answered before it got the whole request body");
    ASSERT_EQ(service.Received().size(), 1u);
    EXPECT_FALSE(service.Received()[0].complete);
    EXPECT_EQ(service.Received()[0].answerStatus, 200);
}

// A server's early success, whatever the size of the body: however much of it the sockets' buffers
// took, the status line came while a part of it had not reached the server's end.
struct EarlySuccess {
    const char* name;
    std::size_t size;
    std::int64_t answerAfterBytes;  // -1: a proxy in front answers at once and keeps the connection
};

class KitWebUploadEarlySuccess : public KitWebUpload, public ::testing::WithParamInterface<EarlySuccess> {};

// The address of a server that answers {"status":true} before it has the body.
class EarlyServer {
public:
    explicit EarlyServer(std::int64_t inAnswerAfterBytes)
    {
        if (inAnswerAfterBytes < 0) {
            travok::testing::GatewayPeer::Options options;
            options.answerAtOnce = true;
            mProxy = std::make_unique<travok::testing::GatewayPeer>(options);
            return;
        }
        mService = std::make_unique<WebServiceStandIn>();
        travok::testing::StandInFailure early;
        early.path = "/api/v1/job/9";
        early.status = 200;
        early.body = "{\"status\":true}";
        early.answerAfterBytes = inAnswerAfterBytes;
        mService->SetFailure(early);
    }

    std::string Url() const { return mProxy ? mProxy->Url("/api/v1/job/9") : mService->Url("/api/v1/job/9"); }

private:
    std::unique_ptr<travok::testing::GatewayPeer> mProxy;
    std::unique_ptr<WebServiceStandIn> mService;
};

TEST_P(KitWebUploadEarlySuccess, IsNone)
{
    const EarlyServer server(GetParam().answerAfterBytes);
    ASSERT_EQ(upload.Do(Method::kAddFile, {"file[0][file]", MakeFile("body.bin", GetParam().size)}), 0);
    ASSERT_EQ(upload.SetText(Property::kURL, server.Url()), 0);

    EXPECT_EQ(upload.Do(Method::kUpload), Result::kConnectionDropped);
    EXPECT_EQ(upload.LastError(), "The server answered before it got the whole request body");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, KitWebUploadEarlySuccess,
    ::testing::Values(EarlySuccess{"AProxyAnsweringAtOnce", 8 << 20, -1},
                      EarlySuccess{"AProxyAnsweringAtOnceASmallerBody", 3 << 20, -1},
                      EarlySuccess{"AServiceAnsweringAfterAPartThatTheBuffersTookAll", 768 << 10, 16 << 10}),
    [](const ::testing::TestParamInfo<EarlySuccess>& info) { return std::string(info.param.name); });

// An answer before the whole body that is no success keeps its status: it says why.
TEST_F(KitWebUpload, ARefusalBeforeTheWholeBodyWentOutKeepsItsStatus)
{
    WebServiceStandIn service;
    travok::testing::StandInFailure early;
    early.path = "/api/v1/job/9";
    early.status = 413;
    early.reason = "Payload Too Large";
    early.body = "{\"error\":\"too large\"}";
    early.answerAfterBytes = 64 * 1024;
    service.SetFailure(early);
    ASSERT_EQ(upload.Do(Method::kAddFile, {"file[0][file]", MakeFile("big.bin", 24 << 20)}), 0);
    ASSERT_EQ(upload.SetText(Property::kURL, service.Url("/api/v1/job/9")), 0);

    EXPECT_EQ(upload.Do(Method::kUpload), Result::kHTTPStatus);
    EXPECT_EQ(upload.LastError(), "413 Payload Too Large");
    EXPECT_EQ(upload.Received(), "{\"error\":\"too large\"}");
}

TEST_F(KitWebUpload, ResetForgetsFieldsAndFiles)
{
    ASSERT_EQ(upload.Do(Method::kAddFile, {"file", folder.File("missing.bin")}), 0);
    ASSERT_EQ(upload.Do(Method::kReset), 0);
    ASSERT_EQ(Upload("/echo"), 0) << upload.LastError();
    EXPECT_TRUE(json::parse(upload.Received())["parts"].empty());
}

TEST_F(KitWebUpload, InterruptFromAnotherThreadEndsTheUpload)
{
    ASSERT_EQ(upload.Do(Method::kAddFile, {"file", MakeFile("big.bin", 16 << 20)}), 0);
    std::atomic<bool> sending{false};
    upload.answer = [&sending](const kittest::Event& event) {
        if (event.id == Event::kUploadProgress && event.number > 0)
            sending = true;
        return 0;
    };
    std::thread interrupter([&] {
        while (!sending)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(upload.Do(Method::kInterrupt), 0);
    });
    EXPECT_EQ(Upload("/echo?read_rate=2000000"), Result::kTimeout);
    interrupter.join();
    EXPECT_EQ(upload.LastError(), "Operation interrupted");
}

}  // namespace
