// Sending e-mail through the network library and the kit's mailer to a real mail server of the
// tests on 127.0.0.1: what arrives, and the texts of each kind of failure.
#include "foundation/core/GProgressor.h"
#include "network/GNNetworkLibrary.h"
#include "network/GNSendEmail.h"
#include "network/ipworks/GNIPWorksHTMLMailerImp.h"
#include "network/tests/NetworkTestText.h"
#include "network/tests/mail/MailTestSupport.h"
#include "network/tests/mail/SmtpPeer.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>

namespace {

const char kHost[] = "127.0.0.1";
// A non-ASCII heading and a line that starts with a dot. parts[0]["text"] must equal this exactly,
// so the dot must arrive unchanged.
const std::string kHTML =
    "<html><body><h1>Grüße</h1><p>Line one.</p>\n<p>.A line that starts with a dot</p>"
    "</body></html>";
// A subject of Latin letters with accents, a dash and Japanese, long on purpose; the received
// subject must match it exactly while no line exceeds 78 characters.
const std::string kSubject = "Bericht über Größen – 日本語のテキスト, long enough to need more than one word";

// Lowercase hex SHA-256, two characters per digest byte with the high nibble first, so a byte 0xA7
// becomes "a7". It is compared with the peer's digest of each received attachment.
std::string Sha256(const std::string& inBytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(inBytes.data()), inBytes.size(), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

// A port on 127.0.0.1 where nothing listens.
int ClosedPort()
{
    // Binds to port 0 from the zeroed address, so the system picks a free port, reads it back and
    // closes the socket. Nothing then listens there, so a connect to it is refused.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class MailSending : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GNInitialize());
        // The fixed seed 7 makes the 70000 bytes the same on every run, so a failing digest can be
        // reproduced.
        std::mt19937 random(7);
        for (int i = 0; i < 70000; ++i)
            mBinary += static_cast<char>(random() & 0xFF);
        // CRLF and bare LF endings and a line that starts with a dot: its digest must match after
        // the trip, so the attachment's bytes travel unchanged.
        mText = "plain text\r\nwith lines\n.and a dot\n";
        WriteFile(mFolder.File("data.bin"), mBinary);
        // A non-ASCII file name with a dash; parts[2]["filename"] checks that it arrives intact.
        WriteFile(mFolder.File("Übersicht – März.txt"), mText);
        mAttachments.Append(GPathName(U(mFolder.File("data.bin"))));
        mAttachments.Append(GPathName(U(mFolder.File("Übersicht – März.txt"))));
    }
    void TearDown() override { GNTerminate(); }

    static void WriteFile(const std::string& inPath, const std::string& inBytes)
    {
        std::ofstream(inPath, std::ios::binary) << inBytes;
    }

    // A null inAttachments sends the fixture's two files; to send none, a test passes an empty
    // table.
    bool Send(GNSendEmail& ioMail, int inPort, const std::string& inTo = "anna@example.test",
              const GTable<GPathName>* inAttachments = nullptr, GProgressor* inProgress = nullptr)
    {
        return ioMail.Send(GBuffer(kHost), inPort, U(inTo), U("Anna Ångström"), U("bert@example.test"),
                           U("Bert Müller"), U(kSubject), U(kHTML),
                           inAttachments ? *inAttachments : mAttachments, inProgress);
    }

    // Holds the attachment files on disk for the length of each test.
    travok::testing::TemporaryFolder mFolder{"mail-send"};
    std::string mBinary;
    std::string mText;
    GTable<GPathName> mAttachments;
};

TEST_F(MailSending, MessageWithHTMLBodyAndTwoAttachmentsArrivesIntact)
{
    SmtpPeer peer;
    GNSendEmail mail(0);
    SendProgressRecorder progress;
    ASSERT_TRUE(Send(mail, peer.Port(), "anna@example.test", nullptr, &progress))
        << Utf8(mail.GetErrorText());
    EXPECT_EQ(Utf8(mail.GetErrorText()), "");
    EXPECT_EQ(Utf8(mail.GetErrorDetails()), "");

    // Message(1) is null when the peer has no such message, hence the ASSERT before reading its
    // fields.
    const nlohmann::json message = peer.Message(1);
    ASSERT_FALSE(message.is_null());
    EXPECT_EQ(message["mail_from"], "bert@example.test");
    EXPECT_EQ(message["rcpt_tos"], nlohmann::json::array({"anna@example.test"}));
    EXPECT_EQ(message["subject"], kSubject);
    EXPECT_EQ(message["from_name"], "Bert Müller");
    EXPECT_EQ(message["from_address"], "bert@example.test");
    EXPECT_EQ(message["to"][0]["name"], "Anna Ångström");
    EXPECT_EQ(message["to"][0]["address"], "anna@example.test");
    EXPECT_EQ(message["defects"], nlohmann::json::array());
    // The longest line must stay within 78 characters, and no line may end in a bare LF.
    EXPECT_LE(message["longest_line"].get<int>(), 78);
    EXPECT_EQ(message["bare_line_feeds"], 0);

    const nlohmann::json& parts = message["parts"];
    // The HTML body first, then the attachments in the order SetUp appended them.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0]["content_type"], "text/html");
    EXPECT_EQ(parts[0]["charset"], "utf-8");
    EXPECT_EQ(parts[0]["text"], kHTML);
    EXPECT_EQ(parts[1]["filename"], "data.bin");
    EXPECT_EQ(parts[1]["disposition"], "attachment");
    EXPECT_EQ(parts[1]["sha256"], Sha256(mBinary));
    EXPECT_EQ(parts[2]["filename"], "Übersicht – März.txt");
    EXPECT_EQ(parts[2]["sha256"], Sha256(mText));

    // The progress ends at its maximum and never goes back.
    ASSERT_FALSE(progress.values.empty());
    // The recorder keeps each progress value it was given, so the last one must equal the maximum
    // and the sequence must be sorted.
    EXPECT_EQ(progress.values.back(), progress.GetMaximum());
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    EXPECT_EQ(Utf8(progress.GetText()), "Sending message");
}

TEST_F(MailSending, LogsInOverSTARTTLSWhenTheCertificateIsAccepted)
{
    SmtpPeer peer({"starttls", "bert", "s3cret-Pw", false, ""});
    GNSendEmail mail(1);
    mail.SetAuthentication(U("bert"), U("s3cret-Pw"));
    // The peer's certificate is self-signed; without this setting the send fails, as
    // SelfSignedCertificateIsRefusedBeforeThePasswordIsSent shows.
    mail.SetAcceptAnyCertificate(true);
    GTable<GPathName> none;
    ASSERT_TRUE(Send(mail, peer.Port(), "anna@example.test", &none)) << Utf8(mail.GetErrorText());
    const nlohmann::json message = peer.Message(1);
    ASSERT_FALSE(message.is_null());
    EXPECT_EQ(message["login"], "bert");
    EXPECT_EQ(message["parts"][0]["text"], kHTML);
    // The log-in comes only after the greeting on the secured connection.
    const std::vector<std::string> events = peer.Events();
    ASSERT_GE(events.size(), 3u);
    // events[0] carries no " tls" mark and events[1] does, so the first exchange was in the clear
    // and the log-in, third, came on the secured connection.
    EXPECT_EQ(events[0].find(" tls"), std::string::npos);
    EXPECT_NE(events[1].find(" tls"), std::string::npos);
    EXPECT_EQ(events[2], "AUTH PLAIN bert accepted");
}

TEST_F(MailSending, PlainServerWithLogIn)
{
    SmtpPeer peer({"none", "bert", "pw", false, ""});
    GNSendEmail mail(0);
    mail.SetAuthentication(U("bert"), U("pw"));
    ASSERT_TRUE(Send(mail, peer.Port())) << Utf8(mail.GetErrorText());
    EXPECT_EQ(peer.Message(1)["login"], "bert");
}

// The user name and the password go as typed, in UTF-8 (RFC 4616 for PLAIN, and LOGIN alike).
class MailLogInBeyondASCII : public MailSending, public ::testing::WithParamInterface<const char*> {};

TEST_P(MailLogInBeyondASCII, SendsTheUTF8BytesAsTyped)
{
    SmtpPeerOptions options{"none", "jörg", "pässwörd€", false, ""};
    // Makes the peer offer only the method under test, PLAIN or LOGIN.
    options.mechanism = GetParam();
    SmtpPeer peer(options);
    GNSendEmail mail(0);
    mail.SetAuthentication(U("jörg"), U("pässwörd€"));
    ASSERT_TRUE(Send(mail, peer.Port())) << Utf8(mail.GetErrorText());
    EXPECT_EQ(peer.Message(1)["login"], "jörg");
    const std::vector<std::string> events = peer.Events();
    // The peer records the user name it decoded, so "jörg" matches only if its UTF-8 bytes arrived
    // as typed.
    EXPECT_NE(std::find(events.begin(), events.end(), "AUTH " + std::string(GetParam()) + " jörg accepted"),
              events.end());
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, MailLogInBeyondASCII, ::testing::Values("PLAIN", "LOGIN"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST_F(MailSending, SelfSignedCertificateIsRefusedBeforeThePasswordIsSent)
{
    SmtpPeer peer({"starttls", "bert", "s3cret-Pw", false, ""});
    GNSendEmail mail(1);
    mail.SetAuthentication(U("bert"), U("s3cret-Pw"));
    // No SetAcceptAnyCertificate here: the self-signed certificate fails with 275 before the
    // log-in, so no event mentions AUTH and no message arrives.
    EXPECT_FALSE(Send(mail, peer.Port()));
    EXPECT_EQ(
        Utf8(mail.GetErrorText()),
        "Error while connecting with the SMTP server: Cannot verify certificate chain (error code: 275)");
    EXPECT_NE(Utf8(mail.GetErrorDetails()).find("self-signed certificate"), std::string::npos)
        << Utf8(mail.GetErrorDetails());
    for (const std::string& event : peer.Events())
        EXPECT_EQ(event.find("AUTH"), std::string::npos) << event;
    EXPECT_EQ(peer.MessageCount(), 0);
}

TEST_F(MailSending, RefusedLogInGivesTheServersReply)
{
    SmtpPeer peer({"none", "bert", "right", false, ""});
    GNSendEmail mail(0);
    mail.SetAuthentication(U("bert"), U("wrong-password"));
    EXPECT_FALSE(Send(mail, peer.Port()));
    EXPECT_EQ(Utf8(mail.GetErrorText()),
              "Error while connecting with the SMTP server: SMTP protocol error (error code: 161)\n"
              "Detailed description: \"535 5.7.8 Authentication credentials invalid\"");
    // The trail shows the log-in, never the password in any form.
    const std::string details = Utf8(mail.GetErrorDetails());
    EXPECT_NE(details.find("Client: AUTH PLAIN"), std::string::npos) << details;
    // The trail keeps the AUTH PLAIN command but shows the credentials line as "****". Neither the
    // typed password nor the form sent may appear.
    EXPECT_NE(details.find("Client: ****"), std::string::npos) << details;
    EXPECT_EQ(details.find("wrong-password"), std::string::npos);
    EXPECT_EQ(details.find("AGJlcnQAd3JvbmctcGFzc3dvcmQ="), std::string::npos);
}

TEST_F(MailSending, RefusedRecipientGivesTheServersReply)
{
    SmtpPeer peer;
    GNSendEmail mail(0);
    EXPECT_FALSE(Send(mail, peer.Port(), "nobody@example.test"));
    // The failure comes after connecting, so it is reported under "sending" with the server's 550
    // line as the detail.
    EXPECT_EQ(Utf8(mail.GetErrorText()),
              "Error while sending the e-mail: SMTP protocol error (error code: 161)\n"
              "Detailed description: \"550 5.1.1 <nobody@example.test>: Recipient address rejected\"");
    const std::string details = Utf8(mail.GetErrorDetails());
    EXPECT_NE(details.find("Client: RCPT TO:<nobody@example.test>"), std::string::npos) << details;
    EXPECT_NE(details.find("Server: 550 5.1.1"), std::string::npos) << details;
    EXPECT_EQ(peer.MessageCount(), 0);
}

TEST_F(MailSending, RefusedConnection)
{
    GNSendEmail mail(0);
    EXPECT_FALSE(Send(mail, ClosedPort()));
    EXPECT_EQ(Utf8(mail.GetErrorText()),
              "Error while connecting with the SMTP server: Connection refused (error code: 10061)");
    // Even with no server answering, the details hold at least one "Info: " line.
    EXPECT_NE(Utf8(mail.GetErrorDetails()).find("Info: "), std::string::npos);
}

TEST_F(MailSending, ServerThatNeverGreetsTimesOut)
{
    // The fourth field is true only here. The send gives up waiting for the greeting after the
    // 1-second time-out set below and fails with 301.
    SmtpPeer peer({"none", "", "", true, ""});
    GNSendEmail mail(0);
    mail.SetTimeout(1);
    EXPECT_FALSE(Send(mail, peer.Port()));
    EXPECT_EQ(
        Utf8(mail.GetErrorText()),
        "Error while connecting with the SMTP server: Operation interrupted or time out (error code: 301)\n"
        "Detailed description: \"HTMLMailer: the server did not answer within 1 second\"");
}

TEST_F(MailSending, LineBreakInANameIsRefusedAndNothingIsSent)
{
    SmtpPeer peer;
    GNSendEmail mail(0);
    // The recipient's name carries CRLF and a header line. It is refused while the send is
    // prepared, so the peer records no event, not even a connection.
    EXPECT_FALSE(mail.Send(GBuffer(kHost), peer.Port(), U("anna@example.test"),
                           U("Anna\r\nBcc: eve@example.test"), U("bert@example.test"), U("Bert"),
                           U("Subject"), U("Body"), mAttachments, nullptr));
    EXPECT_EQ(
        Utf8(mail.GetErrorText()),
        "Error while initializing e-mail send operation: Internal network subsystem error: line breaks are "
        "not allowed in the recipient's address or name");
    EXPECT_TRUE(peer.Events().empty());
}

// The kit sends to every recipient its text names: one address must not name a second.
TEST_F(MailSending, AddressNamingASecondRecipientIsRefusedAndNothingIsSent)
{
    SmtpPeer peer;
    GNSendEmail mail(0);
    // Put inside angle brackets, this text would name two recipients, so it is refused before
    // connecting.
    EXPECT_FALSE(Send(mail, peer.Port(), "a@b.test>, <evil@x.test"));
    EXPECT_EQ(Utf8(mail.GetErrorText()),
              "Error while initializing e-mail send operation: Internal network subsystem error: the "
              "recipient's address is not one address of the form name@domain");
    EXPECT_TRUE(peer.Events().empty());
}

TEST_F(MailSending, MissingAttachmentFailsBeforeAnythingIsSent)
{
    SmtpPeer peer;
    GNSendEmail mail(0);
    GTable<GPathName> missing;
    missing.Append(GPathName(U(mFolder.File("missing.pdf"))));
    // The file is never created; only the start of the error text is fixed, and no message reaches
    // the peer.
    EXPECT_FALSE(Send(mail, peer.Port(), "anna@example.test", &missing));
    EXPECT_EQ(Utf8(mail.GetErrorText())
                  .rfind("Error while sending the e-mail: Can't open attached file (error code: 302)", 0),
              0u)
        << Utf8(mail.GetErrorText());
    EXPECT_EQ(peer.MessageCount(), 0);
}

// The mailer component with the certificate event's values kept.
class CertificateWatchingMailer : public GNIPWorksHTMLMailerImp<IPWorks::HTMLMailer> {
public:
    CertificateWatchingMailer() : GNIPWorksHTMLMailerImp<IPWorks::HTMLMailer>(1) {}

    std::string subject;
    std::string status;
    int verdict = -1;
    // Set once any trail line seen before the certificate event starts with "Server: ".
    bool serverSpokeBefore = false;

    // Scans the trail first, so the test can tell whether the server spoke SMTP before its
    // certificate came. It then keeps the event's values and leaves the verdict to the base class.
    int FireServerCertificate(IPWorks::EventRecord& ioEvent) override
    {
        for (int32 i = 0; i < GetTrail().GetCount(); ++i)
            serverSpokeBefore = serverSpokeBefore || Utf8(GetTrail()[i]).rfind("Server: ", 0) == 0;
        subject = ioEvent.Text(1);
        status = ioEvent.Text(3);
        verdict = ioEvent.Int(4);
        return GNIPWorksHTMLMailerImp<IPWorks::HTMLMailer>::FireServerCertificate(ioEvent);
    }
};

TEST_F(MailSending, ImplicitTLSFromTheFirstByte)
{
    namespace Property = IPWorks::HTMLMailerNumbers::Property;
    namespace Method = IPWorks::HTMLMailerNumbers::Method;
    SmtpPeer peer({"implicit", "", "", false, ""});
    CertificateWatchingMailer mailer;
    mailer.SetAcceptAnyCertificate(true);
    ASSERT_EQ(mailer.KitSetText(Property::kMailServer, GBuffer(kHost)), 0);
    ASSERT_EQ(mailer.KitSetInt(Property::kMailPort, peer.Port()), 0);
    // Start mode 1, with the peer in "implicit" mode, makes TLS begin when the connection opens
    // rather than after a command.
    ASSERT_EQ(mailer.KitSetInt(Property::kSSLStartMode, 1), 0);
    ASSERT_EQ(mailer.KitSetText(Property::kFrom, GBuffer("bert@example.test")), 0);
    ASSERT_EQ(mailer.KitSetText(Property::kSendTo, GBuffer("anna@example.test")), 0);
    ASSERT_EQ(mailer.KitSetText(Property::kSubject, GBuffer("Implicit")), 0);
    ASSERT_EQ(mailer.KitSetText(Property::kMessageText, GBuffer("<p>x</p>")), 0);
    // The Kit calls return 0 on success; on failure the last error text is printed.
    ASSERT_EQ(mailer.KitDo(Method::kConnect), 0) << Utf8(mailer.KitGetLastError());
    ASSERT_EQ(mailer.KitDo(Method::kSend), 0) << Utf8(mailer.KitGetLastError());
    EXPECT_EQ(mailer.KitDo(Method::kDisconnect), 0);

    // The certificate event comes before any SMTP line: the server's TLS came first.
    EXPECT_EQ(mailer.subject, "CN=localhost");
    EXPECT_EQ(mailer.status, "self-signed certificate");
    EXPECT_EQ(mailer.verdict, 0);
    // No "Server: " line came before the certificate event: the TLS handshake came first and SMTP
    // only after it.
    EXPECT_FALSE(mailer.serverSpokeBefore);
    EXPECT_EQ(peer.Message(1)["subject"], "Implicit");
}

}  // namespace
