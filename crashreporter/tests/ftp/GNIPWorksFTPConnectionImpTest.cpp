// The kit-backed connection's calls, over the recording kit.
#include "FtpRecordingKit.h"
#include "FtpTestSupport.h"

#include "crashreporter/ftp/GNIPWorksFTPConnectionImp.h"
#include "foundation/core/GProgressor.h"
#include "foundation/core/GUTF8Encoding.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"

#include <functional>
#include <memory>

namespace {

using namespace ftptest;

// Make replaces any earlier connection, and destroying the old one records its log-off. That is
// why tests clear the recorder after a second Make.
class FtpConnectionOverKit : public RecordingKitTest {
protected:
    GNIPWorksFTPConnectionImp& Make(bool inFtps)
    {
        mConnection = std::make_unique<GNIPWorksFTPConnectionImp>(inFtps);
        return *mConnection;
    }
    void Connect(int32 inPort)
    {
        // Every test connects with the same host, user and password, and a timeout of 30, which
        // appears as "Set 40 int 30".
        mConnection->Connect(GBuffer("ftp.example"), GBuffer("CrashDumps"), GBuffer("pw"), 30, inPort);
    }

    std::unique_ptr<GNIPWorksFTPConnectionImp> mConnection;
};

TEST_F(FtpConnectionOverKit, PlainConnectionLogsOnInTheseSteps)
{
    Make(false);
    // The folder the kit reports after logging on ("Get 28") becomes GetCurrentFolder's answer.
    Recorder().SetValue("FTP", 28, std::string("/incoming"));
    ProtocolLineDuring("Do 12", "220 Welcome to Pure-FTPd");
    Connect(21);
    EXPECT_EQ(CallsFrom("Set 29 int 21"),
              (std::vector<std::string>{"Set 29 int 21", "Set 40 int 30", "Set 27 text ftp.example",
                                        "Set 42 text CrashDumps", "Set 25 text pw", "Set 28 text ",
                                        "Do 4 UseInternalSecurityAPI=false", "Do 4 InBufferSize=1048576",
                                        "Do 4 OutBufferSize=1048576", "Do 12", "Event 5", "Set 41 int 2",
                                        "Set 2 text FEAT", "Get 28", "Set 2 text OPTS UTF8 ON"}));
    EXPECT_TRUE(mConnection->IsConnected());
    EXPECT_EQ(mConnection->GetCurrentFolder(), GBuffer("/incoming"));
    EXPECT_EQ(mConnection->GetServerType(), 1);
}

// Constructing with FTPS switched on records only these setup calls, before any connection is
// made.
TEST_F(FtpConnectionOverKit, ConstructionSettings)
{
    Make(true);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"Create", "Do 4 UseMLSD=False", "Do 4 InterruptImmediately=False",
                                        "Do 4 CalculatePercentDone=False", "Do 4 UseWindowsMessages=False",
                                        "Do 4 UsePlatformCertVerification=False", "Set 36 int 1"}));
}

// On an FTPS connection, port 990 sets 38 to 1 and port 21 sets it to 2. A plain connection never
// sets 38 at all.
TEST_F(FtpConnectionOverKit, TlsStartModeFollowsThePort)
{
    Make(true);
    Connect(990);
    EXPECT_TRUE(HasCall("Set 38 int 1"));
    Make(true);
    Recorder().Clear();
    Connect(21);
    EXPECT_TRUE(HasCall("Set 38 int 2"));
    Make(false);
    Recorder().Clear();
    Connect(990);
    EXPECT_FALSE(HasCallStarting("Set 38"));
}

