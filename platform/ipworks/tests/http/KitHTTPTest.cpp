// The kit's HTTP component against real local servers, through its exported entry points.
#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/http/KitContentCoding.h"
#include "platform/ipworks/http/KitHTTPComponent.h"
#include "platform/ipworks/http/KitWebUploadComponent.h"
#include "platform/ipworks/tests/KitClient.h"
#include "testing/ChildProcess.h"
#include "testing/HTTPTestPeer.h"
#include "testing/ScopedVariable.h"
#include "testing/SmallFileSystem.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>

namespace {

namespace Property = IPWorks::HTTPNumbers::Property;
namespace Method = IPWorks::HTTPNumbers::Method;
namespace Event = IPWorks::HTTPNumbers::Event;
namespace Result = IPWorks::HTTPResult;
using kittest::KitClient;
using travok::testing::HTTPTestPeer;
using travok::testing::TemporaryFolder;
using travok::testing::WebServiceStandIn;
using json = nlohmann::json;

constexpr std::size_t kMiB = 1 << 20;

std::string Generated(std::size_t inSize)
{
    return WebServiceStandIn::GeneratedContent(0, inSize);
}

std::string ReadFile(const std::string& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void WriteFile(const std::string& inPath, const std::string& inContent)
{
    std::ofstream(inPath, std::ios::binary) << inContent;
}

bool Exists(const std::string& inPath)
{
    return access(inPath.c_str(), F_OK) == 0;
}

std::vector<std::string> FolderNames(const std::string& inFolder)
{
    std::vector<std::string> names;
    DIR* folder = opendir(inFolder.c_str());
    while (const dirent* entry = folder != nullptr ? readdir(folder) : nullptr) {
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.push_back(entry->d_name);
    }
    if (folder != nullptr)
        closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& inPath)
{
    struct stat info {};
    return stat(inPath.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The header of that name in an /echo answer, or "(none)".
std::string EchoHeader(const json& inEcho, const std::string& inName)
{
    for (const json& header : inEcho.at("headers")) {
        if (strcasecmp(header.at(0).get<std::string>().c_str(), inName.c_str()) == 0)
            return header.at(1).get<std::string>();
    }
    return "(none)";
}

class KitHTTP : public travok::testing::HTTPTestPeerSuite {
protected:
    int Request(int inMethod, const std::string& inPath) { return http.Do(inMethod, {Peer().Url(inPath)}); }
    int Get(const std::string& inPath) { return Request(Method::kGet, inPath); }
    json Echo(int inMethod, const std::string& inQuery = "")
    {
        EXPECT_EQ(Request(inMethod, "/echo" + inQuery), 0) << http.LastError();
        return json::parse(http.Received());
    }

    KitClient http{KITTEST_ENTRY_POINTS(HTTP)};
    TemporaryFolder folder;
};

TEST(KitHTTPTables, PropertiesTakeTheKindsTheirNumbersGive)
{
    EXPECT_TRUE(IPWorksKit::HTTPComponent::Table().MatchesKinds(IPWorks::HTTPNumbers::kProperties));
    EXPECT_TRUE(IPWorksKit::WebUploadComponent::Table().MatchesKinds(IPWorks::WebUploadNumbers::kProperties));
}

struct StatusCase {
    const char* name;
    const char* path;
    int result;
    const char* lastError;
    const char* body;
};

class KitHTTPStatus : public KitHTTP, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(KitHTTPStatus, AnswersOfThreeHundredAndMoreAreResult151WithTheirBody)
{
    const StatusCase& expected = GetParam();
    EXPECT_EQ(Get(expected.path), expected.result);
    EXPECT_EQ(http.LastError(), expected.lastError);
    EXPECT_EQ(http.Received(), expected.body);
    EXPECT_EQ(http.Text(Property::kStatusLine).compare(0, 9, "HTTP/1.1 "), 0);
}

const StatusCase kStatusCases[] = {
    {"Ok", "/status/200", 0, "", "status 200"},
    {"NoContent", "/status/204", 0, "", ""},
    {"NotFound", "/status/404", Result::kHTTPStatus, "404 Not Found", "status 404"},
    {"ServerError", "/status/500?body=broken", Result::kHTTPStatus, "500 Internal Server Error", "broken"},
    {"RedirectWithoutLocation", "/status/302", Result::kHTTPStatus, "302 Found", "status 302"},
    {"OwnReason", "/status/418?reason=Short%20and%20stout", Result::kHTTPStatus, "418 Short and stout",
     "status 418"},
};

INSTANTIATE_TEST_SUITE_P(Answers, KitHTTPStatus, ::testing::ValuesIn(kStatusCases),
                         [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

// libcurl takes a head line of up to 100 KiB: a longer one is told as that, not as a want of memory.
TEST_F(KitHTTP, AHeadLineAboveTheLimitIsToldForWhatItIs)
{
    EXPECT_EQ(Get("/status/200?padding=100000"), 0) << http.LastError();
    EXPECT_EQ(Get("/status/200?padding=110000"), IPWORKS_ERROR_INTERNAL);
    EXPECT_EQ(http.LastError(), "A line of the answer's head is longer than 102400 bytes (100 KiB)");
}

TEST_F(KitHTTP, RedirectsAreOfferedButNotFollowedByDefault)
{
    EXPECT_EQ(Get("/redirect/1"), Result::kHTTPStatus);
    EXPECT_EQ(http.LastError(), "302 Found, pointing to " + Peer().Url("/redirect/...") + " (not followed)");
    const auto redirects = http.Events(Event::kRedirect);
    ASSERT_EQ(redirects.size(), 1u);
    EXPECT_EQ(redirects[0].text, Peer().Url("/redirect/0"));
    EXPECT_EQ(redirects[0].number, 0);
    EXPECT_EQ(http.Received(), "moved");
}

TEST_F(KitHTTP, FollowsRedirectsWhenItsPolicySaysSoUntilTheHandlerRefusesOne)
{
    ASSERT_EQ(http.SetInt(Property::kProperty21, 1), 0);
    EXPECT_EQ(Get("/redirect/3"), 0) << http.LastError();
    EXPECT_EQ(http.Received(), "arrived");
    EXPECT_EQ(http.Events(Event::kRedirect).size(), 3u);
    EXPECT_EQ(http.Events(Event::kStartTransfer).size(), 1u);

    http.ClearEvents();
    int seen = 0;
    http.acceptRedirect = [&seen](const std::string&, int proposed) { return ++seen == 2 ? 0 : proposed; };
    EXPECT_EQ(Get("/redirect/3"), Result::kHTTPStatus);
    EXPECT_EQ(http.LastError(), "302 Found, pointing to " + Peer().Url("/redirect/...") + " (not followed)");
    EXPECT_EQ(http.Events(Event::kRedirect).size(), 2u);
    EXPECT_EQ(http.Received(), "moved");
}

// Where a redirect points is what its caller needs to mend an address; its credentials, path beyond
// its first segment, path parameters, query and fragment may be secrets, and are not shown. A location
// that a browser would still follow (a space or a tab in it) is shown as the browser resolves it.
TEST_F(KitHTTP, ARedirectThatIsNotFollowedSaysWhereItPoints)
{
    struct Case {
        const char* query;
        std::string shown;
    };
    for (const Case& redirect :
         {Case{"code=301&to=https://tws.example.com/api/v1/job/4711",
               "301 Moved Permanently, pointing to https://tws.example.com/api/v1/job/... (not followed)"},
          Case{"code=308&to=http://ann:secret@files.example.com/f.pdf?token=t1%23top",
               "308 Permanent Redirect, pointing to http://files.example.com/f.pdf?... (not followed)"},
          Case{"code=307&to=//other.example.com:8443/x",
               "307 Temporary Redirect, pointing to http://other.example.com:8443/x (not followed)"},
          Case{"code=302&to=https://tws.example.com/login;jsessionid=0F1E2D3C4B5A6978",
               "302 Found, pointing to https://tws.example.com/login (not followed)"},
          // The peer sends the letters as Latin-1 bytes.
          Case{"code=302&to=http://files.example.com/d%C3%A9j%C3%A0",
               "302 Found, pointing to http://files.example.com/d%E9j%E0 (not followed)"},
          // And these as UTF-8 ones.
          Case{"code=302&to=https://b%C3%83%C2%BCcher.example/",
               "302 Found, pointing to https://xn--bcher-kva.example/ (not followed)"},
          Case{"code=302&to=http://h%C3%83%C2%A9.example/x.pdf",
               "302 Found, pointing to http://xn--h-bga.example/x.pdf (not followed)"},
          // Where a browser goes, or no place where it goes nowhere.
          Case{"code=302&to=http:/host/x",
               "302 Found, pointing to " + Peer().Url("/host/x") + " (not followed)"},
          Case{"code=302&to=http://a@b@host/x", "302 Found, pointing to http://host/x (not followed)"},
          Case{"code=302&to=http://a.example%C3%AF%C2%BC%C2%8Fb/x", "302 Found"},
          Case{"code=302&to=http://h%C3%A9.example/x.pdf", "302 Found"},
          Case{"code=302&to=/new%20job",
               "302 Found, pointing to " + Peer().Url("/new%20job") + " (not followed)"},
          Case{"code=302&to=https://tws.example.com/ap%09i",
               "302 Found, pointing to https://tws.example.com/api (not followed)"},
          Case{"code=302&to=%23top",
               "302 Found, pointing to " + Peer().Url("/redirect/...?...") + " (not followed)"},
          Case{"code=302&to=", "302 Found"},
          // A reason phrase beyond ASCII, as Latin-1 bytes and as UTF-8 ones, is shown as text
          // whole, its control characters as they came (the log escapes them).
          Case{"code=302&reason=Gefunden%20%C3%BCber%20X&to=/x",
               "302 Gefunden \xC3\xBC"
               "ber X, pointing to "
                   + Peer().Url("/x") + " (not followed)"},
          Case{"code=302&reason=Gefunden%20%C3%83%C2%BCber%20X&to=/x",
               "302 Gefunden \xC3\xBC"
               "ber X, pointing to "
                   + Peer().Url("/x") + " (not followed)"},
          Case{"code=302&reason=Found%7F%1B[31m%C2%9B&to=/x",
               "302 Found\x7F\x1B[31m\xC2\x9B, pointing to " + Peer().Url("/x") + " (not followed)"},
          // A status without a reason phrase is its code alone.
          Case{"code=399&to=/x", "399, pointing to " + Peer().Url("/x") + " (not followed)"}}) {
        EXPECT_EQ(Get(std::string("/redirect/1?") + redirect.query), Result::kHTTPStatus) << redirect.query;
        EXPECT_EQ(http.LastError(), redirect.shown);
    }
}

TEST_F(KitHTTP, ChunkedAnswerArrivesWhole)
{
    EXPECT_EQ(Get("/bytes/300000?chunked=1"), 0) << http.LastError();
    EXPECT_EQ(http.Received(), Generated(300000));
    for (const auto& transfer : http.Events(Event::kTransfer))
        EXPECT_EQ(transfer.percent, 0);  // no length announced
}

TEST_F(KitHTTP, SixMiBAnswerIntoEventsAndIntoAFile)
{
    const std::size_t size = 6 << 20;
    EXPECT_EQ(Get("/bytes/6291456"), 0) << http.LastError();
    EXPECT_EQ(http.Received() == Generated(size), true);

    http.ClearEvents();
    const std::string target = folder.File("six.bin");
    ASSERT_EQ(http.SetText(Property::kLocalFile, target), 0);
    EXPECT_EQ(Get("/bytes/6291456"), 0) << http.LastError();
    EXPECT_EQ(ReadFile(target) == Generated(size), true);
    const auto transfers = http.Events(Event::kTransfer);
    ASSERT_FALSE(transfers.empty());
    EXPECT_EQ(transfers.back().bytes, int64_t(size));
    EXPECT_EQ(transfers.back().percent, 100);
    EXPECT_EQ(http.Received(), "");  // the bytes went to the file only
}

TEST_F(KitHTTP, ResponseFileIsWrittenOnlyForSuccess)
{
    const std::string kept = folder.File("kept.txt");
    WriteFile(kept, "old");
    ASSERT_EQ(http.SetText(Property::kLocalFile, kept), 0);
    EXPECT_EQ(Get("/status/404"), Result::kHTTPStatus);
    EXPECT_EQ(ReadFile(kept), "old");
    EXPECT_EQ(http.Received(), "status 404");

    const std::string fresh = folder.File("fresh.txt");
    ASSERT_EQ(http.SetText(Property::kLocalFile, fresh), 0);
    EXPECT_EQ(Get("/status/500"), Result::kHTTPStatus);
    EXPECT_FALSE(Exists(fresh));

    ASSERT_EQ(http.SetText(Property::kLocalFile, folder.File("no-such-folder/file")), 0);
    EXPECT_EQ(Get("/bytes/10"), Result::kResponseFile);
}

// Answers of 2xx that are not the whole file a GET without a range asked for.
struct PartialAnswerCase {
    const char* name;
    const char* path;
    const char* lastError;
    const char* body;
};

class KitHTTPNotTheWholeFile : public KitHTTP, public ::testing::WithParamInterface<PartialAnswerCase> {};

TEST_P(KitHTTPNotTheWholeFile, FailsWithItsStatusAndLeavesTheEarlierFile)
{
    const std::string target = folder.File("target.bin");
    WriteFile(target, "earlier");
    ASSERT_EQ(http.SetText(Property::kLocalFile, target), 0);
    EXPECT_EQ(Get(GetParam().path), Result::kHTTPStatus);
    EXPECT_EQ(http.LastError(), GetParam().lastError);
    EXPECT_EQ(http.Received(), GetParam().body);
    EXPECT_EQ(ReadFile(target), "earlier");
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"target.bin"});
}

const PartialAnswerCase kPartialAnswers[] = {
    {"PartialContent", "/status/206?body=0123456789&header=Content-Range:bytes%200-9/1000",
     "206 Partial Content", "0123456789"},
    {"NoContent", "/status/204?body=", "204 No Content", ""},
    {"ResetContent", "/status/205?body=", "205 Reset Content", ""},
    {"Created", "/status/201", "201 Created", "status 201"},
    {"Accepted", "/status/202", "202 Accepted", "status 202"},
};

INSTANTIATE_TEST_SUITE_P(Answers, KitHTTPNotTheWholeFile, ::testing::ValuesIn(kPartialAnswers),
                         [](const ::testing::TestParamInfo<PartialAnswerCase>& info) {
                             return info.param.name;
                         });

TEST_F(KitHTTP, FileTakesTheWholeBodyOfA203AndThePartOfARangeAskedFor)
{
    const std::string target = folder.File("target.bin");
    WriteFile(target, "earlier");
    ASSERT_EQ(http.SetText(Property::kLocalFile, target), 0);
    EXPECT_EQ(Get("/status/203?body=whole"), 0) << http.LastError();
    EXPECT_EQ(ReadFile(target), "whole");

    ASSERT_EQ(http.SetText(Property::kRange, "10-19"), 0);
    EXPECT_EQ(Get("/bytes/1000"), 0) << http.LastError();
    EXPECT_EQ(ReadFile(target), WebServiceStandIn::GeneratedContent(10, 10));

    // A server that ignores the range sends the whole file.
    ASSERT_EQ(http.SetText(Property::kRange, "10-19"), 0);
    EXPECT_EQ(Get("/bytes/1000?norange=1"), 0) << http.LastError();
    EXPECT_EQ(ReadFile(target), Generated(1000));
}

// Bodies arrive decoded; a range counts the bytes as the server sends them, so it asks for them
// unencoded, unless the caller names codings itself.
TEST_F(KitHTTP, ContentCodingsAreOfferedAndDecodedButNotForARange)
{
    auto offered = [this] {
        http.ClearEvents();
        return EchoHeader(Echo(Method::kGet), "Accept-Encoding");
    };
    EXPECT_EQ(offered(), IPWorksKit::DecodedCodings());
    EXPECT_NE(IPWorksKit::DecodedCodings().find("gzip"), std::string::npos);
    http.ClearEvents();
    EXPECT_EQ(Get("/bytes/1000?coding=gzip"), 0) << http.LastError();
    EXPECT_EQ(http.Received(), Generated(1000));

    ASSERT_EQ(http.SetText(Property::kRange, "0-"), 0);
    EXPECT_EQ(offered(), "identity");
    ASSERT_EQ(http.SetText(Property::kOtherHeaders, "Accept-Encoding: gzip"), 0);
    EXPECT_EQ(offered(), "gzip");
}

// A field folded over two lines (obs-fold) is one field: the coding named on its second line counts.
TEST_F(KitHTTP, AContentEncodingFoldedOverTwoLinesIsReadWhole)
{
    for (const char* coding : {"gzip", "zstd"}) {
        http.ClearEvents();
        EXPECT_EQ(Get(std::string("/bytes/5000?fold=1&coding=") + coding), 0) << http.LastError();
        EXPECT_TRUE(http.Received() == Generated(5000)) << coding << " saved as it came";
    }
}

struct UndecodableCase {
    const char* name;
    const char* path;
    const char* text;  // a piece of the last error
};

class KitHTTPUndecodable : public KitHTTP, public ::testing::WithParamInterface<UndecodableCase> {};

TEST_P(KitHTTPUndecodable, SuccessFailsWithItsCodingNamedAndLeavesTheEarlierFile)
{
    const std::string target = folder.File("target.bin");
    WriteFile(target, "earlier");
    ASSERT_EQ(http.SetText(Property::kLocalFile, target), 0);
    EXPECT_EQ(Get(GetParam().path), Result::kContentCoding);
    EXPECT_NE(http.LastError().find(GetParam().text), std::string::npos) << http.LastError();
    EXPECT_EQ(ReadFile(target), "earlier");
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"target.bin"});
}

const UndecodableCase kUndecodable[] = {
    {"UnknownCoding", "/bytes/1000?coding=compress", "its content coding \"compress\" is not one of"},
    {"UnknownCodingAfterAKnownOne", "/status/200?header=Content-Encoding:gzip,%20x-frob",
     "its content coding \"x-frob\" is not one of"},
    {"BrokenGzip", "/bytes/1000?coding=gzip&broken=1", "its content coding \"gzip\" is broken ("},
    {"ClearTextUnderGzip", "/status/200?body=plain%20text&header=Content-Encoding:gzip",
     "its content coding \"gzip\" is broken ("},
};

INSTANTIATE_TEST_SUITE_P(Codings, KitHTTPUndecodable, ::testing::ValuesIn(kUndecodable),
                         [](const ::testing::TestParamInfo<UndecodableCase>& info) {
                             return info.param.name;
                         });

// A coded body counts only when each coded stream in it reached its end; what follows the end is no
// content, except further gzip members and zstd frames.
struct CodingOnTheWire {
    const char* name;
    const char* query;  // as ?coding= names it
    bool series;        // its data may be a series of streams
};

struct BodyForm {
    const char* name;
    const char* form;  // as ?form= names it
    bool whole;        // a whole stream, with what may follow one
};

const CodingOnTheWire kCodingsOnTheWire[] = {
    {"Gzip", "gzip", true},        {"XGzip", "x-gzip", true},
    {"Deflate", "deflate", false}, {"RawDeflate", "deflate&raw=1", false},
    {"Brotli", "br", false},       {"Zstd", "zstd", true},
};

const BodyForm kBodyForms[] = {
    {"Whole", "whole", true},
    {"CutShort", "short", false},
    {"CutInTheHeader", "header", false},
    {"CutAtABlockBoundary", "block", false},
    {"CutBeforeItsLastFourBytes", "end", false},
    {"Empty", "empty", false},
    {"FollowedByOtherBytes", "trailing", true},
    {"TwoStreams", "streams", true},
};

void PrintTo(const CodingOnTheWire& inCoding, std::ostream* outStream)
{
    *outStream << inCoding.query;
}

void PrintTo(const BodyForm& inForm, std::ostream* outStream)
{
    *outStream << inForm.form;
}

class KitHTTPCodedBody : public KitHTTP,
                         public ::testing::WithParamInterface<std::tuple<CodingOnTheWire, BodyForm>> {};

TEST_P(KitHTTPCodedBody, IsSavedOnlyWhenItsCodedDataReachedItsEnd)
{
    const auto& [coding, form] = GetParam();
    const bool zstdFrames = std::string(coding.query) == "zstd";
    const std::string target = folder.File("target.bin");
    ASSERT_EQ(http.SetText(Property::kLocalFile, target), 0);
    // With the length of what is sent, and in chunks with a proper last chunk: the transfer is whole.
    for (const std::string transfer : {"", "chunked=1&"}) {
        SCOPED_TRACE(transfer);
        WriteFile(target, "earlier");
        const int result =
            Get("/bytes/1000000?" + transfer + "coding=" + coding.query + "&form=" + form.form);
        // zstd reads what follows a frame as a further frame: other bytes are none.
        const bool trailingFrame = zstdFrames && std::string(form.form) == "trailing";
        if (form.whole && !trailingFrame) {
            EXPECT_EQ(result, 0) << http.LastError();
            EXPECT_TRUE(ReadFile(target) == Generated(1000000)) << ReadFile(target).size();
        } else {
            EXPECT_EQ(result, Result::kContentCoding);
            const std::string reason =
                trailingFrame ? "Unknown frame descriptor" : "the body ends before its coded data does";
            EXPECT_NE(http.LastError().find("\" is broken (" + reason + ")"), std::string::npos)
                << http.LastError();
            EXPECT_EQ(ReadFile(target), "earlier");
        }
        EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"target.bin"});
    }
}

