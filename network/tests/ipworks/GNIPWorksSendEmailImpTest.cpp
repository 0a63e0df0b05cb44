// The sending implementation over a recording kit: the calls it makes, its texts for each kind of
// failure, its trail and its progress.
#include "foundation/core/GProgressor.h"
#include "network/GNNetworkLibrary.h"
#include "network/ipworks/GNIPWorksSendEmailImp.h"
#include "network/tests/NetworkTestText.h"
#include "network/tests/mail/MailTestSupport.h"
#include "platform/ipworks/testing/IPWorksRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

using IPWorks::Recorder;
using Calls = std::vector<std::string>;
using RecordedMailer = IPWorks::Recording<IPWorks::HTMLMailer>;
using SendEmail = GNIPWorksSendEmailImp<RecordedMailer>;

// Class name under which the recorder files the mailer's calls and values.
const char kMailer[] = "HTMLMailer";

// Starts the network library and empties the shared recorder before each test and again after it,
// so one test's calls never appear in another's.
class MailerCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GNInitialize());
        Recorder::Instance().Clear();
    }
    void TearDown() override
    {
        Recorder::Instance().Clear();
        GNTerminate();
    }

    // Sends one fixed message; tests vary the port, display names, progress and attachments.
    static bool Send(SendEmail& ioMail, int inPort = 25, const std::string& inToName = "Anna",
                     const std::string& inFromName = "Bert", GProgressor* inProgress = nullptr,
                     const GTable<GPathName>& inAttachments = GTable<GPathName>())
    {
        return ioMail.Send(GBuffer("smtp.example.test"), inPort, U("anna@example.test"), U(inToName),
                           U("bert@example.test"), U(inFromName), U("Hi"), U("<p>Grüße</p>"), inAttachments,
                           inProgress);
    }

    // The calls of the last send, from its reset on.
    static Calls SendCalls()
    {
        const Calls calls = Recorder::Instance().Calls(kMailer);
        // Starts at the first "Do 11", which opens every send in the expected sequences; with no
        // "Do 11" the result is empty.
        const auto reset = std::find(calls.begin(), calls.end(), "Do 11");
        return Calls(reset, calls.end());
    }

    // True when any call begins with inPrefix, e.g. "Set 54" matches "Set 54 int 2".
    static bool Contains(const Calls& inCalls, const std::string& inPrefix)
    {
        return std::any_of(inCalls.begin(), inCalls.end(),
                           [&](const std::string& call) { return call.rfind(inPrefix, 0) == 0; });
    }
};

TEST_F(MailerCalls, SecureSendSetsEveryPropertyInOrder)
{
    // Mode 1 with port 465, the case the parameter table maps to "Set 54 int 1".
    SendEmail mail(1);
    mail.SetAuthentication(U("bert"), U("pw"));
    // Preloads the value that the send reads back with "Get 52".
    Recorder::Instance().SetValue(kMailer, 52, int64_t{1});
    GTable<GPathName> attachments;
    attachments.Append(GPathName("/tmp/mail/a.txt"));
    attachments.Append(GPathName("/tmp/mail/Übersicht.pdf"));
    ASSERT_TRUE(Send(mail, 465, "Anna", "Bert", nullptr, attachments));
    // Creation and the constructor's setting come before the first "Do 11", so they are checked on
    // the full list.
    EXPECT_EQ(Recorder::Instance().Calls(kMailer).front(), "Create");
    EXPECT_EQ(Recorder::Instance().Calls(kMailer)[1], "Set 52 int 1");
    // The whole vector is compared element by element, so both order and count matter; the second
    // attachment's calls carry index [1], the first none.
    EXPECT_EQ(SendCalls(), (Calls{"Do 11",
                                  "Set 28 text smtp.example.test",
                                  "Set 27 int 465",
                                  "Get 52",
                                  "Set 54 int 1",
                                  "Set 57 text bert",
                                  "Set 40 text pw",
                                  "Set 44 text =?UTF-8?B?QW5uYQ==?=<anna@example.test>",
                                  "Set 16 text \"=?UTF-8?B?QmVydA==?=\" <bert@example.test>",
                                  "Set 55 text =?UTF-8?B?SGk=?=",
                                  "Set 39 int 1",
                                  "Set 30 text <p>Grüße</p>",
                                  "Do 3 OverrideFilename=true",
                                  "Set 1 int 2",
                                  "Set 3 text a.txt",
                                  "Set 2 text /tmp/mail/a.txt",
                                  "Set 3[1] text Übersicht.pdf",
                                  "Set 2[1] text /tmp/mail/Übersicht.pdf",
                                  "Set 56 int 60",
                                  "Do 4",
                                  "Do 12",
                                  "Do 5"}));
    // A successful send leaves the error text empty.
    EXPECT_EQ(Utf8(mail.GetErrorText()), "");
}