// The security setters only store values. On FTPS, Connect applies them as "Do 4" options, with
// 0x3000 printed in decimal as 12288. On plain FTP, only UseInternalSecurityAPI=false is sent.
TEST_F(FtpConnectionOverKit, SecuritySettingsDoNothingOnPlainFtp)
{
    Make(false);
    Recorder().Clear();
    mConnection->SetUseInternalSecurityAPI(true);
    mConnection->SetSSLEnabledProtocols(0x3000);
    mConnection->SetSSLEnabledCipherSuites(GBuffer("HIGH"));
    mConnection->SetAcceptAnyCertificate(true);
    EXPECT_TRUE(Calls().empty());
    Connect(21);
    EXPECT_TRUE(HasCall("Do 4 UseInternalSecurityAPI=false"));

    Make(true);
    Recorder().Clear();
    mConnection->SetUseInternalSecurityAPI(true);
    mConnection->SetSSLEnabledProtocols(0x3000);
    mConnection->SetSSLEnabledCipherSuites(GBuffer("HIGH"));
    Connect(21);
    EXPECT_TRUE(HasCall("Do 4 SSLEnabledProtocols=12288"));
    EXPECT_TRUE(HasCall("Do 4 SSLEnabledCipherSuites=HIGH"));
    EXPECT_TRUE(HasCall("Do 4 UseInternalSecurityAPI=true"));
}

// A 530 reply to the log-on maps to kCannotLogIn with a fixed message, and IsConnected stays
// false.
TEST_F(FtpConnectionOverKit, FailedLogOnKeepsTheConnectionClosed)
{
    Make(false);
    Recorder().Answer("FTP", "Do 12", 141, "FTP protocol error: 530 Login incorrect.");
    std::string message;
    EXPECT_EQ(FailureID([&] { Connect(21); }, &message), GNErrorID::kCannotLogIn);
    EXPECT_EQ(message, "Unable to login to the server");
    EXPECT_FALSE(mConnection->IsConnected());
}

// Code 103 failing the first setter has no mapping of its own. It becomes kInternal, with the
// number appended to the message.
TEST_F(FtpConnectionOverKit, UnknownCodeNamesItselfInTheMessage)
{
    Make(false);
    Recorder().Answer("FTP", "Set 29", 103);
    std::string message;
    EXPECT_EQ(FailureID([&] { Connect(21); }, &message), GNErrorID::kInternal);
    EXPECT_EQ(message, "Internal network subsystem error: 103");
}

// A positive offset is set as text before the upload and cleared to empty afterwards, even when
// "Do 20" fails. Offsets of 0 and below never touch 39. The remote name "dump.dmp" resolves
// against an empty folder to "/dump.dmp".
TEST_F(FtpConnectionOverKit, RestartOffsetIsClearedAfterTheUploadWhateverItsOutcome)
{
    Make(false);
    Recorder().Clear();
    mConnection->Upload(GBuffer("dump.dmp"), GPathName("/tmp/dump.dmp"), 5);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Set 39 text 5", "Set 41 int 2", "Set 26 text /dump.dmp",
                                                 "Set 21 text /tmp/dump.dmp", "Do 20", "Set 39 text "}));
    Recorder().Clear();
    Recorder().Answer("FTP", "Do 20", 147);
    EXPECT_EQ(FailureID([&] { mConnection->Upload(GBuffer("dump.dmp"), GPathName("/tmp/dump.dmp"), 5); }),
              GNErrorID::kDataInterfaceError);
    EXPECT_EQ(Calls().back(), "Set 39 text ");

    for (int32 offset : {0, -3}) {
        Recorder().Clear();
        mConnection->Upload(GBuffer("dump.dmp"), GPathName("/tmp/dump.dmp"), offset);
        EXPECT_FALSE(HasCallStarting("Set 39")) << offset;
    }
}

// On upload, code 103 maps to kCannotWriteFileToServer and a 550 reply maps to
// kRemoteFileUnavailable.
TEST_F(FtpConnectionOverKit, UploadFailuresMapAsWrites)
{
    Make(false);
    Recorder().Answer("FTP", "Do 20", 103);
    EXPECT_EQ(FailureID([&] { mConnection->Upload(GBuffer("x"), GPathName("/tmp/x"), 0); }),
              GNErrorID::kCannotWriteFileToServer);
    Recorder().Clear();
    Recorder().Answer("FTP", "Do 20", 141, "FTP protocol error: 550 Permission denied.");
    EXPECT_EQ(FailureID([&] { mConnection->Upload(GBuffer("x"), GPathName("/tmp/x"), 0); }),
              GNErrorID::kRemoteFileUnavailable);
}