// Each coding in each form; two streams only where its data may be a series of them (for the others a
// second stream is bytes after the end of the first).
std::vector<std::tuple<CodingOnTheWire, BodyForm>> CodedBodyCases()
{
    std::vector<std::tuple<CodingOnTheWire, BodyForm>> cases;
    for (const CodingOnTheWire& coding : kCodingsOnTheWire) {
        for (const BodyForm& form : kBodyForms) {
            if (coding.series || std::string(form.form) != "streams")
                cases.emplace_back(coding, form);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Forms, KitHTTPCodedBody, ::testing::ValuesIn(CodedBodyCases()),
                         [](const ::testing::TestParamInfo<std::tuple<CodingOnTheWire, BodyForm>>& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// Into memory, as for a file: a cut body is no answer.
TEST_F(KitHTTP, CutCodedBodyIntoMemoryFails)
{
    EXPECT_EQ(Get("/bytes/1000000?coding=gzip&form=short"), Result::kContentCoding);
    EXPECT_NE(http.LastError().find("its content coding \"gzip\" is broken"), std::string::npos)
        << http.LastError();
}

// Labels that name no coding at all: the body was never encoded, and is saved as it came.
struct NoCodingCase {
    const char* name;
    const char* labels;  // as the query carries them
};

void PrintTo(const NoCodingCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.labels;
}

class KitHTTPNoCoding : public KitHTTP, public ::testing::WithParamInterface<NoCodingCase> {};

TEST_P(KitHTTPNoCoding, BodyIsSavedAsItCame)
{
    const std::string target = folder.File("target.bin");
    WriteFile(target, "earlier");
    ASSERT_EQ(http.SetText(Property::kLocalFile, target), 0);
    for (const std::string transfer : {"", "chunked=1&"}) {
        EXPECT_EQ(Get("/bytes/100000?" + transfer + "coding=" + GetParam().labels), 0) << http.LastError();
        EXPECT_EQ(ReadFile(target), Generated(100000)) << transfer;
    }
}

const NoCodingCase kNoCodings[] = {
    {"Charset", "utf-8"},
    {"Binary", "binary"},
    {"None", "none"},
    {"BesideIdentity", "UTF-8,%20identity"},
    {"TwoLabels", "binary,%20x-frob"},
};

INSTANTIATE_TEST_SUITE_P(Labels, KitHTTPNoCoding, ::testing::ValuesIn(kNoCodings),
                         [](const ::testing::TestParamInfo<NoCodingCase>& info) { return info.param.name; });

// An answer that is no success fails with its status, whatever its body.
TEST_F(KitHTTP, ErrorPageInAnUnknownCodingKeepsItsStatus)
{
    EXPECT_EQ(Get("/status/404?header=Content-Encoding:compress"), Result::kHTTPStatus);
    EXPECT_EQ(http.LastError(), "404 Not Found");
    EXPECT_EQ(Get("/redirect/1?code=302"), Result::kHTTPStatus);
}

// libcurl reads "HTTP/2 <any number>" on an HTTP/1.1 connection, and 4294967496 as 200.
TEST_F(KitHTTP, AStatusLineWithoutAStatusOfThreeDigitsIsNoAnswer)
{
    const std::string target = folder.File("target.bin");
    WriteFile(target, "earlier");
    ASSERT_EQ(http.SetText(Property::kLocalFile, target), 0);
    for (const std::string line : {"HTTP/2 4294967496 OK", "HTTP/2 -200 OK", "HTTP/2 20 OK"}) {
        std::string query = line;
        std::replace(query.begin(), query.end(), ' ', '+');
        EXPECT_EQ(Get("/raw?body=hi&status_line=" + query), Result::kHTTPStatus) << line;
        EXPECT_EQ(http.LastError(), "The answer's status line names no status: " + line);
        EXPECT_EQ(http.Text(Property::kStatusLine), "");
    }
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"target.bin"});
    EXPECT_EQ(ReadFile(target), "earlier");
    EXPECT_EQ(Get("/raw?body=hi&status_line=HTTP/2++200"), 0) << http.LastError();
    EXPECT_EQ(ReadFile(target), "hi");
}

// An answer whose connection closes inside its head is none: libcurl takes one that ends after its
// status line for a whole answer without a body, and the length of a head cut later for a body's.
struct CutHeadCase {
    const char* name;
    int headBytes;  // of "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n"
    const char* failure;
};

void PrintTo(const CutHeadCase& cut, std::ostream* out)
{
    *out << cut.headBytes << " bytes";
}

class KitHTTPCutHead : public KitHTTP, public ::testing::WithParamInterface<CutHeadCase> {};

TEST_P(KitHTTPCutHead, FailsSayingWhatCame)
{
    const std::string target = folder.File("target.bin");
    ASSERT_EQ(http.SetText(Property::kLocalFile, target), 0);
    EXPECT_EQ(Get("/raw?body=hi&head_bytes=" + std::to_string(GetParam().headBytes)),
              Result::kConnectionDropped);
    EXPECT_EQ(http.LastError(), GetParam().failure);
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, KitHTTPCutHead,
    ::testing::Values(
        CutHeadCase{"InsideTheStatusLine", 10,
                    "The answer ended inside its status line, after 10 bytes without a line end"},
        CutHeadCase{"BeforeTheStatusLinesEnd", 15,
                    "The answer ended inside its status line, after 15 bytes without a line end"},
        CutHeadCase{"AfterTheStatusLine", 17, "The answer ended inside its head, after \"HTTP/1.1 200 OK\""},
        CutHeadCase{"InsideItsFields", 40,
                    "The answer ended inside its head, after \"HTTP/1.1 200 OK\" and 1 header "
                    "field"},
        CutHeadCase{"BeforeItsEnd", 55,
                    "The answer ended inside its head, after \"HTTP/1.1 200 OK\" and 2 header "
                    "fields"}),
    [](const ::testing::TestParamInfo<CutHeadCase>& info) { return info.param.name; });

// The status line that a failure's text quotes keeps what a terminal or a log reader would act on,
// escaped as the log escapes file names: an escape character, a line separator.
TEST_F(KitHTTP, AQuotedStatusLineKeepsItsControlCharactersEscaped)
{
    // "HTTP/1.1 200 O", ESC, "K", U+2028 and the line's end: 21 bytes.
    EXPECT_EQ(Get("/raw?body=hi&status_line=HTTP/1.1+200+O%1BK%E2%80%A8&head_bytes=21"),
              Result::kConnectionDropped);
    EXPECT_EQ(http.LastError(),
              "The answer ended inside its head, after \"HTTP/1.1 200 O\\x1BK\\xE2\\x80\\xA8\"");
}

// No disk has room for 2^63 bytes: such a length says nothing, and the body is kept as it comes.
TEST_F(KitHTTP, ALengthBeyondWhatANumberHoldsAnnouncesNothing)
{
    const std::string target = folder.File("target.bin");
    ASSERT_EQ(http.SetText(Property::kLocalFile, target), 0);
    EXPECT_EQ(Get("/raw?body=hi&length=99999999999999999999"), 0) << http.LastError();
    EXPECT_EQ(ReadFile(target), "hi");
}

// A trailer of a chunked answer is no head of another answer, whatever it starts with.
TEST_F(KitHTTP, TrailersChangeNothingOfTheAnswer)
{
    const std::string file = folder.File("upload.bin");
    WriteFile(file, Generated(4 << 20));
    ASSERT_EQ(http.SetText(Property::kAttachedFile, file), 0);
    EXPECT_EQ(Request(Method::kPost, "/raw?status_line=HTTP/1.1+500+Refused&body=no&trailer=HTTP/1.1:+x"),
              Result::kHTTPStatus)
        << http.LastError();
    EXPECT_EQ(http.LastError(), "500 Refused");
}

TEST_F(KitHTTP, WithoutAResponseFileEveryTwoHundredAnswerSucceeds)
{
    EXPECT_EQ(Get("/status/204?body="), 0) << http.LastError();
    EXPECT_EQ(http.Received(), "");
    EXPECT_EQ(Get("/status/206?body=0123456789&header=Content-Range:bytes%200-9/1000"), 0);
    EXPECT_EQ(http.Received(), "0123456789");
}

struct BrokenAnswerCase {
    const char* name;
    const char* path;
    bool earlierFile;
    int result;
};

class KitHTTPBrokenAnswer : public KitHTTP, public ::testing::WithParamInterface<BrokenAnswerCase> {};

TEST_P(KitHTTPBrokenAnswer, LeavesTheEarlierFileAsItWasAndNoPartBehind)
{
    const std::string target = folder.File("target.bin");
    if (GetParam().earlierFile)
        WriteFile(target, "earlier");
    ASSERT_EQ(http.SetText(Property::kLocalFile, target), 0);
    EXPECT_EQ(Get(GetParam().path), GetParam().result) << http.LastError();
    EXPECT_EQ(FolderNames(folder.Path()),
              GetParam().earlierFile ? std::vector<std::string>{"target.bin"} : std::vector<std::string>{});
    if (GetParam().earlierFile) {
        EXPECT_EQ(ReadFile(target), "earlier");
    }
}

const BrokenAnswerCase kBrokenAnswers[] = {
    {"CutAfterTenOfAThousandBytesOverAnEarlierFile", "/bytes/1000?cut=10", true, Result::kConnectionDropped},
    {"CutAfterTenOfAThousandBytesIntoANewFile", "/bytes/1000?cut=10", false, Result::kConnectionDropped},
    {"CutChunkedAnswerOverAnEarlierFile", "/bytes/300000?chunked=1&cut=1000", true,
     Result::kConnectionDropped},
    {"ClosedBeforeAnyAnswerOverAnEarlierFile", "/close", true, Result::kConnectionDropped},
};

INSTANTIATE_TEST_SUITE_P(Answers, KitHTTPBrokenAnswer, ::testing::ValuesIn(kBrokenAnswers),
                         [](const ::testing::TestParamInfo<BrokenAnswerCase>& info) {
                             return info.param.name;
                         });

TEST_F(KitHTTP, WholeAnswerGrowsInAPrivateFileBesideTheTargetThatThenTakesItsPlace)
{
    const std::string target = folder.File("target.bin");
    WriteFile(target, "earlier");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(http.SetText(Property::kLocalFile, target), 0);
    std::vector<std::string> namesWhileWriting;
    mode_t modeWhileWriting = 0;
    std::string targetWhileWriting;
    http.answer = [&](const kittest::Event& event) {
        if (event.id == Event::kTransfer && namesWhileWriting.empty()) {
            namesWhileWriting = FolderNames(folder.Path());
            for (const std::string& name : namesWhileWriting) {
                if (name != "target.bin")
                    modeWhileWriting = ModeOf(folder.File(name));
            }
            targetWhileWriting = ReadFile(target);
        }
        return 0;
    };
    EXPECT_EQ(Get("/bytes/300000"), 0) << http.LastError();
    ASSERT_EQ(namesWhileWriting.size(), 2u);
    EXPECT_EQ(modeWhileWriting, 0600u);
    EXPECT_EQ(targetWhileWriting, "earlier");
    EXPECT_EQ(ReadFile(target) == Generated(300000), true);
    EXPECT_EQ(ModeOf(target), 0640u);  // a replaced file keeps its permissions
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"target.bin"});

    // A new file gets what the umask gives new files.
    const mode_t mask = umask(022);
    umask(mask);
    const std::string fresh = folder.File("fresh.bin");
    ASSERT_EQ(http.SetText(Property::kLocalFile, fresh), 0);
    EXPECT_EQ(Get("/bytes/10"), 0) << http.LastError();
    EXPECT_EQ(ModeOf(fresh), 0666u & ~mask);
}

