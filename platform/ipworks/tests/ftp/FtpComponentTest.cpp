// The kit's FTP component against a real FTP server (pyftpdlib, started per test on 127.0.0.1).
#include "FtpKitClient.h"
#include "FtpTestPeers.h"

#include "testing/FtpScriptPeer.h"
#include "testing/FtpTestServer.h"
#include "testing/ScopedVariable.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <thread>
#include <tuple>

namespace {

using namespace ftptest;
using travok::testing::FtpScriptPeer;
using travok::testing::FtpSessionReuse;
using travok::testing::FtpTestServer;
using travok::testing::FtpTestServerOptions;
using travok::testing::TemporaryFolder;

std::string Content(std::size_t size)
{
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>('a' + (i * 7) % 26);
    return content;
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : boost::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FtpComponent : public ::testing::Test {
protected:
    void StartServer(FtpTestServerOptions options = {})
    {
        boost::filesystem::create_directories(mHome.Path());
        options.home = mHome.Path();
        mServer = std::make_unique<FtpTestServer>(options);
    }

    void LogOn()
    {
        if (!mServer)
            StartServer();
        ASSERT_EQ(mFtp.LogOn(mServer->Port()), 0) << mFtp.LastError();
    }

    TemporaryFolder mHome{"ftp-home"};
    TemporaryFolder mLocal{"ftp-local"};
    std::unique_ptr<FtpTestServer> mServer;
    FtpKitClient mFtp;
};

TEST_F(FtpComponent, LogsOnIntoTheAccountFolderAndOff)
{
    LogOn();
    EXPECT_EQ(mFtp.GetInt(FtpProperty::kConnected), 1);
    EXPECT_EQ(mFtp.GetText(FtpProperty::kRemoteFolder), "/");
    const std::vector<std::string> lines = mFtp.ProtocolLines();
    EXPECT_TRUE(Contains(lines, "USER tester"));
    EXPECT_TRUE(Contains(lines, "PASS ********"));
    EXPECT_FALSE(Contains(lines, "secret"));
    EXPECT_EQ(mFtp.Events(FtpEvent::kConnectionStatus).front().substr(0, 10), "Connected|");

    EXPECT_EQ(mFtp.Do(FtpMethod::kLogOff), 0);
    EXPECT_EQ(mFtp.GetInt(FtpProperty::kConnected), 0);
    EXPECT_TRUE(Contains(mFtp.ProtocolLines(), "QUIT"));
}

TEST_F(FtpComponent, WrongPasswordIsTheServersReply)
{
    StartServer();
    EXPECT_EQ(mFtp.LogOn(mServer->Port(), "tester", "wrong"), 141);
    EXPECT_EQ(mFtp.LastError().substr(0, 23), "FTP protocol error: 530");
    EXPECT_EQ(mFtp.GetInt(FtpProperty::kConnected), 0);
}

TEST_F(FtpComponent, RefusedConnectionHasTheSocketCode)
{
    EXPECT_EQ(mFtp.LogOn(travok::testing::ClosedLoopbackPort()), 10061);
    EXPECT_NE(mFtp.LastError().find("refused"), std::string::npos) << mFtp.LastError();
}

TEST_F(FtpComponent, UnknownHostHasTheNameServiceCode)
{
    mFtp.SetText(FtpProperty::kRemoteHost, "no-such-host.invalid");
    EXPECT_EQ(mFtp.Do(FtpMethod::kLogOn), 11001);
}

TEST_F(FtpComponent, RawCommandsGetTheirReplies)
{
    LogOn();
    EXPECT_EQ(mFtp.SetText(FtpProperty::kCommand, "FEAT"), 0) << mFtp.LastError();
    EXPECT_TRUE(Contains(mFtp.ProtocolLines(), " MLST type*"));
    EXPECT_EQ(mFtp.SetText(FtpProperty::kCommand, "NOSUCHCOMMAND"), 141);
    EXPECT_EQ(mFtp.LastError().substr(0, 23), "FTP protocol error: 500");
    // A line break would smuggle in a second command.
    EXPECT_EQ(mFtp.SetText(FtpProperty::kCommand, "NOOP\r\nDELE x"), IPWORKS_ERROR_INVALID_VALUE);
    EXPECT_EQ(mFtp.SetText(FtpProperty::kCommand, "NOOP"), 0) << mFtp.LastError();
}

TEST_F(FtpComponent, UploadsWholeAndFromARestartOffset)
{
    LogOn();
    const std::string content = Content(300000);
    WriteFile(mLocal.File("a.bin"), content);
    mFtp.SetInt(FtpProperty::kTransferMode, 2);
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("a.bin"));
    mFtp.SetText(FtpProperty::kRemoteFile, "a.bin");
    ASSERT_EQ(mFtp.Do(FtpMethod::kUpload), 0) << mFtp.LastError();
    EXPECT_EQ(ReadFile(mHome.File("a.bin")), content);
    const std::vector<std::string> progress = mFtp.Events(FtpEvent::kTransfer);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), "0|300000|0|");

    // The server holds the first part; the rest follows from the offset.
    WriteFile(mHome.File("b.bin"), content.substr(0, 1000));
    mFtp.SetText(FtpProperty::kRemoteFile, "b.bin");
    mFtp.SetText(FtpProperty::kRestartOffset, "1000");
    ASSERT_EQ(mFtp.Do(FtpMethod::kUpload), 0) << mFtp.LastError();
    EXPECT_EQ(ReadFile(mHome.File("b.bin")), content);
    EXPECT_TRUE(Contains(mFtp.ProtocolLines(), "REST 1000"));
}