// LogOff saves the timeout, uses 1 while logging off and then restores 30, even with no
// connection. The server type then reads -1.
TEST_F(FtpConnectionOverKit, LogOffOfANeverConnectedConnectionKeepsTheTimeout)
{
    Make(false);
    Recorder().Clear();
    Recorder().SetValue("FTP", 40, int64_t(30));
    mConnection->LogOff();
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"Get 40", "Set 40 int 1", "Do 11", "Set 3 int 0", "Set 40 int 30"}));
    EXPECT_FALSE(mConnection->IsConnected());
    EXPECT_EQ(mConnection->GetServerType(), -1);
}

// Interrupt follows the same save, set 1 and restore pattern around "Do 8". The next upload fails
// with the 550 mapping rather than as aborted, which shows the interrupt flag was cleared.
TEST_F(FtpConnectionOverKit, InterruptKeepsTheTimeoutAndTheNextUploadClearsTheFlag)
{
    Make(false);
    Recorder().Clear();
    Recorder().SetValue("FTP", 40, int64_t(30));
    mConnection->Interrupt();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Get 40", "Set 40 int 1", "Do 8", "Set 40 int 30"}));
    Recorder().Answer("FTP", "Do 20", 141, "FTP protocol error: 550 No such folder.");
    EXPECT_EQ(FailureID([&] { mConnection->Upload(GBuffer("x"), GPathName("/tmp/x"), 0); }),
              GNErrorID::kRemoteFileUnavailable);
}

// Interrupts the connection when the transfer reports progress, as a window would meanwhile.
class InterruptingProgressor : public GProgressor {
public:
    explicit InterruptingProgressor(GNIPWorksFTPConnectionImp& ioConnection) : mConnection(ioConnection) {}

protected:
    // Runs on each progress change, so the interrupt arrives in the middle of "Do 20". The
    // connection must outlive this object.
    void OnValueChanged() override { mConnection.Interrupt(); }

private:
    GNIPWorksFTPConnectionImp& mConnection;
};

// "Do 20" returns success, but the transfer event raised during it reaches the progressor, which
// interrupts. The upload must still report kOperationAborted.
TEST_F(FtpConnectionOverKit, InterruptedUploadFailsEvenWhenTheKitReportsSuccess)
{
    Make(false);
    InterruptingProgressor progressor(*mConnection);
    mConnection->SetProgressor(&progressor);
    Recorder().RaiseDuring("FTP", "Do 20", IPWorks::FTPNumbers::Event::kTransfer,
                           [](IPWorksKit::EventValues& ioValues) {
                               ioValues.AddInt(0);
                               ioValues.AddInt64(100);
                               ioValues.AddInt(0);
                               ioValues.AddBytes("");
                           });
    std::string message;
    EXPECT_EQ(FailureID([&] { mConnection->Upload(GBuffer("x"), GPathName("/tmp/x"), 0); }, &message),
              GNErrorID::kOperationAborted);
    EXPECT_EQ(message, "Operation aborted by user");
}

// Kind 0 clears the host, user, password and port whatever arguments are passed. Kind 2 passes all
// of them through.
TEST_F(FtpConnectionOverKit, FirewallOfKindZeroClearsEverything)
{
    Make(false);
    Recorder().Clear();
    mConnection->SetFirewall(0, GBuffer("proxy"), GBuffer("user"), GBuffer("pw"), 1080);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Set 15 text ", "Set 14 int 0", "Set 18 text ",
                                                 "Set 16 text ", "Set 17 int 0"}));
    Recorder().Clear();
    mConnection->SetFirewall(2, GBuffer("proxy"), GBuffer("user"), GBuffer("pw"), 1080);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Set 15 text proxy", "Set 14 int 2", "Set 18 text user",
                                                 "Set 16 text pw", "Set 17 int 1080"}));
}