// A disk of 8 MiB: the default reserve (1 GiB at least) is more than it has.
struct ReserveCase {
    const char* name;
    const char* setting;  // empty: the default reserve
    const char* path;
    int result;
    const char* lastError;  // the start of it
};

class KitHTTPFreeSpaceReserve : public KitHTTP, public ::testing::WithParamInterface<ReserveCase> {};

TEST_P(KitHTTPFreeSpaceReserve, StopsADownloadBeforeItEatsIntoTheReserve)
{
    travok::testing::RunOnSmallFileSystem(8 * kMiB, [&](const std::string& inDisk) {
        const std::string target = inDisk + "/target.bin";
        WriteFile(target, "earlier");
        if (*GetParam().setting != '\0') {
            ASSERT_EQ(http.Do(Method::kConfig, {GetParam().setting}), 0) << http.LastError();
        }
        ASSERT_EQ(http.SetText(Property::kLocalFile, target), 0);
        EXPECT_EQ(Get(GetParam().path), GetParam().result) << http.LastError();
        EXPECT_EQ(http.LastError().rfind(GetParam().lastError, 0), 0u) << http.LastError();
        EXPECT_EQ(FolderNames(inDisk), std::vector<std::string>{"target.bin"});
        if (GetParam().result != 0) {
            EXPECT_EQ(ReadFile(target), "earlier");
        }
    });
}