// One case: the mode the mailer is built with, the port it sends to, and the expected "Set 54"
// call.
struct SecurityCase {
    const char* name;
    int mode;
    int port;
    const char* startMode;  // the call that sets it, or "" for none
};

class MailerSecurity : public MailerCalls, public ::testing::WithParamInterface<SecurityCase> {};

TEST_P(MailerSecurity, StartOfTLSFollowsModeAndPort)
{
    SendEmail mail(GetParam().mode);
    // The value read back by "Get 52" follows the mode: 1 for mode 1, otherwise 0.
    Recorder::Instance().SetValue(kMailer, 52, int64_t{GetParam().mode == 1 ? 1 : 0});
    ASSERT_TRUE(Send(mail, GetParam().port));
    const Calls calls = SendCalls();
    // "Set 54" appears exactly when the case names a start call.
    EXPECT_EQ(std::string(GetParam().startMode).empty(), !Contains(calls, "Set 54"));
    if (*GetParam().startMode != '\0') {
        EXPECT_TRUE(Contains(calls, GetParam().startMode));
    }
    const Calls all = Recorder::Instance().Calls(kMailer);
    // The constructor's setting at index 1 is 1 only for mode 1 and 0 for modes 0 and 2.
    EXPECT_EQ(all[1], GetParam().mode == 1 ? "Set 52 int 1" : "Set 52 int 0");
}

// Mode 1 sets 1 on port 465 and 2 on port 587; modes 0 and 2 make no "Set 54" call at all.
INSTANTIATE_TEST_SUITE_P(Modes, MailerSecurity,
                         ::testing::Values(SecurityCase{"Implicit465", 1, 465, "Set 54 int 1"},
                                           SecurityCase{"StartTLS587", 1, 587, "Set 54 int 2"},
                                           SecurityCase{"Plain465", 0, 465, ""},
                                           SecurityCase{"OtherMode", 2, 25, ""}),
                         [](const ::testing::TestParamInfo<SecurityCase>& info) { return info.param.name; });

TEST_F(MailerCalls, BareAddressesAndNoLogIn)
{
    SendEmail mail(0);
    // Empty names give bare addresses: the recipient without angle brackets, the sender inside
    // them.
    ASSERT_TRUE(Send(mail, 25, "", ""));
    const Calls calls = SendCalls();
    EXPECT_TRUE(Contains(calls, "Set 44 text anna@example.test"));
    EXPECT_TRUE(Contains(calls, "Set 16 text <bert@example.test>"));
    // Without SetAuthentication neither the user call nor the password call is made.
    EXPECT_FALSE(Contains(calls, "Set 57"));
    EXPECT_FALSE(Contains(calls, "Set 40"));
}

// One case: the call that fails, its code, the kit's text, the server's last reply, and the full
// error text expected.
struct SendFailureCase {
    const char* name;
    const char* call;  // the kit call that fails
    int code;
    const char* kitText;
    const char* lastReply;
    const char* expected;
};

class MailerFailure : public MailerCalls, public ::testing::WithParamInterface<SendFailureCase> {};

TEST_P(MailerFailure, GivesTheSpecifiedText)
{
    const SendFailureCase& failure = GetParam();
    SendEmail mail(0);
    // Makes the named call fail with the given code and kit text.
    Recorder::Instance().Answer(kMailer, failure.call, failure.code, failure.kitText);
    // Sets the recorder value that holds the case's last server reply.
    Recorder::Instance().SetValue(kMailer, 25, failure.lastReply);
    EXPECT_FALSE(Send(mail));
    EXPECT_EQ(Utf8(mail.GetErrorText()), failure.expected);
}