// Folders resolve locally against the current one: "a/b" from "/home" gives "/home/a/b", "../c"
// then gives "/home/a/c", and "/x" replaces the folder outright.
TEST_F(FtpConnectionOverKit, CurrentFolderMovesWithoutTheKit)
{
    Make(false);
    Recorder().SetValue("FTP", 28, std::string("/home"));
    Connect(21);
    Recorder().Clear();
    mConnection->SetCurrentFolder(GBuffer("a/b"));
    EXPECT_EQ(mConnection->GetCurrentFolder(), GBuffer("/home/a/b"));
    mConnection->SetCurrentFolder(GBuffer("../c"));
    EXPECT_EQ(mConnection->GetCurrentFolder(), GBuffer("/home/a/c"));
    mConnection->SetCurrentFolder(GBuffer("/x"));
    EXPECT_EQ(mConnection->GetCurrentFolder(), GBuffer("/x"));
    EXPECT_TRUE(Calls().empty());
}

// Destruction logs off first, with 40 set to 0 since no timeout was saved, before the kit is
// destroyed.
TEST_F(FtpConnectionOverKit, DestructorLogsOff)
{
    Make(false);
    Recorder().Clear();
    mConnection.reset();
    EXPECT_EQ(CallsFrom("Do 11"),
              (std::vector<std::string>{"Do 11", "Set 3 int 0", "Set 40 int 0", "Destroy"}));
}

// Entries naming the folder by its path or by a step above it are skipped, so the size counts only
// "f" (4 bytes). DeleteFolder removes "f" and then "t", and never descends into "/t/".
TEST_F(FtpConnectionOverKit, TreeWalksNeverFollowAnEntryThatLeavesTheFolder)
{
    Make(false);
    // Every folder lists one that names the folder itself by its path, one above it and a file.
    ListingLinesDuring("Do 10", IPWorksKit::FtpListingKind::kLong,
                       {"drwxr-xr-x 2 u g 4096 Jan 05 2021 /t", "drwxr-xr-x 2 u g 4096 Jan 05 2021 ../t",
                        "-rw-r--r-- 1 u g 4 Jan 05 2021 f"});
    ListingLinesDuring("Do 9", IPWorksKit::FtpListingKind::kNames, {"/t", "../t", "f"});
    EXPECT_EQ(mConnection->GetFolderSize(GBuffer("t")), 4);
    Recorder().Clear();
    ListingLinesDuring("Do 10", IPWorksKit::FtpListingKind::kLong,
                       {"drwxr-xr-x 2 u g 4096 Jan 05 2021 /t", "-rw-r--r-- 1 u g 4 Jan 05 2021 f"});
    ListingLinesDuring("Do 9", IPWorksKit::FtpListingKind::kNames, {"/t", "f"});
    // The folder refuses DELE, by name and by path, as a folder does.
    for (const char* call : {"Do 5 t", "Do 5 /t"})
        Recorder().Answer("FTP", call, 141, "FTP protocol error: 550 Is a directory.");
    mConnection->DeleteFolder(GBuffer("t"), false);
    EXPECT_TRUE(HasCall("Do 5 f"));
    EXPECT_TRUE(HasCall("Do 14 t"));
    EXPECT_FALSE(HasCallStarting("Do 14 /t/"));
}

// A folder that lists "loop" at every level makes the walk stop with kCannotParseFileList before
// removing anything. GetFolderSize fails the same way.
TEST_F(FtpConnectionOverKit, FolderThatListsItselfUnderANewNameEndsTheWalk)
{
    Make(false);
    // A folder linked to its parent: every level holds "loop" again.
    ListingLinesDuring("Do 10", IPWorksKit::FtpListingKind::kLong,
                       {"drwxr-xr-x 2 u g 4096 Jan 05 2021 loop"});
    ListingLinesDuring("Do 9", IPWorksKit::FtpListingKind::kNames, {"loop"});
    Recorder().Answer("FTP", "Do 5", 141, "FTP protocol error: 550 Is a directory.");
    EXPECT_EQ(FailureID([&] { mConnection->DeleteFolder(GBuffer("t"), false); }),
              GNErrorID::kCannotParseFileList);
    EXPECT_FALSE(HasCallStarting("Do 14"));
    EXPECT_EQ(FailureID([&] { mConnection->GetFolderSize(GBuffer("t")); }), GNErrorID::kCannotParseFileList);
}

}  // namespace