const ReserveCase kReserveCases[] = {
    {"DefaultReserveRefusesAnAnnouncedBody", "", "/bytes/1000", Result::kDiskSpace,
     "only 7 MiB would be left on /"},
    {"DefaultReserveStopsABodyWithoutLength", "", "/endless", Result::kDiskSpace,
     "only 7 MiB would be left on /"},
    {"AnnouncedLengthBeyondTheReserve", "FreeSpaceReserveMiB=4", "/bytes/6291456", Result::kDiskSpace,
     "only 1 MiB would be left on /"},
    {"AnnouncedLengthBeyondTheFreeSpace", "FreeSpaceReserveMiB=4", "/bytes/16777217", Result::kDiskSpace,
     "it needs 17 MiB, only 7 MiB are free on /"},
    {"EndlessBodyStopsAtTheReserve", "FreeSpaceReserveMiB=4", "/endless", Result::kDiskSpace,
     "only 3 MiB would"},
    {"EndlessBodyFillsTheDiskWithoutReserve", "FreeSpaceReserveMiB=0", "/endless", Result::kDiskSpace,
     "no space is left on /"},
    {"BodyThatLeavesTheReserveArrives", "FreeSpaceReserveMiB=4", "/bytes/1048576", 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Downloads, KitHTTPFreeSpaceReserve, ::testing::ValuesIn(kReserveCases),
                         [](const ::testing::TestParamInfo<ReserveCase>& info) { return info.param.name; });

TEST_F(KitHTTP, RefusedPortIsConnectionRefused)
{
    EXPECT_EQ(http.Do(Method::kGet,
                      {"http://127.0.0.1:" + std::to_string(travok::testing::UnusedLoopbackPort()) + "/"}),
              Result::kConnectionRefused);
    const auto connected = http.Events(Event::kConnected);
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].number, Result::kConnectionRefused);
    ASSERT_EQ(http.Events(Event::kError).size(), 1u);
    EXPECT_EQ(http.Events(Event::kError)[0].text, http.LastError());
}

