// The FTP library on the reporter's road, against a real FTP server (pyftpdlib on 127.0.0.1) through
// the kit library opened beside the test program: connect, upload, log off, and the failures the
// upload thread must report.
#include "FtpLogRecorder.h"
#include "FtpServerFixture.h"

#include "crashreporter/ftp/GNFtpConnectionImp.h"
#include "crashreporter/ftp/GNFtpFactory.h"
#include "network/GNErrorIDs.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace ftptest;
using travok::testing::FtpTestServerOptions;

bool Contains(const std::vector<std::string>& inLines, const std::string& inText)
{
    // A substring match, so a text counts when it appears anywhere inside a log line.
    return std::any_of(inLines.begin(), inLines.end(),
                       [&](const std::string& line) { return line.find(inText) != std::string::npos; });
}

using FtpUpload = FtpServerTest;

TEST_F(FtpUpload, ConnectsUploadsTheFilesAndLogsOff)
{
    StartServer();
    GNFtpConnectionQt& ftp = Connection();
    FtpLogRecorder log;
    ftp.AddLog(&log);
    Connect();
    EXPECT_TRUE(ftp.IsConnected());
    EXPECT_EQ(ftp.GetCurrentFolder(), QByteArray("/"));
    EXPECT_EQ(ftp.GetServerType(), -1);
    EXPECT_TRUE(Contains(log.lines, "FEAT"));
    EXPECT_TRUE(Contains(log.lines, "OPTS UTF8 ON"));
    // The password is masked in the log, and "secret" appears in no line.
    EXPECT_TRUE(Contains(log.lines, "PASS ********"));
    EXPECT_FALSE(Contains(log.lines, "secret"));

    const std::string dump = Content(700000);
    WriteFile(mLocal.File("crash.dmp"), dump);
    WriteFile(mLocal.File("crash.dmp.xml"), "<report/>");
    // Two uploads on one connection: the 700000-byte dump, then its XML.
    ftp.Upload("crash.dmp", QString::fromStdString(mLocal.File("crash.dmp")));
    ftp.Upload("crash.dmp.xml", QString::fromStdString(mLocal.File("crash.dmp.xml")));
    EXPECT_EQ(ReadFile(mHome.File("crash.dmp")), dump);
    EXPECT_EQ(ReadFile(mHome.File("crash.dmp.xml")), "<report/>");

    // After LogOff the connection is down, the server type is -1 again and QUIT is in the log.
    ftp.LogOff();
    EXPECT_FALSE(ftp.IsConnected());
    EXPECT_EQ(ftp.GetServerType(), -1);
    EXPECT_TRUE(Contains(log.lines, "QUIT"));
    ftp.RemoveLog(&log);
}

TEST_F(FtpUpload, UploadFromAnOffsetCompletesAPartialFile)
{
    StartServer();
    // Works on the GNFtpConnectionImp the factory creates, whose Upload takes an offset.
    std::unique_ptr<GNFtpConnectionImp> ftp(GNFtpGetFactory()->Create(false));
    ftp->Connect(GBuffer("127.0.0.1"), GBuffer("tester"), GBuffer("secret"), 30, mServer->Port());
    const std::string content = Content(100000);
    WriteFile(mLocal.File("big.bin"), content);
    // The server holds the first 40000 bytes; uploading from offset 40000 sends the other 60000,
    // so the file ends equal to all 100000.
    WriteFile(mHome.File("big.bin"), content.substr(0, 40000));
    ftp->Upload(GBuffer("big.bin"), GPathName(mLocal.File("big.bin").c_str()), 40000);
    EXPECT_EQ(ReadFile(mHome.File("big.bin")), content);
    // The offset was for that transfer only.
    WriteFile(mLocal.File("small.bin"), "whole");
    ftp->Upload(GBuffer("small.bin"), GPathName(mLocal.File("small.bin").c_str()), 0);
    EXPECT_EQ(ReadFile(mHome.File("small.bin")), "whole");
}

TEST_F(FtpUpload, RefusedConnectionSaysSo)
{
    GNFtpConnectionQt& ftp = Connection();
    const auto [id, message] = Failure(
        [&] { ftp.Connect("127.0.0.1", "tester", "secret", 30, travok::testing::ClosedLoopbackPort()); });
    EXPECT_EQ(id, GNErrorID::kConnectionRefused);
    EXPECT_EQ(message, QString("Connection refused"));
    EXPECT_FALSE(ftp.IsConnected());
}

TEST_F(FtpUpload, WrongPasswordCannotLogIn)
{
    StartServer();
    Connection();
    const auto [id, message] = Failure([&] { Connect("wrong"); });
    EXPECT_EQ(id, GNErrorID::kCannotLogIn);
    EXPECT_EQ(message, QString("Unable to login to the server"));
    EXPECT_FALSE(mConnection->IsConnected());
}