TEST_F(FtpComponent, UploadOfAMissingLocalFileSendsNothing)
{
    LogOn();
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("missing"));
    mFtp.SetText(FtpProperty::kRemoteFile, "x");
    EXPECT_EQ(mFtp.Do(FtpMethod::kUpload), 145);
    EXPECT_FALSE(Contains(mFtp.ProtocolLines(), "STOR"));
    EXPECT_TRUE(FolderNames(mHome.Path()).empty());
}

TEST_F(FtpComponent, UploadsInActiveMode)
{
    LogOn();
    WriteFile(mLocal.File("a.txt"), "active");
    mFtp.SetInt(FtpProperty::kPassive, 0);
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("a.txt"));
    mFtp.SetText(FtpProperty::kRemoteFile, "a.txt");
    ASSERT_EQ(mFtp.Do(FtpMethod::kUpload), 0) << mFtp.LastError();
    EXPECT_EQ(ReadFile(mHome.File("a.txt")), "active");
    EXPECT_TRUE(Contains(mFtp.ProtocolLines(), "PORT 127,0,0,1,"));
}

TEST_F(FtpComponent, DownloadsWithoutLeavingPartsBehind)
{
    LogOn();
    const std::string content = Content(200000);
    WriteFile(mHome.File("d.bin"), content);
    mFtp.SetInt(FtpProperty::kTransferMode, 2);
    mFtp.SetText(FtpProperty::kRemoteFile, "d.bin");
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("d.bin"));
    ASSERT_EQ(mFtp.Do(FtpMethod::kDownload), 0) << mFtp.LastError();
    EXPECT_EQ(ReadFile(mLocal.File("d.bin")), content);

    // An existing file stays unless overwriting is on.
    EXPECT_EQ(mFtp.Do(FtpMethod::kDownload), 148);
    mFtp.SetInt(FtpProperty::kOverwrite, 1);
    WriteFile(mLocal.File("d.bin"), "old");
    ASSERT_EQ(mFtp.Do(FtpMethod::kDownload), 0) << mFtp.LastError();
    EXPECT_EQ(ReadFile(mLocal.File("d.bin")), content);

    // A failed download leaves neither the file nor a temporary one.
    mFtp.SetText(FtpProperty::kRemoteFile, "missing.bin");
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("missing.bin"));
    EXPECT_EQ(mFtp.Do(FtpMethod::kDownload), 141);
    EXPECT_EQ(mFtp.LastError().substr(0, 23), "FTP protocol error: 550");
    EXPECT_EQ(FolderNames(mLocal.Path()), std::vector<std::string>{"d.bin"});
}

TEST_F(FtpComponent, DownloadContinuesAPartialFileFromTheRestartOffset)
{
    LogOn();
    const std::string content = Content(50000);
    WriteFile(mHome.File("r.bin"), content);
    WriteFile(mLocal.File("r.bin"), content.substr(0, 20000) + "garbage after the part");
    mFtp.SetInt(FtpProperty::kTransferMode, 2);
    mFtp.SetText(FtpProperty::kRemoteFile, "r.bin");
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("r.bin"));
    mFtp.SetText(FtpProperty::kRestartOffset, "20000");
    ASSERT_EQ(mFtp.Do(FtpMethod::kDownload), 0) << mFtp.LastError();
    EXPECT_EQ(ReadFile(mLocal.File("r.bin")), content);
}

// A download whose transfer ends (226) after 10 bytes, measured against what SIZE said first.
struct SizedDownloadCase {
    const char* name;
    int transferMode;
    const char* sizeReply;
    int result;
    bool sizeAsked;
};

class FtpDownloadAgainstItsSize : public FtpComponent,
                                  public ::testing::WithParamInterface<SizedDownloadCase> {};

TEST_P(FtpDownloadAgainstItsSize, FailsWhenFewerBytesArrivedThanSizeSaid)
{
    const std::string script = R"({"SIZE a.bin": [[")" + std::string(GetParam().sizeReply)
                               + R"("]], "RETR a.bin": [["150 Go", {"send": "0123456789"}, "226 Done"]]})";
    FtpScriptPeer peer(script);
    ASSERT_EQ(mFtp.LogOn(peer.Port()), 0) << mFtp.LastError();
    mFtp.SetInt(FtpProperty::kTransferMode, GetParam().transferMode);
    mFtp.SetText(FtpProperty::kRemoteFile, "a.bin");
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("a.bin"));
    EXPECT_EQ(mFtp.Do(FtpMethod::kDownload), GetParam().result) << mFtp.LastError();
    const std::vector<std::string> commands = peer.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "SIZE a.bin"), GetParam().sizeAsked ? 1 : 0);
    if (GetParam().result == 0) {
        EXPECT_EQ(ReadFile(mLocal.File("a.bin")), "0123456789");
    } else {
        EXPECT_NE(mFtp.LastError().find("10 of 1000 bytes"), std::string::npos) << mFtp.LastError();
        EXPECT_TRUE(FolderNames(mLocal.Path()).empty());
    }
    // The connection is in step: the next command gets its own reply.
    EXPECT_EQ(mFtp.SetText(FtpProperty::kCommand, "NOOP"), 0) << mFtp.LastError();
}