// With no descriptor left for a socket, libcurl says only that it could not connect: the failure
// names the cause, and nothing was refused. The request runs in a child process whose descriptors are
// used up.
TEST_F(KitHTTP, WithoutADescriptorForASocketTheFailureNamesTheCause)
{
    const std::string unused =
        "http://127.0.0.1:" + std::to_string(travok::testing::UnusedLoopbackPort()) + "/";
    travok::testing::ChildProcess child([&](travok::testing::ChildProcess::Side& ioSide) {
        // The handle's own descriptors are made while there are some.
        if (Get("/bytes/10") != 0)
            return 2;
        rlimit limit = {};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 64;
        setrlimit(RLIMIT_NOFILE, &limit);
        while (open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
        }
        const int result = http.Do(Method::kGet, {unused});
        ioSide.Report(http.LastError());
        return result == Result::kTooManyOpenFiles ? 0 : 3;
    });
    EXPECT_EQ(child.Wait(), 0) << child.Report();
    EXPECT_NE(child.Report().find("Couldn't connect to server (no socket: Too many open files)"),
              std::string::npos)
        << child.Report();
}

TEST_F(KitHTTP, UnknownHostIsHostNotFound)
{
    EXPECT_EQ(http.Do(Method::kGet, {"http://travok-test.invalid/"}), Result::kHostNotFound);
    // The handle serves the next request as before.
    EXPECT_EQ(Get("/bytes/300000"), 0) << http.LastError();
    EXPECT_EQ(http.Received().size(), 300000u);
}

