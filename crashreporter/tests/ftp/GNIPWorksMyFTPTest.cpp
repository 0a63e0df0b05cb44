// The component wrapper over the recording kit.
#include "FtpLogRecorder.h"
#include "FtpRecordingKit.h"

#include "crashreporter/ftp/GNIPWorksMyFTP.h"
#include "foundation/core/GProgressor.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"

#include <limits>
#include <memory>

namespace {

using namespace ftptest;
namespace Event = IPWorks::FTPNumbers::Event;

// Each test gets a new component, built after the recording kit is set up, so the calls made while
// it is constructed are among those Calls() returns.
class FtpComponentWrapper : public RecordingKitTest {
protected:
    void SetUp() override
    {
        RecordingKitTest::SetUp();
        // Runs after the base SetUp, so the component's Create and first UseMLSD setting reach the
        // recorder.
        mFtp = std::make_unique<GNIPWorksMyFTP>();
    }

    // Sends one line to the component as the kit's protocol-line event, with the integer 1 before
    // the text, and returns what the component's handler answered.
    int RaiseLine(const std::string& inLine)
    {
        IPWorksKit::EventValues values;
        values.AddInt(1);
        values.AddText(inLine);
        return Recorder().RaiseEvent(mFtp->GetKitHandle(), Event::kProtocolLine, values);
    }

    // Its kit handle is the target of every event the tests raise.
    std::unique_ptr<GNIPWorksMyFTP> mFtp;
};

// Construction sends exactly one setting, MLSD off. The server type is -1 before any line has
// arrived.
TEST_F(FtpComponentWrapper, StartsWithMLSDOff)
{
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Create", "Do 4 UseMLSD=False"}));
    EXPECT_FALSE(mFtp->GetUseMLSD());
    EXPECT_EQ(mFtp->GetServerType(), -1);
}

// The feature lines reach the component while the FEAT command ("Set 2 text FEAT") runs. The
// lowercase, indented mlst line is enough to offer MLSD.
TEST_F(FtpComponentWrapper, FeatReplyWithAnIndentedMlstLineOffersMLSD)
{
    ProtocolLineDuring("Set 2", "211-Features:");
    ProtocolLineDuring("Set 2", " mlst type*;size*;modify*;");
    ProtocolLineDuring("Set 2", "211 End");
    EXPECT_EQ(mFtp->ProbeFeatures(), 0);
    EXPECT_TRUE(HasCall("Set 2 text FEAT"));
    EXPECT_TRUE(mFtp->IsMLSDAvailable());

    // MLSD can be forbidden and allowed again.
    mFtp->SetOption(0, GBuffer("1"));
    EXPECT_FALSE(mFtp->IsMLSDAvailable());
    mFtp->SetOption(0, GBuffer("0"));
    EXPECT_TRUE(mFtp->IsMLSDAvailable());
    // An empty option value allows MLSD, just as "0" does.
    mFtp->SetOption(0, GBuffer(""));
    EXPECT_TRUE(mFtp->IsMLSDAvailable());
}

// A feature counts only when its line starts with a blank, names MLST and arrives during FEAT.
// Here the unindented MLST, the indented " MLS" and " MLSD" seen during NOOP all leave MLSD
// unavailable.
TEST_F(FtpComponentWrapper, FeatureLinesOutsideFeatOrWithoutTheBlankDoNotCount)
{
    ProtocolLineDuring("Set 2 text FEAT", "MLST type*;");
    ProtocolLineDuring("Set 2 text FEAT", " MLS");
    ProtocolLineDuring("Set 2 text NOOP", " MLSD");
    mFtp->ProbeFeatures();
    mFtp->ExecuteCommand(GBuffer("NOOP"));
    EXPECT_FALSE(mFtp->IsMLSDAvailable());
}

// Lines reach the log as they are, except that the PASS argument is masked with eight asterisks.
// The empty line is not logged, and once the log is removed it gets nothing more.
TEST_F(FtpComponentWrapper, PasswordNeverReachesALog)
{
    FtpLogRecorder log;
    mFtp->AddConnectionLog(&log);
    RaiseLine("USER tester");
    RaiseLine("PASS secret");
    RaiseLine("");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"USER tester", "PASS ********"}));
    mFtp->RemoveConnectionLog(&log);
    RaiseLine("PASS other");
    EXPECT_EQ(log.lines.size(), 2u);
}

// The kit's error code is returned unchanged, and the log gets a single line that quotes the
// command, the code and the kit's description.
TEST_F(FtpComponentWrapper, FailedCommandWritesOneLine)
{
    FtpLogRecorder log;
    mFtp->AddConnectionLog(&log);
    Recorder().Answer("FTP", "Set 2", 141, "FTP protocol error: 550 No such file.");
    EXPECT_EQ(mFtp->ExecuteCommand(GBuffer("DELE x")), 141);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "The command \"DELE x\" returned error code 141, Description: FTP protocol error: 550 No "
                  "such file."}));
}