// The prefix names the stage that failed; a reply is added as a detailed description when sending
// fails, but not when the same refusal comes while preparing, and code 10091 falls back to "kit
// error 10091".
INSTANTIATE_TEST_SUITE_P(
    Codes, MailerFailure,
    ::testing::Values(
        SendFailureCase{"ServerRefusedTheMessage", "Do 12", 161, "", "550 No such user",
                        "Error while sending the e-mail: SMTP protocol error (error code: 161)\n"
                        "Detailed description: \"550 No such user\""},
        SendFailureCase{"NoReplyNoDescription", "Do 12", 161, "", "",
                        "Error while sending the e-mail: SMTP protocol error (error code: 161)"},
        SendFailureCase{
            "RefusalWhilePreparing", "Set 44", 161, "", "550 No such user",
            "Error while initializing e-mail send operation: SMTP protocol error (error code: 161)"},
        SendFailureCase{
            "TwoCandidateTexts", "Do 12", 280, "", "",
            "Error while sending the e-mail: Invalid Part Index or Error verifying certificate (error code: "
            "280)"},
        SendFailureCase{"Server", "Set 28", 163, "", "",
                        "Error while setting the SMTP server: Please specify mail server (error code: 163)"},
        SendFailureCase{
            "Port", "Set 27", 903, "HTMLMailer: bad port", "",
            "Error while setting the SMTP port: Internal network subsystem error: HTMLMailer: bad port "
            "(error code: 903)"},
        SendFailureCase{
            "RefusedConnection", "Do 4", 10061, "", "",
            "Error while connecting with the SMTP server: Connection refused (error code: 10061)"},
        SendFailureCase{
            "TimeOut", "Do 4", 301, "", "",
            "Error while connecting with the SMTP server: Operation interrupted or time out (error code: "
            "301)"},
        SendFailureCase{
            "HandshakeShowsTheKitsReason", "Do 4", 276,
            "HTMLMailer: the server did not start TLS: it does not offer STARTTLS", "",
            "Error while connecting with the SMTP server: Error during handshake (error code: 276)\n"
            "Detailed description: \"HTMLMailer: the server did not start TLS: it does not offer "
            "STARTTLS\""},
        SendFailureCase{
            "MappedToTheGeneralTextWithoutDescription", "Do 4", 10091, "", "",
            "Error while connecting with the SMTP server: Internal network subsystem error: kit error 10091 "
            "(error code: 10091)"},
        SendFailureCase{"FirewallShowsTheReply", "Do 4", 118, "", "421 go away",
                        "Error while connecting with the SMTP server: Firewall error (error code: 118)\n"
                        "Detailed description: \"421 go away\""}),
    [](const ::testing::TestParamInfo<SendFailureCase>& info) { return info.param.name; });

// A refused connect ends the call list at "Do 4": no "Do 12" and no "Do 5" follow.
TEST_F(MailerCalls, FailedConnectionIsNotDisconnectedAndSendsNothing)
{
    SendEmail mail(0);
    Recorder::Instance().Answer(kMailer, "Do 4", 10061);
    EXPECT_FALSE(Send(mail));
    const Calls calls = SendCalls();
    EXPECT_EQ(calls.back(), "Do 4");
    EXPECT_FALSE(Contains(calls, "Do 12"));
}

// "Do 5" must still come after the failed "Do 12".
TEST_F(MailerCalls, FailedSendStillDisconnects)
{
    SendEmail mail(0);
    Recorder::Instance().Answer(kMailer, "Do 12", 161);
    EXPECT_FALSE(Send(mail));
    const Calls calls = SendCalls();
    const auto sent = std::find(calls.begin(), calls.end(), "Do 12");
    EXPECT_NE(std::find(sent, calls.end(), "Do 5"), calls.end());
}