const SizedDownloadCase kSizedDownloadCases[] = {
    {"ShorterThanItsSize", 2, "213 1000", 147, true},
    {"AsLongAsItsSize", 2, "213 10", 0, true},
    {"SizeRefused", 2, "550 No such file", 0, true},
    {"SizeWithoutANumber", 2, "213 unknown", 0, true},
    {"SizeBeyondAnyFile", 2, "213 123456789012345678901234567890", 0, true},
    // Text transfers change line ends: their byte count is no measure of the file's size.
    {"TextTransfer", 1, "213 1000", 0, false},
};

INSTANTIATE_TEST_SUITE_P(Downloads, FtpDownloadAgainstItsSize, ::testing::ValuesIn(kSizedDownloadCases),
                         [](const ::testing::TestParamInfo<SizedDownloadCase>& info) {
                             return info.param.name;
                         });

// A server that answers a transfer command with its end at once, without the preliminary reply
// that opens the data connection.
struct NoDataCase {
    const char* name;
    const char* script;
    int method;
    int result;
};

class FtpTransferWithoutData : public FtpComponent, public ::testing::WithParamInterface<NoDataCase> {};

TEST_P(FtpTransferWithoutData, IsAProtocolErrorUnlessItIsAListing)
{
    FtpScriptPeer peer(GetParam().script);
    ASSERT_EQ(mFtp.LogOn(peer.Port()), 0) << mFtp.LastError();
    WriteFile(mLocal.File("up.bin"), "content");
    mFtp.SetText(FtpProperty::kRemoteFile, "a.bin");
    mFtp.SetText(FtpProperty::kLocalFile,
                 GetParam().method == FtpMethod::kUpload ? mLocal.File("up.bin") : mLocal.File("a.bin"));
    EXPECT_EQ(mFtp.Do(GetParam().method), GetParam().result) << mFtp.LastError();
    if (GetParam().result != 0) {
        EXPECT_EQ(mFtp.LastError().substr(0, 23), "FTP protocol error: 226");
    }
    EXPECT_EQ(FolderNames(mLocal.Path()), std::vector<std::string>{"up.bin"});
    // The connection is in step: the next command gets its own reply.
    EXPECT_EQ(mFtp.SetText(FtpProperty::kCommand, "NOOP"), 0) << mFtp.LastError();
}

const NoDataCase kNoDataCases[] = {
    {"Download", R"({"RETR a.bin": [["226 Transfer complete"]]})", FtpMethod::kDownload, 141},
    {"Upload", R"({"STOR a.bin": [["226 Transfer complete"]]})", FtpMethod::kUpload, 141},
    {"EmptyListing", R"({"LIST a.bin": [["226 No files"]]})", FtpMethod::kListLong, 0},
};

INSTANTIATE_TEST_SUITE_P(Transfers, FtpTransferWithoutData, ::testing::ValuesIn(kNoDataCases),
                         [](const ::testing::TestParamInfo<NoDataCase>& info) { return info.param.name; });

TEST_F(FtpComponent, ReplyThatNoCommandAskedForClosesTheConnection)
{
    // "426" ends the transfer; the "226" after it answers nothing the client sent.
    FtpScriptPeer peer(R"({"RETR a.bin": [["150 Opening", {"send": "abc"}, "426 Broken", "226 Done"]]})");
    ASSERT_EQ(mFtp.LogOn(peer.Port()), 0) << mFtp.LastError();
    mFtp.SetText(FtpProperty::kRemoteFile, "a.bin");
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("a.bin"));
    EXPECT_EQ(mFtp.Do(FtpMethod::kDownload), 141);
    EXPECT_EQ(mFtp.LastError().substr(0, 23), "FTP protocol error: 426");

    mFtp.SetText(FtpProperty::kRemoteFile, "missing.bin");
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("missing.bin"));
    EXPECT_EQ(mFtp.Do(FtpMethod::kDownload), 141);
    EXPECT_NE(mFtp.LastError().find("no command asked for"), std::string::npos) << mFtp.LastError();
    EXPECT_EQ(mFtp.GetInt(FtpProperty::kConnected), 0);
    EXPECT_TRUE(FolderNames(mLocal.Path()).empty());
    const std::vector<std::string> commands = peer.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "RETR missing.bin"), 0);
}

// RFC 959 4.2: a reply code's first digit is 1 to 5. Any other line is no reply, also where a
// transfer's final reply is due.
struct NoReplyCase {
    const char* name;
    const char* script;
    int method;
};

class FtpLineThatIsNoReply : public FtpComponent, public ::testing::WithParamInterface<NoReplyCase> {};

TEST_P(FtpLineThatIsNoReply, IsMalformedAndEndsTheConnection)
{
    FtpScriptPeer peer(GetParam().script);
    ASSERT_EQ(mFtp.LogOn(peer.Port()), 0) << mFtp.LastError();
    mFtp.SetText(FtpProperty::kRemoteFile, "a.bin");
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("a.bin"));
    const int result =
        GetParam().method != 0 ? mFtp.Do(GetParam().method) : mFtp.SetText(FtpProperty::kCommand, "NOOP");
    EXPECT_EQ(result, 142);
    EXPECT_NE(mFtp.LastError().find("a line that is no reply: 021 x"), std::string::npos) << mFtp.LastError();
    EXPECT_EQ(mFtp.GetInt(FtpProperty::kConnected), 0);
    EXPECT_TRUE(FolderNames(mLocal.Path()).empty());
}