// Only the exact text "True" turns MLSD on. After "true" the last call is still the one from
// construction, because the state did not change.
TEST_F(FtpComponentWrapper, UseMLSDIsComparedExactly)
{
    EXPECT_EQ(mFtp->SetConfig(GBuffer("UseMLSD"), GBuffer("true")), 0);
    EXPECT_EQ(Calls().back(), "Do 4 UseMLSD=False");
    EXPECT_FALSE(mFtp->GetUseMLSD());
    EXPECT_EQ(mFtp->SetConfig(GBuffer("UseMLSD"), GBuffer("True")), 0);
    EXPECT_TRUE(mFtp->GetUseMLSD());

    // A setting the kit refuses leaves the state.
    Recorder().Answer("FTP", "Do 4", 904, "refused");
    EXPECT_EQ(mFtp->SetUseMLSD(false), 904);
    EXPECT_TRUE(mFtp->GetUseMLSD());
}

// Asking for the state already held sends no call to the kit.
TEST_F(FtpComponentWrapper, UnchangedMLSDStateSendsNothing)
{
    const std::size_t before = Calls().size();
    EXPECT_EQ(mFtp->SetUseMLSD(false), 0);
    EXPECT_EQ(Calls().size(), before);
}

TEST_F(FtpComponentWrapper, HiddenNamesAreMissingWithoutAProbe)
{
    for (const char* path : {"/a/..", "/a/.", "/a/._b"}) {
        // The recorder is cleared for each path, so the check below sees only that path's calls.
        Recorder().Clear();
        int32 kind = -1;
        EXPECT_EQ(mFtp->GetItemKind(GBuffer(path), kind), 0);
        EXPECT_EQ(kind, GNIPWorksMyFTP::kMissing) << path;
        EXPECT_FALSE(HasCallStarting("Set 28")) << path;
    }
    // With dot entries shown, the same name is probed by entering it.
    mFtp->SetHideDotEntries(false);
    int32 kind = -1;
    mFtp->GetItemKind(GBuffer("/a/._b"), kind);
    EXPECT_TRUE(HasCall("Set 28 text /a/._b"));
}

// "docs" is resolved against the current remote folder "/home". Since entering it succeeds, it
// counts as a folder.
TEST_F(FtpComponentWrapper, FolderIsWhatCanBeEnteredAndTheFolderIsPutBack)
{
    Recorder().SetValue("FTP", 28, std::string("/home"));
    int32 kind = -1;
    EXPECT_EQ(mFtp->GetItemKind(GBuffer("docs"), kind), 0);
    EXPECT_EQ(kind, GNIPWorksMyFTP::kFolder);
    EXPECT_EQ(CallsFrom("Set 28 text /home/docs"),
              (std::vector<std::string>{"Set 28 text /home/docs", "Set 28 text /home"}));
}

// Entering f.txt is answered with 141, so its kind comes from a long listing (Do 10) of the path
// set into value 26.
TEST_F(FtpComponentWrapper, FileIsWhatItsListingShows)
{
    Recorder().SetValue("FTP", 28, std::string("/home"));
    Recorder().SetValue("FTP", 26, std::string("saved"));
    ListingLinesDuring("Do 10", IPWorksKit::FtpListingKind::kLong, {"-rw-r--r-- 1 u g 3 Jan 01 12:00 f.txt"});
    Recorder().Answer("FTP", "Set 28 text /home/f.txt", 141, "550 Not a directory");
    mFtp->SetUseMLSD(true);
    int32 kind = -1;
    EXPECT_EQ(mFtp->GetItemKind(GBuffer("f.txt"), kind), 0);
    EXPECT_EQ(kind, GNIPWorksMyFTP::kFile);
    // MLSD is off for the probe's listing and back on afterwards; the remote file is put back.
    EXPECT_EQ(CallsFrom("Set 26 text /home/f.txt"),
              (std::vector<std::string>{"Set 26 text /home/f.txt", "Do 4 UseMLSD=False", "Do 10", "Event 2",
                                        "Set 26 text saved", "Do 4 UseMLSD=True"}));
    EXPECT_TRUE(mFtp->GetUseMLSD());
}