TEST_F(KitHTTP, URLsOfOtherSchemesOrWithoutHostAreRefused)
{
    EXPECT_EQ(http.Do(Method::kGet, {"ftp://127.0.0.1/file"}), Result::kBadScheme);
    EXPECT_EQ(http.Do(Method::kGet, {"127.0.0.1/file"}), Result::kBadScheme);
    EXPECT_EQ(http.Do(Method::kGet, {"http://:80/file"}), Result::kNoHost);
}

TEST_F(KitHTTP, InterruptFromAnotherThreadEndsTheRequestAndRemovesThePartialFile)
{
    const std::string target = folder.File("partial.bin");
    ASSERT_EQ(http.SetText(Property::kLocalFile, target), 0);
    std::atomic<bool> receiving{false};
    http.answer = [&receiving](const kittest::Event& event) {
        if (event.id == Event::kTransfer && event.bytes > 0)
            receiving = true;
        return 0;
    };
    std::thread interrupter([&] {
        while (!receiving)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(http.Do(Method::kInterrupt), 0);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get("/bytes/50000000?rate=2000000"), Result::kTimeout);
    interrupter.join();
    EXPECT_EQ(http.LastError(), "Operation interrupted");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(Exists(target));
    // The next request runs normally.
    EXPECT_EQ(Get("/status/200"), 0);
}

TEST_F(KitHTTP, NothingMovingForTheTimeOutEndsTheRequest)
{
    ASSERT_EQ(http.SetInt(Property::kTimeout, 1), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get("/stall?seconds=10"), Result::kTimeout);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::seconds(1));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    // An answer that stops half way counts the same.
    EXPECT_EQ(Get("/bytes/100000?stall=10"), Result::kTimeout);
}