const NoReplyCase kNoReplyCases[] = {
    {"EndOfATransfer", R"({"RETR a.bin": [["150 Go", {"send": "abc"}, "021 x"]]})", FtpMethod::kDownload},
    {"AnswerToACommand", R"({"NOOP": [["021 x"]]})", 0},
};

INSTANTIATE_TEST_SUITE_P(Replies, FtpLineThatIsNoReply, ::testing::ValuesIn(kNoReplyCases),
                         [](const ::testing::TestParamInfo<NoReplyCase>& info) { return info.param.name; });

// Preliminary replies do not extend the time-out: it bounds the whole wait for the final reply,
// whose server here keeps sending them for 40 s.
struct EndlessPreliminaryCase {
    const char* name;
    const char* script;
    int method;
};

void PrintTo(const EndlessPreliminaryCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class FtpEndlessPreliminaryReplies : public FtpComponent,
                                     public ::testing::WithParamInterface<EndlessPreliminaryCase> {};

TEST_P(FtpEndlessPreliminaryReplies, EndAtTheTimeOut)
{
    FtpScriptPeer peer(GetParam().script);
    mFtp.SetInt(FtpProperty::kTimeout, 2);
    int result = mFtp.LogOn(peer.Port());
    if (GetParam().method != 0) {
        ASSERT_EQ(result, 0) << mFtp.LastError();
        result = mFtp.Do(GetParam().method);
    }
    EXPECT_EQ(result, 201) << mFtp.LastError();
    EXPECT_EQ(mFtp.GetInt(FtpProperty::kConnected), 0);
}

const EndlessPreliminaryCase kEndlessPreliminaryCases[] = {
    {"Greeting", R"js({"(greeting)": [[{"line": "120 Wait", "every": 0.05, "for": 40}, "220 Ready"]]})js", 0},
    {"EndOfATransfer",
     R"({"LIST": [["150 Go", {"send": "a.txt\r\n"}, {"line": "150 Still going", "every": 0.05, "for": 40},
                  "226 Done"]]})",
     FtpMethod::kListLong},
};

INSTANTIATE_TEST_SUITE_P(Replies, FtpEndlessPreliminaryReplies, ::testing::ValuesIn(kEndlessPreliminaryCases),
                         [](const ::testing::TestParamInfo<EndlessPreliminaryCase>& info) {
                             return info.param.name;
                         });

// A listing is kept whole and compared line by line: a server cannot make it endless.
struct EndlessListingCase {
    const char* name;
    std::string line;
    int repeat;
    const char* error;
};

class FtpEndlessListing : public FtpComponent, public ::testing::WithParamInterface<EndlessListingCase> {};

TEST_P(FtpEndlessListing, FailsAtItsBoundAndKeepsTheConnection)
{
    const std::string script = R"({"LIST": [["150 Go", {"send": ")" + GetParam().line + R"(\r\n", "repeat": )"
                               + std::to_string(GetParam().repeat) + R"(}, "226 Done"]]})";
    FtpScriptPeer peer(script);
    ASSERT_EQ(mFtp.LogOn(peer.Port()), 0) << mFtp.LastError();
    EXPECT_EQ(mFtp.Do(FtpMethod::kListLong), 142);
    EXPECT_NE(mFtp.LastError().find(GetParam().error), std::string::npos) << mFtp.LastError();
    EXPECT_EQ(mFtp.SetText(FtpProperty::kCommand, "NOOP"), 0) << mFtp.LastError();
}

// Lines that name no entry ("total <n>") count as well, and cost the test no events.
const EndlessListingCase kEndlessListings[] = {
    {"TooManyLines", "total 0", 100001, "a listing of more than 100000 lines"},
    {"TooManyBytes", "total " + std::string(200, '0'), 90000, "a listing of more than 16777216 bytes"},
};

INSTANTIATE_TEST_SUITE_P(Listings, FtpEndlessListing, ::testing::ValuesIn(kEndlessListings),
                         [](const ::testing::TestParamInfo<EndlessListingCase>& info) {
                             return info.param.name;
                         });

// A reply's text reaches the user through the kit's C-string error text: a NUL in it must not cut it.
// The server's text is escaped as the programs show outside texts (\xNN, a backslash doubled), so that
// the NUL and whatever follows it come through.
TEST_F(FtpComponent, AReplyWithANulIsToldWhole)
{
    FtpScriptPeer peer(R"({"NOOP": [["552 nul\u0000after-nul tab\there back\\slash \\x41"]]})");
    ASSERT_EQ(mFtp.LogOn(peer.Port()), 0) << mFtp.LastError();
    EXPECT_EQ(mFtp.SetText(FtpProperty::kCommand, "NOOP"), 141);
    EXPECT_EQ(mFtp.LastError(), R"(FTP protocol error: 552 nul\x00after-nul tab\x09here back\\slash \\x41)");
}

// The server takes part of an upload, closes the data connection and says why: its reply, not the
// broken connection, is the failure.
TEST_F(FtpComponent, ServerThatGivesUpOnAnUploadIsHeard)
{
    FtpScriptPeer peer(
        R"({"STOR big.bin": [["150 Go", {"receive": 65536}, "552 Exceeded storage allocation"]]})");
    ASSERT_EQ(mFtp.LogOn(peer.Port()), 0) << mFtp.LastError();
    // More than the sockets' buffers hold: the client is still sending when the server closes.
    WriteFile(mLocal.File("big.bin"), Content(32 << 20));
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("big.bin"));
    mFtp.SetText(FtpProperty::kRemoteFile, "big.bin");
    EXPECT_EQ(mFtp.Do(FtpMethod::kUpload), 141);
    EXPECT_EQ(mFtp.LastError(), "FTP protocol error: 552 Exceeded storage allocation");
    EXPECT_EQ(mFtp.SetText(FtpProperty::kCommand, "NOOP"), 0) << mFtp.LastError();
}