// A listing names the file only if its last field is exactly "f.txt" or "/home/f.txt"; a link
// counts by the name before " -> ". A longer name, a name with a prefix, another letter case and
// f.txt in the owner field all give kMissing.
TEST_F(FtpComponentWrapper, FileMustBeNamedExactlyByTheListing)
{
    struct Case {
        const char* line;
        int32 kind;
    };
    const Case cases[] = {
        {"-rw-r--r-- 1 u g 3 Jan 01 12:00 f.txt", GNIPWorksMyFTP::kFile},
        {"-rw-r--r-- 1 u g 3 Jan 01 12:00 /home/f.txt", GNIPWorksMyFTP::kFile},
        {"lrwxrwxrwx 1 u g 3 Jan 01 12:00 f.txt -> g.txt", GNIPWorksMyFTP::kFile},
        {"-rw-r--r-- 1 u g 3 Jan 01 12:00 f.txt.bak", GNIPWorksMyFTP::kMissing},
        {"-rw-r--r-- 1 u g 3 Jan 01 12:00 my f.txt", GNIPWorksMyFTP::kMissing},
        {"-rw-r--r-- 1 u g 3 Jan 01 12:00 F.TXT", GNIPWorksMyFTP::kMissing},
        {"-rw-r--r-- 1 f.txt g 3 Jan 01 12:00 other", GNIPWorksMyFTP::kMissing},
    };
    for (const Case& c : cases) {
        Recorder().Clear();
        // The folder, the refusal and the listing are set up again after each Clear.
        Recorder().SetValue("FTP", 28, std::string("/home"));
        Recorder().Answer("FTP", "Set 28 text /home/f.txt", 141, "550 Not a directory");
        ListingLinesDuring("Do 10", IPWorksKit::FtpListingKind::kLong, {c.line});
        int32 kind = -1;
        EXPECT_EQ(mFtp->GetItemKind(GBuffer("f.txt"), kind), 0) << c.line;
        EXPECT_EQ(kind, c.kind) << c.line;
    }
}

TEST_F(FtpComponentWrapper, CertificateIsAcceptedOnlyWhenTrustedOrAcceptAnyIsOn)
{
    std::string status = "OK";
    // The lambda captures status by reference, so changing it later changes what the next
    // certificate event carries. The certificate is accepted only when its status is "OK".
    Recorder().RaiseDuring("FTP", "Do 12", Event::kServerCertificate, [&](IPWorksKit::EventValues& ioValues) {
        ioValues.AddBytes("der");
        ioValues.AddText("CN=server");
        ioValues.AddText("CN=issuer");
        ioValues.AddText(status);
        ioValues.AddInt(0);
    });
    EXPECT_EQ(mFtp->KitDo(IPWorks::FTPNumbers::Method::kLogOn), 0);

    // Any other status makes KitDo throw a GNException whose message carries that status.
    status = "self-signed certificate";
    try {
        mFtp->KitDo(IPWorks::FTPNumbers::Method::kLogOn);
        ADD_FAILURE() << "a refused certificate must throw";
    } catch (const GNException& failure) {
        EXPECT_EQ(failure.GetID(), GNErrorID::kCertificateVerificationFailedWithReason);
        EXPECT_EQ(failure.GetFullMessageString(),
                  GString("Error verifying certificate: self-signed certificate"));
    }
    mFtp->SetAcceptAnyCertificate(true);
    EXPECT_EQ(mFtp->KitDo(IPWorks::FTPNumbers::Method::kLogOn), 0);
}

// To accept the certificate, the handler writes 1 into the fifth value (index 4).
TEST_F(FtpComponentWrapper, AcceptedCertificateIsAnsweredWithAccept)
{
    IPWorksKit::EventValues values;
    values.AddBytes("der");
    values.AddText("CN=server");
    values.AddText("CN=issuer");
    values.AddText("OK");
    values.AddInt(0);
    EXPECT_EQ(Recorder().RaiseEvent(mFtp->GetKitHandle(), Event::kServerCertificate, values), 0);
    EXPECT_EQ(values.IntAt(4), 1);
}

// The transfer event's int64 of 200 moves the progressor from 500 to 700 and leaves its maximum of
// 1000. FinishProgress sets the value to the maximum and may be called again.
TEST_F(FtpComponentWrapper, ProgressGoesOnFromWhereTheProgressorStood)
{
    GProgressor progressor;
    progressor.SetMaximum(1000);
    progressor.SetValue(500);
    mFtp->SetProgressor(&progressor);
    IPWorksKit::EventValues values;
    values.AddInt(0);
    values.AddInt64(200);
    values.AddInt(0);
    values.AddBytes("");
    Recorder().RaiseEvent(mFtp->GetKitHandle(), Event::kTransfer, values);
    EXPECT_EQ(progressor.GetValue(), 700);
    EXPECT_EQ(progressor.GetMaximum(), 1000);
    mFtp->FinishProgress();
    EXPECT_EQ(progressor.GetValue(), 1000);
    mFtp->FinishProgress();

    // A new progressor gets the int64 maximum as its maximum, and AddTransferred adds straight to
    // its value.
    GProgressor fresh;
    mFtp->SetProgressor(&fresh);
    EXPECT_EQ(fresh.GetMaximum(), std::numeric_limits<int64>::max());
    mFtp->AddTransferred(5);
    EXPECT_EQ(fresh.GetValue(), 5);
}

}  // namespace