TEST_F(MailerCalls, LineBreaksInNamesOrAddressesAreRefusedBeforeTheKitIsAsked)
{
    SendEmail mail(0);
    // The recipient name holds a line feed and a header, and must be refused before any kit call.
    EXPECT_FALSE(Send(mail, 25, "Anna\nBcc: eve@example.test"));
    EXPECT_EQ(
        Utf8(mail.GetErrorText()),
        "Error while initializing e-mail send operation: Internal network subsystem error: line breaks are "
        "not allowed in the recipient's address or name");
    // A carriage return in the sender's address is refused as well.
    EXPECT_FALSE(mail.Send(GBuffer("h"), 25, U("anna@example.test"), U(""), U("bert@example.test\r"), U(""),
                           U("s"), U("b"), GTable<GPathName>(), nullptr));
    EXPECT_NE(Utf8(mail.GetErrorText()).find("the sender's address or name"), std::string::npos);
    // A non-ASCII character in the recipient address is refused.
    EXPECT_FALSE(mail.Send(GBuffer("h"), 25, U("änna@example.test"), U(""), U("bert@example.test"), U(""),
                           U("s"), U("b"), GTable<GPathName>(), nullptr));
    EXPECT_NE(Utf8(mail.GetErrorText()).find("other than ASCII"), std::string::npos);
    // None of the three refused sends reached "Do 11", the first call of a send.
    EXPECT_FALSE(Contains(Recorder::Instance().Calls(kMailer), "Do 11"));
}

TEST_F(MailerCalls, SenderNamingASecondAddressIsRefusedBeforeTheKitIsAsked)
{
    SendEmail mail(0);
    // The sender text closes one address and opens another, and is refused as more than one
    // address.
    EXPECT_FALSE(mail.Send(GBuffer("h"), 25, U("anna@example.test"), U(""), U("b@x.test>, <evil@x.test"),
                           U(""), U("s"), U("b"), GTable<GPathName>(), nullptr));
    EXPECT_NE(Utf8(mail.GetErrorText()).find("the sender's address is not one address"), std::string::npos);
    EXPECT_FALSE(Contains(Recorder::Instance().Calls(kMailer), "Do 11"));
}

TEST_F(MailerCalls, NamesAboveLatin1AreEncodedWholeNotCut)
{
    SendEmail mail(0);
    // Names outside Latin-1 must each become one whole encoded word rather than be cut.
    ASSERT_TRUE(Send(mail, 25, "日本", "Ωmega"));
    // "日本" and "Ωmega" in UTF-8, base64.
    EXPECT_TRUE(Contains(SendCalls(), "Set 44 text =?UTF-8?B?5pel5pys?=<anna@example.test>"));
    EXPECT_TRUE(Contains(SendCalls(), "Set 16 text \"=?UTF-8?B?zqltZWdh?=\" <bert@example.test>"));
}

// Fills one trail event: direction, then text.
void TrailLine(IPWorksKit::EventValues& ioValues, int inDirection, const std::string& inText)
{
    ioValues.AddInt(inDirection);
    ioValues.AddText(inText);
}

TEST_F(MailerCalls, DetailsAreTheLastFiveTrailLinesWithoutAnErrorEvent)
{
    SendEmail mail(0);
    const char* lines[] = {"one", "two", "three", "four", "five", "six"};
    // Direction i % 4 runs 0,1,2,3,0,1, and the expected text shows 0 as Client, 1 as Server, 2 as
    // Info and 3 as Unknown.
    for (int i = 0; i < 6; ++i) {
        const std::string text = lines[i];
        // Raises event 4 once per line, in order, while "Do 12" runs.
        Recorder::Instance().RaiseDuring(kMailer, "Do 12", 4, [i, text](IPWorksKit::EventValues& values) {
            TrailLine(values, i % 4, text);
        });
    }
    // With no error event, the details are the last five trail lines, so "one" drops out.
    Recorder::Instance().Answer(kMailer, "Do 12", 161);
    EXPECT_FALSE(Send(mail));
    EXPECT_EQ(Utf8(mail.GetErrorDetails()),
              "Server: two\nInfo: three\nUnknown: four\nClient: five\nServer: six");
    EXPECT_EQ(Utf8(mail.GetTrailText()), Utf8(mail.GetErrorDetails()));
}