// The time-out is for a connection that moves nothing. A server that takes an upload slowly (3,000
// bytes a second, its small receive buffer leaving the rest with the client, as a slow link does) is
// waited for while the bytes move, whether they wait in the write or in the system after it; one that
// stops taking them ends the upload once nothing moved for the time-out and the time a slow line
// (1,000 bytes a second) takes to carry the bytes it left unacknowledged.
struct SlowUploadCase {
    const char* name;
    const char* receive;
    int timeoutSeconds;
    int bytes;
    int result;
};

void PrintTo(const SlowUploadCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class FtpSlowUpload : public FtpComponent, public ::testing::WithParamInterface<SlowUploadCase> {};

TEST_P(FtpSlowUpload, EndsOnlyWhenNothingMovesForTheTimeOut)
{
    FtpScriptPeer peer(std::string(R"js({"(receive buffer)": 1024, "STOR slow.bin": [["150 Go", )js")
                       + GetParam().receive + R"(, "226 Done"]]})");
    mFtp.SetInt(FtpProperty::kTimeout, GetParam().timeoutSeconds);
    ASSERT_EQ(mFtp.LogOn(peer.Port()), 0) << mFtp.LastError();
    WriteFile(mLocal.File("slow.bin"), Content(GetParam().bytes));
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("slow.bin"));
    mFtp.SetText(FtpProperty::kRemoteFile, "slow.bin");
    EXPECT_EQ(mFtp.Do(FtpMethod::kUpload), GetParam().result) << mFtp.LastError();
}

const SlowUploadCase kSlowUploads[] = {
    // Four seconds at that pace, in one write of the buffer's size.
    {"TakenSlowly", R"({"receive": true, "pace": 3000})", 2, 12000, 0},
    // About 1,000 bytes stay unacknowledged: two seconds; the server closes the connection only
    // well after them.
    {"NoLongerTaken", R"({"receive": 1000, "stall": 6})", 1, 3000, 201},
    // The server said why on the control connection before it stopped: that reply is the failure.
    {"RefusedThenNoLongerTaken", R"("552 Exceeded storage allocation", {"receive": 1000, "stall": 6})", 1,
     3000, 141},
};

INSTANTIATE_TEST_SUITE_P(Servers, FtpSlowUpload, ::testing::ValuesIn(kSlowUploads),
                         [](const ::testing::TestParamInfo<SlowUploadCase>& info) {
                             return info.param.name;
                         });

// A server that takes the whole upload into its receive buffer at once and reads it from there slowly
// (a per-client rate limit) answers only once it has read the last byte, while nothing moves on the
// wire: its reply is waited for as long as a slow line would take to carry the bytes, beyond the
// time-out. One that then never answers still ends the upload, after that time.
TEST_F(FtpComponent, AnUploadTheServerReadsSlowlyFromItsBufferIsWaitedFor)
{
    FtpScriptPeer peer(R"js({"STOR slow.bin": [["150 Go", {"receive": true, "pace": 1500}, "226 Done"]],
        "STOR silent.bin": [["150 Go", {"receive": true}, {"pause": 6}, "226 Done"]]})js");
    mFtp.SetInt(FtpProperty::kTimeout, 1);
    ASSERT_EQ(mFtp.LogOn(peer.Port()), 0) << mFtp.LastError();
    // Almost three seconds at that pace.
    WriteFile(mLocal.File("slow.bin"), Content(4000));
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("slow.bin"));
    mFtp.SetText(FtpProperty::kRemoteFile, "slow.bin");
    EXPECT_EQ(mFtp.Do(FtpMethod::kUpload), 0) << mFtp.LastError();

    WriteFile(mLocal.File("silent.bin"), Content(1000));
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("silent.bin"));
    mFtp.SetText(FtpProperty::kRemoteFile, "silent.bin");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mFtp.Do(FtpMethod::kUpload), 201) << mFtp.LastError();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A server that reads slowly in small pieces (a per-client rate limit) with the system's own buffers
// acknowledges in bursts far apart: Linux opens a full receive window again only once about half of
// it is free. The bytes in flight are waited for as long as a slow line takes to carry them.
TEST_F(FtpComponent, AnUploadAServerReadsSlowlyWithFullBuffersIsWaitedFor)
{
    FtpScriptPeer peer(
        R"js({"STOR slow.bin": [["150 Go", {"receive": true, "pace": 40000}, "226 Done"]]})js");
    mFtp.SetInt(FtpProperty::kTimeout, 1);
    ASSERT_EQ(mFtp.LogOn(peer.Port()), 0) << mFtp.LastError();
    // About five seconds at that pace, beyond what the buffers hold.
    WriteFile(mLocal.File("slow.bin"), Content(200000));
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("slow.bin"));
    mFtp.SetText(FtpProperty::kRemoteFile, "slow.bin");
    EXPECT_EQ(mFtp.Do(FtpMethod::kUpload), 0) << mFtp.LastError();
}