TEST_F(KitHTTP, ServerClosingWithoutAnswerDropsTheConnection)
{
    EXPECT_EQ(Get("/close"), Result::kConnectionDropped);
}

TEST_F(KitHTTP, AnExceptionFromTheUsersHandlerNeverCrossesLibcurl)
{
    http.answer = [](const kittest::Event& event) -> int {
        if (event.id == Event::kTransfer)
            throw std::runtime_error("handler broke");
        return 0;
    };
    EXPECT_EQ(Get("/bytes/100000"), IPWORKS_ERROR_INTERNAL);
    EXPECT_NE(http.LastError().find("handler broke"), std::string::npos);
    http.answer = [](const kittest::Event& event) { return event.id == Event::kTransfer ? 1 : 0; };
    EXPECT_EQ(Get("/bytes/100000"), IPWORKS_ERROR_ABORTED_BY_EVENT);
}

TEST_F(KitHTTP, PostAndPutSendTheirBodies)
{
    ASSERT_EQ(http.SetBytes(Property::kPostData, std::string("a\0b=c", 5)), 0);
    ASSERT_EQ(http.SetText(Property::kContentType, "application/x-test"), 0);
    json echo = Echo(Method::kPost);
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["body"], std::string("a\0b=c", 5));
    EXPECT_EQ(EchoHeader(echo, "Content-Type"), "application/x-test");
    EXPECT_EQ(EchoHeader(echo, "Expect"), "(none)");

    http.ClearEvents();
    const std::string file = folder.File("upload.bin");
    WriteFile(file, Generated(1 << 20));
    ASSERT_EQ(http.SetText(Property::kAttachedFile, file), 0);
    echo = Echo(Method::kPut);
    EXPECT_EQ(echo["method"], "PUT");
    EXPECT_EQ(echo["body_size"], 1 << 20);
    const auto sent = http.Events(Event::kTransfer);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().number, 0);  // the request body's progress comes first
    EXPECT_EQ(http.Events(Event::kStartTransfer).front().number, 0);

    // Chunked transfer coding when configured.
    http.ClearEvents();
    ASSERT_EQ(http.Do(Method::kConfig, {"UseChunkedEncoding=true"}), 0);
    ASSERT_EQ(http.Do(Method::kConfig, {"ChunkSize=4096"}), 0);
    echo = Echo(Method::kPut);
    EXPECT_EQ(echo["chunked"], true);
    EXPECT_EQ(echo["body_size"], 1 << 20);
}

TEST_F(KitHTTP, PostWithoutBodySendsNoContentType)
{
    json echo = Echo(Method::kPost);
    EXPECT_EQ(echo["body_size"], 0);
    EXPECT_EQ(EchoHeader(echo, "Content-Type"), "(none)");
    EXPECT_EQ(EchoHeader(echo, "Content-Length"), "0");
}

TEST_F(KitHTTP, MissingAttachedFileFailsBeforeSending)
{
    ASSERT_EQ(http.SetText(Property::kAttachedFile, folder.File("missing.bin")), 0);
    EXPECT_EQ(Request(Method::kPut, "/echo"), Result::kRequestFile);
    EXPECT_TRUE(http.Events().empty());
}

TEST_F(KitHTTP, HeadAndDeleteCarryNoBody)
{
    EXPECT_EQ(Request(Method::kHead, "/bytes/1000"), 0);
    EXPECT_TRUE(http.Events(Event::kTransfer).empty());
    ASSERT_EQ(http.Int(Property::kHeaderCount), 5);
    bool sawLength = false;
    for (int i = 0; i < http.Int(Property::kHeaderCount); ++i) {
        if (http.Text(Property::kHeaderName, i) == "Content-Length")
            sawLength = http.Text(Property::kHeaderValue, i) == "1000";
    }
    EXPECT_TRUE(sawLength);
    EXPECT_EQ(Echo(Method::kDelete)["method"], "DELETE");
}