TEST_F(MailerCalls, ErrorEventBecomesTheDetails)
{
    SendEmail mail(0);
    // A trail line followed by event 3 with a code and text; the error event's text replaces the
    // trail as the details.
    Recorder::Instance().RaiseDuring(kMailer, "Do 4", 4,
                                     [](IPWorksKit::EventValues& v) { TrailLine(v, 1, "x"); });
    Recorder::Instance().RaiseDuring(kMailer, "Do 4", 3, [](IPWorksKit::EventValues& v) {
        v.AddInt(162);
        v.AddText("lost the line");
    });
    Recorder::Instance().Answer(kMailer, "Do 4", 162);
    EXPECT_FALSE(Send(mail));
    EXPECT_EQ(Utf8(mail.GetErrorDetails()), "lost the line");

    // A later success leaves both texts empty.
    Recorder::Instance().Clear();
    EXPECT_TRUE(Send(mail));
    EXPECT_EQ(Utf8(mail.GetErrorText()), "");
    EXPECT_EQ(Utf8(mail.GetErrorDetails()), "");
}

// Transfer event values: a leading 0, then the percent as int64 and again as int.
void Transfer(IPWorksKit::EventValues& ioValues, int inPercent)
{
    ioValues.AddInt(0);
    ioValues.AddInt64(inPercent);
    ioValues.AddInt(inPercent);
}

TEST_F(MailerCalls, TransferMovesTheProgressFromItsStartToItsMaximum)
{
    SendEmail mail(0);
    SendProgressRecorder progress;
    // Progress starts at 100 of 1000, so the send spans 900: 50 % gives 100 + 450 = 550, and the
    // end gives 1000.
    progress.SetMaximum(1000);
    progress.SetValue(100);
    // Drops the values recorded by the two setup calls.
    progress.values.clear();
    Recorder::Instance().RaiseDuring(kMailer, "Do 12", 8,
                                     [](IPWorksKit::EventValues& v) { Transfer(v, 50); });
    ASSERT_TRUE(Send(mail, 25, "Anna", "Bert", &progress));
    EXPECT_EQ(progress.values, (std::vector<int64>{550, 1000}));
    EXPECT_EQ(Utf8(progress.GetText()), "Sending message");
}

TEST_F(MailerCalls, ProgressWithoutMaximumDoesNotWrap)
{
    SendEmail mail(0);
    SendProgressRecorder progress;
    Recorder::Instance().RaiseDuring(kMailer, "Do 12", 8,
                                     [](IPWorksKit::EventValues& v) { Transfer(v, 50); });
    ASSERT_TRUE(Send(mail, 25, "Anna", "Bert", &progress));
    // With no maximum set, it becomes the largest int64; 50 % then gives max / 2 without overflow,
    // and the end gives max.
    const int64 maximum = std::numeric_limits<int64>::max();
    EXPECT_EQ(progress.GetMaximum(), maximum);
    EXPECT_EQ(progress.values, (std::vector<int64>{0, maximum / 2, maximum}));
}

TEST_F(MailerCalls, CertificateVerdictStandsUnlessAnyCertificateIsAccepted)
{
    SendEmail mail(0);
    // Handle of the mailer just created, needed to raise an event on it directly.
    void* handle = Recorder::Instance().LiveObjects(kMailer).back();
    // Raises event 5 with a certificate and the kit's verdict in slot 4, then returns slot 4 as
    // the handler left it.
    auto verdict = [handle](int inKitVerdict) {
        IPWorksKit::EventValues values;
        values.AddBytes("der");
        values.AddText("CN=mail");
        values.AddText("CN=mail");
        values.AddText("self-signed certificate");
        values.AddInt(inKitVerdict);
        Recorder::Instance().RaiseEvent(handle, 5, values);
        return values.IntAt(4);
    };
    EXPECT_EQ(verdict(0), 0);
    EXPECT_EQ(verdict(1), 1);
    mail.SetAcceptAnyCertificate(true);
    EXPECT_TRUE(mail.GetAcceptAnyCertificate());
    // Accepting any certificate turns verdict 0 into 1; without it the kit's verdict stands.
    EXPECT_EQ(verdict(0), 1);
}

}  // namespace