// A data connection that breaks while the client waits for the server to acknowledge what it sent (a
// server killed or restarted, a firewall's reset) is told at once, not as a time-out. The upload fits
// the sockets' buffers: every byte has been written when the connection breaks.
struct BrokenUploadCase {
    const char* name;
    const char* receive;
};

void PrintTo(const BrokenUploadCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class FtpBrokenUpload : public FtpComponent, public ::testing::WithParamInterface<BrokenUploadCase> {};

TEST_P(FtpBrokenUpload, IsToldAsSoonAsItBreaks)
{
    FtpScriptPeer peer(std::string(R"js({"(receive buffer)": 1024, "STOR broken.bin": [["150 Go", )js")
                       + GetParam().receive + "]]}");
    mFtp.SetInt(FtpProperty::kTimeout, 10);
    ASSERT_EQ(mFtp.LogOn(peer.Port()), 0) << mFtp.LastError();
    WriteFile(mLocal.File("broken.bin"), Content(100000));
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("broken.bin"));
    mFtp.SetText(FtpProperty::kRemoteFile, "broken.bin");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mFtp.Do(FtpMethod::kUpload), 147) << mFtp.LastError();
    EXPECT_NE(mFtp.LastError().find("Connection reset by peer"), std::string::npos) << mFtp.LastError();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

const BrokenUploadCase kBrokenUploads[] = {
    {"ServerKilled", R"({"receive": 1000, "kill": true})"},
    {"ConnectionReset", R"({"receive": 1000, "reset": true})"},
};

INSTANTIATE_TEST_SUITE_P(Servers, FtpBrokenUpload, ::testing::ValuesIn(kBrokenUploads),
                         [](const ::testing::TestParamInfo<BrokenUploadCase>& info) {
                             return info.param.name;
                         });

TEST_F(FtpComponent, ListsInEveryForm)
{
    LogOn();
    boost::filesystem::create_directories(mHome.File("folder"));
    WriteFile(mHome.File("my file.txt"), "12345");
    mFtp.SetText(FtpProperty::kRemoteFile, "");

    ASSERT_EQ(mFtp.Do(FtpMethod::kListLong), 0) << mFtp.LastError();
    std::vector<std::string> entries = mFtp.Events(FtpEvent::kListingEntry);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(mFtp.GetInt(FtpProperty::kListingCount), 2);
    EXPECT_TRUE(Contains(entries, "|folder|1|"));
    EXPECT_TRUE(Contains(entries, "|my file.txt|0|5|"));
    EXPECT_EQ(mFtp.GetText(FtpProperty::kListingEntry, 1).substr(0, 1), "-");

    ASSERT_EQ(mFtp.Config("UseMLSD=True"), 0);
    ASSERT_EQ(mFtp.Do(FtpMethod::kListLong), 0) << mFtp.LastError();
    EXPECT_TRUE(Contains(mFtp.ProtocolLines(), "MLSD"));
    entries = mFtp.Events(FtpEvent::kListingEntry);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(Contains({entries[2], entries[3]}, "|my file.txt|0|5|"));

    ASSERT_EQ(mFtp.Do(FtpMethod::kListNames), 0) << mFtp.LastError();
    entries = mFtp.Events(FtpEvent::kListingEntry);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_TRUE(Contains({entries[4], entries[5]}, "my file.txt|my file.txt|0|0|"));
}

TEST_F(FtpComponent, ManagesRemoteFilesAndFolders)
{
    LogOn();
    WriteFile(mHome.File("f.txt"), "123");
    EXPECT_EQ(mFtp.Do(FtpMethod::kMakeFolder, {"new"}), 0) << mFtp.LastError();
    EXPECT_TRUE(boost::filesystem::is_directory(mHome.File("new")));
    EXPECT_EQ(mFtp.SetText(FtpProperty::kRemoteFolder, "new"), 0) << mFtp.LastError();
    EXPECT_EQ(mFtp.GetText(FtpProperty::kRemoteFolder), "/new");
    EXPECT_EQ(mFtp.SetText(FtpProperty::kRemoteFolder, "/no-such"), 141);
    EXPECT_EQ(mFtp.GetText(FtpProperty::kRemoteFolder), "/new");
    EXPECT_EQ(mFtp.SetText(FtpProperty::kRemoteFolder, "/"), 0);

    mFtp.SetInt(FtpProperty::kTransferMode, 2);
    mFtp.SetText(FtpProperty::kRemoteFile, "f.txt");
    EXPECT_EQ(mFtp.GetInt64(FtpProperty::kFileSize), 3);
    EXPECT_EQ(mFtp.Do(FtpMethod::kRename, {"new/g.txt"}), 0) << mFtp.LastError();
    EXPECT_EQ(ReadFile(mHome.File("new/g.txt")), "123");
    // A modification time goes through the command property.
    EXPECT_EQ(mFtp.SetText(FtpProperty::kCommand, "MDTM new/g.txt"), 0) << mFtp.LastError();
    EXPECT_TRUE(Contains(mFtp.ProtocolLines(), "213 2"));
    EXPECT_EQ(mFtp.GetInt64(FtpProperty::kFileSize), -1);
    EXPECT_EQ(mFtp.LastErrorCode(), 141);
    EXPECT_EQ(mFtp.Do(FtpMethod::kDeleteFile, {"new/g.txt"}), 0) << mFtp.LastError();
    EXPECT_EQ(mFtp.Do(FtpMethod::kRemoveFolder, {"new"}), 0) << mFtp.LastError();
    EXPECT_TRUE(FolderNames(mHome.Path()).empty());
}