TEST_F(FtpUpload, MissingLocalFileIsNoUpload)
{
    StartServer();
    GNFtpConnectionQt& ftp = Connection();
    Connect();
    const auto [id, message] =
        Failure([&] { ftp.Upload("x.dmp", QString::fromStdString(mLocal.File("x.dmp"))); });
    EXPECT_EQ(id, GNErrorID::kCannotOpenLocalFileForReading);
    EXPECT_EQ(message, QString("Unable to open local file for reading"));
    // No file is made on the server.
    EXPECT_FALSE(boost::filesystem::exists(mHome.File("x.dmp")));
}

TEST_F(FtpUpload, InterruptFromAnotherThreadEndsASlowUpload)
{
    FtpTestServerOptions options;
    // At 64 KiB per second the 8 MiB upload would take about 128 seconds, so ending within 10
    // shows the interrupt cut it short.
    options.bytesPerSecond = 64 * 1024;
    StartServer(options);
    GNFtpConnectionQt& ftp = Connection();
    Connect();
    WriteFile(mLocal.File("slow.dmp"), Content(8 << 20));
    std::atomic<bool> sawConnected{false};
    // After 500 ms this thread checks IsConnected during the upload, then interrupts it, while the
    // main thread is blocked in Upload.
    std::thread window([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sawConnected = ftp.IsConnected();
        ftp.Interrupt();
    });
    const auto start = std::chrono::steady_clock::now();
    const auto [id, message] =
        Failure([&] { ftp.Upload("slow.dmp", QString::fromStdString(mLocal.File("slow.dmp"))); });
    // Joined before the checks, so sawConnected has been set.
    window.join();
    EXPECT_EQ(id, GNErrorID::kOperationAborted);
    EXPECT_EQ(message, QString("Operation aborted by user"));
    EXPECT_TRUE(sawConnected);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // The connection is still there for the next file.
    WriteFile(mLocal.File("report.xml"), "<report/>");
    ftp.Upload("report.xml", QString::fromStdString(mLocal.File("report.xml")));
    EXPECT_EQ(ReadFile(mHome.File("report.xml")), "<report/>");
}

struct GreetingCase {
    const char* name;
    const char* banner;
    // The value GetServerType must report for this banner.
    int expected;
};

class FtpServerIdentification : public FtpServerTest, public ::testing::WithParamInterface<GreetingCase> {};

TEST_P(FtpServerIdentification, ComesFromTheGreeting)
{
    FtpTestServerOptions options;
    options.banner = GetParam().banner;
    StartServer(options);
    Connection();
    Connect();
    EXPECT_EQ(mConnection->GetServerType(), GetParam().expected);
}

const GreetingCase kGreetings[] = {
    {"PureFtpd", "Welcome to Pure-FTPd [privsep] [TLS]", 1},
    {"Microsoft", "Microsoft FTP Service", 3},
    {"Unknown", "pyftpdlib ready", -1},
};

INSTANTIATE_TEST_SUITE_P(Greetings, FtpServerIdentification, ::testing::ValuesIn(kGreetings),
                         [](const ::testing::TestParamInfo<GreetingCase>& info) {
                             return std::string(info.param.name);
                         });

using FtpsUpload = FtpServerTest;

TEST_F(FtpsUpload, UntrustedCertificateIsRefused)
{
    StartTlsServer();
    Connection(GNFtpConnectionQt::kFTPS);
    // Without SetAcceptAnyCertificate, the test server's certificate fails verification.
    const auto [id, message] = Failure([&] { Connect(); });
    EXPECT_EQ(id, GNErrorID::kCertificateVerificationFailedWithReason);
    EXPECT_EQ(message, QString("Error verifying certificate: self-signed certificate"));
    EXPECT_FALSE(mConnection->IsConnected());
}

TEST_F(FtpsUpload, AcceptingAnyCertificateUploadsOverTls)
{
    StartTlsServer();
    GNFtpConnectionQt& ftps = Connection(GNFtpConnectionQt::kFTPS);
    // Set before Connect, so the TLS handshake accepts the test certificate.
    ftps.SetAcceptAnyCertificate(true);
    FtpLogRecorder log;
    ftps.AddLog(&log);
    Connect();
    // AUTH TLS and PROT P in the log show that both the control and the data connection were
    // secured.
    EXPECT_TRUE(Contains(log.lines, "AUTH TLS"));
    EXPECT_TRUE(Contains(log.lines, "PROT P"));
    WriteFile(mLocal.File("crash.dmp"), Content(300000));
    ftps.Upload("crash.dmp", QString::fromStdString(mLocal.File("crash.dmp")));
    EXPECT_EQ(ReadFile(mHome.File("crash.dmp")), Content(300000));
    ftps.LogOff();
    ftps.RemoveLog(&log);
}

}  // namespace