TEST_F(KitHTTP, HeaderLinesAndAuthorizationSchemes)
{
    ASSERT_EQ(http.SetText(Property::kOtherHeaders, "X-One: 1\r\nX-Two: two\n"), 0);
    ASSERT_EQ(http.SetInt(Property::kAuthScheme, 6), 0);
    ASSERT_EQ(http.SetText(Property::kAuthorization, "Bearer token-1"), 0);
    json echo = Echo(Method::kGet);
    EXPECT_EQ(EchoHeader(echo, "X-One"), "1");
    EXPECT_EQ(EchoHeader(echo, "X-Two"), "two");
    EXPECT_EQ(EchoHeader(echo, "Authorization"), "Bearer token-1");

    http.ClearEvents();
    ASSERT_EQ(http.SetInt(Property::kAuthScheme, 0), 0);
    ASSERT_EQ(http.SetText(Property::kUser, "user"), 0);
    ASSERT_EQ(http.SetText(Property::kPassword, "secret"), 0);
    echo = Echo(Method::kGet);
    EXPECT_EQ(EchoHeader(echo, "Authorization"), "Basic dXNlcjpzZWNyZXQ=");
}

// The authorization goes into a header line as it stands: a line end in it would add lines of its
// own to the request.
class KitHTTPAuthorization : public KitHTTP,
                             public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(KitHTTPAuthorization, WithAControlCharacterIsRefusedAndNeverSent)
{
    ASSERT_EQ(http.SetInt(Property::kAuthScheme, 6), 0);
    ASSERT_EQ(http.SetText(Property::kAuthorization, "Bearer token-1"), 0);
    EXPECT_EQ(http.SetText(Property::kAuthorization, GetParam().second), IPWORKS_ERROR_INVALID_VALUE);
    EXPECT_EQ(http.LastError(), "HTTP: the authorization holds a control character");
    const json echo = Echo(Method::kGet);
    EXPECT_EQ(EchoHeader(echo, "Authorization"), "Bearer token-1");
    EXPECT_EQ(EchoHeader(echo, "X-Injected"), "(none)");
}

INSTANTIATE_TEST_SUITE_P(Values, KitHTTPAuthorization,
                         ::testing::Values(std::make_pair("LineEnd", "Bearer t\r\nX-Injected: yes"),
                                           std::make_pair("LineFeed", "Bearer t\nX-Injected: yes"),
                                           std::make_pair("CarriageReturn", "Bearer t\rX-Injected: yes"),
                                           std::make_pair("Delete", "Bearer t\x7f")),
                         [](const auto& info) { return std::string(info.param.first); });

TEST_F(KitHTTP, CredentialsNeverFollowARedirectToAnotherServer)
{
    HTTPTestPeer other;
    ASSERT_EQ(http.SetInt(Property::kProperty21, 1), 0);
    ASSERT_EQ(http.SetInt(Property::kAuthScheme, 6), 0);
    ASSERT_EQ(http.SetText(Property::kAuthorization, "Bearer token-1"), 0);
    EXPECT_EQ(Get("/redirect/1?to=" + other.Url("/echo")), 0) << http.LastError();
    EXPECT_EQ(EchoHeader(json::parse(http.Received()), "Authorization"), "(none)");
}

TEST_F(KitHTTP, URLPartsReadAndReplaceTheURL)
{
    ASSERT_EQ(http.SetText(Property::kURL, "https://example.invalid:8443/a?b=c"), 0);
    EXPECT_EQ(http.Int(Property::kProperty59), 8443);
    EXPECT_EQ(http.Text(Property::kProperty60), "https");
    EXPECT_EQ(http.Text(Property::kProperty61), "example.invalid");
    ASSERT_EQ(http.SetInt(Property::kProperty59, 9000), 0);
    EXPECT_EQ(http.Text(Property::kURL), "https://example.invalid:9000/a?b=c");
}

// Over TLS with a self-signed certificate for 127.0.0.1.
class KitHTTPS : public travok::testing::HTTPSTestPeerSuite {
protected:
    std::vector<std::string> Statuses()
    {
        std::vector<std::string> statuses;
        for (const auto& event : https.Events(Event::kSSLServerAuthentication))
            statuses.push_back(event.text);
        return statuses;
    }

    KitClient https{KITTEST_ENTRY_POINTS(HTTP)};
};

TEST_F(KitHTTPS, UntrustedCertificateIsRefusedUnlessTheHandlerAcceptsIt)
{
    EXPECT_EQ(https.Do(Method::kGet, {Peer().Url("/status/200")}), Result::kCertificate);
    ASSERT_EQ(Statuses().size(), 1u);
    EXPECT_NE(Statuses()[0], "OK");
    EXPECT_NE(https.LastError().find(Statuses()[0]), std::string::npos);
    EXPECT_TRUE(https.Events(Event::kStartTransfer).empty());  // nothing was asked

    https.ClearEvents();
    https.acceptCertificate = [](const std::string&, int) { return 1; };
    EXPECT_EQ(https.Do(Method::kGet, {Peer().Url("/status/200")}), 0) << https.LastError();
    EXPECT_EQ(https.Received(), "status 200");
}

TEST_F(KitHTTPS, CertificateTheSystemStoreTrustsIsOkForItsHostOnly)
{
    const travok::testing::ScopedVariable trusted("SSL_CERT_FILE", CertificateFile());
    EXPECT_EQ(https.Do(Method::kGet, {Peer().Url("/status/200")}), 0) << https.LastError();
    EXPECT_EQ(Statuses(), std::vector<std::string>{"OK"});

    https.ClearEvents();
    const std::string byName = "https://localhost:" + std::to_string(Peer().Port()) + "/status/200";
    EXPECT_EQ(https.Do(Method::kGet, {byName}), Result::kCertificate);
    ASSERT_EQ(Statuses().size(), 1u);
    EXPECT_EQ(Statuses()[0], "hostname mismatch");
}

TEST_F(KitHTTPS, KeptConnectionIsJudgedOnce)
{
    https.acceptCertificate = [](const std::string&, int) { return 1; };
    ASSERT_EQ(https.Do(Method::kConfig, {"KeepAlive=true"}), 0);
    EXPECT_EQ(https.Do(Method::kGet, {Peer().Url("/status/200")}), 0);
    EXPECT_EQ(https.Do(Method::kGet, {Peer().Url("/status/200")}), 0);
    EXPECT_EQ(Statuses().size(), 1u);
    EXPECT_EQ(https.Events(Event::kConnected).size(), 1u);
}

}  // namespace