TEST_F(FtpComponent, InterruptFromAnotherThreadStopsASlowUploadAndKeepsTheConnection)
{
    FtpTestServerOptions options;
    options.bytesPerSecond = 64 * 1024;
    StartServer(options);
    LogOn();
    WriteFile(mLocal.File("slow.bin"), Content(4 << 20));
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("slow.bin"));
    mFtp.SetText(FtpProperty::kRemoteFile, "slow.bin");
    // Counted from the interrupt: the server's pace before it is no matter of the interrupt.
    std::chrono::steady_clock::time_point interruptedAt;
    std::thread interrupter([&] {
        while (mFtp.Events(FtpEvent::kTransfer).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        interruptedAt = std::chrono::steady_clock::now();
        IPWorks_FTP_Do(mFtp.Handle(), FtpMethod::kInterrupt, 0, nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(mFtp.Do(FtpMethod::kUpload), 301);
    const auto returnedAt = std::chrono::steady_clock::now();
    interrupter.join();
    EXPECT_LT(returnedAt - interruptedAt, std::chrono::seconds(10));
    EXPECT_TRUE(Contains(mFtp.ProtocolLines(), "ABOR"));
    EXPECT_EQ(mFtp.GetInt(FtpProperty::kConnected), 1);
    EXPECT_EQ(mFtp.SetText(FtpProperty::kCommand, "NOOP"), 0) << mFtp.LastError();
}

TEST_F(FtpComponent, EventHandlerAbortsATransfer)
{
    LogOn();
    WriteFile(mLocal.File("a.bin"), Content(1 << 20));
    mFtp.Config("OutBufferSize=65536");
    mFtp.AbortOnEvent(FtpEvent::kTransfer, 2);
    mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("a.bin"));
    mFtp.SetText(FtpProperty::kRemoteFile, "a.bin");
    EXPECT_EQ(mFtp.Do(FtpMethod::kUpload), IPWORKS_ERROR_ABORTED_BY_EVENT);
    EXPECT_EQ(mFtp.SetText(FtpProperty::kCommand, "NOOP"), 0) << mFtp.LastError();
}

TEST_F(FtpComponent, EndlessReplyLineFailsWithoutExhaustingTheClient)
{
    MisbehavingServer server(MisbehavingServer::Script::kEndlessLine, "");
    EXPECT_EQ(mFtp.LogOn(server.Port()), 142);
    EXPECT_NE(mFtp.LastError().find("longer than 8192 bytes"), std::string::npos) << mFtp.LastError();
    EXPECT_EQ(mFtp.GetInt(FtpProperty::kConnected), 0);
}

TEST_F(FtpComponent, SilentServerTimesOut)
{
    MisbehavingServer server(MisbehavingServer::Script::kSilence);
    mFtp.SetInt(FtpProperty::kTimeout, 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mFtp.LogOn(server.Port()), 201);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

class FtpComponentTls : public FtpComponent {
protected:
    void StartTlsServer(bool implicit, FtpSessionReuse sessionReuse = FtpSessionReuse::kNotRequired)
    {
        const auto certificate =
            travok::testing::WebServiceStandIn::MakeCertificate(mCertificates.Path(), {"127.0.0.1"});
        FtpTestServerOptions options;
        options.certificateFile = certificate.certificateFile;
        options.keyFile = certificate.keyFile;
        options.implicitTls = implicit;
        options.sessionReuse = sessionReuse;
        mCertificateFile = certificate.certificateFile;
        StartServer(options);
        mFtp.SetInt(FtpProperty::kSecure, 1);
        mFtp.SetInt(FtpProperty::kSSLStartMode, implicit ? 1 : 2);
    }

    void UploadAndDownload()
    {
        WriteFile(mLocal.File("up.txt"), "over TLS");
        mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("up.txt"));
        mFtp.SetText(FtpProperty::kRemoteFile, "up.txt");
        ASSERT_EQ(mFtp.Do(FtpMethod::kUpload), 0) << mFtp.LastError();
        EXPECT_EQ(ReadFile(mHome.File("up.txt")), "over TLS");
        mFtp.SetText(FtpProperty::kLocalFile, mLocal.File("down.txt"));
        ASSERT_EQ(mFtp.Do(FtpMethod::kDownload), 0) << mFtp.LastError();
        EXPECT_EQ(ReadFile(mLocal.File("down.txt")), "over TLS");
    }

    TemporaryFolder mCertificates{"ftp-certificates"};
    std::string mCertificateFile;
};

TEST_F(FtpComponentTls, UntrustedCertificateIsRefusedUnlessTheEventAccepts)
{
    StartTlsServer(false);
    EXPECT_EQ(mFtp.LogOn(mServer->Port()), 270);
    const std::vector<std::string> certificates = mFtp.Events(FtpEvent::kServerCertificate);
    ASSERT_EQ(certificates.size(), 1u);
    EXPECT_NE(certificates[0].find("self-signed certificate|0"), std::string::npos) << certificates[0];
    EXPECT_FALSE(Contains(mFtp.ProtocolLines(), "USER"));

    mFtp.SetCertificateAnswer(1);
    ASSERT_EQ(mFtp.LogOn(mServer->Port()), 0) << mFtp.LastError();
    EXPECT_TRUE(Contains(mFtp.ProtocolLines(), "PROT P"));
    EXPECT_EQ(mFtp.Events(FtpEvent::kTLSStatus).back().substr(0, 4), "TLSv");
    UploadAndDownload();
}

TEST_F(FtpComponentTls, TrustedCertificateNamingTheHostIsOK)
{
    StartTlsServer(false);
    int result = 0;
    {
        const travok::testing::ScopedVariable trusted("SSL_CERT_FILE", mCertificateFile);
        result = mFtp.LogOn(mServer->Port());
    }
    ASSERT_EQ(result, 0) << mFtp.LastError();
    EXPECT_NE(mFtp.Events(FtpEvent::kServerCertificate).front().find("|OK|1"), std::string::npos);
}

TEST_F(FtpComponentTls, ImplicitTlsFromTheFirstByte)
{
    StartTlsServer(true);
    mFtp.SetCertificateAnswer(1);
    ASSERT_EQ(mFtp.LogOn(mServer->Port()), 0) << mFtp.LastError();
    EXPECT_FALSE(Contains(mFtp.ProtocolLines(), "AUTH TLS"));
    UploadAndDownload();
}

// Servers that require it (vsftpd's require_ssl_reuse, ProFTPD by default) take a data connection
// only when it resumes a TLS session of the log-on. Under TLS 1.3 some take a session ticket once
// and hand out a new one on each data connection, others hand out none on some data connections
// (ProFTPD on uploads) and take a ticket again.
struct TicketKindCase {
    const char* name;
    FtpSessionReuse reuse;
};

struct TlsVersionCase {
    const char* name;
    int enabledProtocols;  // the SSLEnabledProtocols bits
    const char* version;
};

// 'u' upload, 'd' download, 'l' listing.
struct TransferSequenceCase {
    const char* name;
    const char* steps;
};

void PrintTo(const TicketKindCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

void PrintTo(const TlsVersionCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

void PrintTo(const TransferSequenceCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

using DataConnectionCase = std::tuple<TicketKindCase, TlsVersionCase, TransferSequenceCase>;

class FtpDataConnectionsOverTls : public FtpComponentTls,
                                  public ::testing::WithParamInterface<DataConnectionCase> {
protected:
    void Run(char inStep, int inIndex)
    {
        const std::string name = "file" + std::to_string(inIndex) + ".txt";
        if (inStep == 'u') {
            WriteFile(mLocal.File(name), "upload " + std::to_string(inIndex));
            mFtp.SetText(FtpProperty::kLocalFile, mLocal.File(name));
            mFtp.SetText(FtpProperty::kRemoteFile, name);
            ASSERT_EQ(mFtp.Do(FtpMethod::kUpload), 0) << mFtp.LastError();
            EXPECT_EQ(ReadFile(mHome.File(name)), "upload " + std::to_string(inIndex));
        } else if (inStep == 'd') {
            WriteFile(mHome.File(name), "download " + std::to_string(inIndex));
            mFtp.SetText(FtpProperty::kRemoteFile, name);
            mFtp.SetText(FtpProperty::kLocalFile, mLocal.File(name));
            ASSERT_EQ(mFtp.Do(FtpMethod::kDownload), 0) << mFtp.LastError();
            EXPECT_EQ(ReadFile(mLocal.File(name)), "download " + std::to_string(inIndex));
        } else {
            ASSERT_EQ(mFtp.Do(FtpMethod::kListLong), 0) << mFtp.LastError();
        }
    }
};

TEST_P(FtpDataConnectionsOverTls, EachResumeASessionThatTheServerStillTakes)
{
    const TlsVersionCase& version = std::get<1>(GetParam());
    StartTlsServer(false, std::get<0>(GetParam()).reuse);
    mFtp.SetCertificateAnswer(1);
    ASSERT_EQ(mFtp.Config("SSLEnabledProtocols=" + std::to_string(version.enabledProtocols)), 0);
    ASSERT_EQ(mFtp.LogOn(mServer->Port()), 0) << mFtp.LastError();
    EXPECT_NE(mFtp.Events(FtpEvent::kTLSStatus).back().find(version.version), std::string::npos);
    mFtp.SetInt(FtpProperty::kOverwrite, 1);
    const std::string steps = std::get<2>(GetParam()).steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(std::string("step ") + std::to_string(i + 1) + " '" + steps[i] + "'");
        Run(steps[i], static_cast<int>(i));
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, FtpDataConnectionsOverTls,
    ::testing::Combine(::testing::Values(TicketKindCase{"ReusableTickets", FtpSessionReuse::kReusableTickets},
                                         TicketKindCase{"SingleUseTickets",
                                                        FtpSessionReuse::kSingleUseTickets}),
                       ::testing::Values(TlsVersionCase{"Tls12", 0xC00, "TLSv1.2 "},
                                         TlsVersionCase{"Tls13", 0x3000, "TLSv1.3 "}),
                       ::testing::Values(TransferSequenceCase{"FiveUploads", "uuuuu"},
                                         TransferSequenceCase{"FiveDownloads", "ddddd"},
                                         TransferSequenceCase{"FiveListings", "lllll"},
                                         TransferSequenceCase{"UploadDownloadListing", "udludludl"},
                                         TransferSequenceCase{"UploadsBetweenListings", "luulddluuu"})),
    [](const ::testing::TestParamInfo<DataConnectionCase>& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name
               + std::get<2>(info.param).name;
    });

}  // namespace
