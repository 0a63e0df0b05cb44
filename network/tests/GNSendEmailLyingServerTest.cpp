// Sending e-mail to scripted SMTP servers on 127.0.0.1 that answer wrongly on purpose: replies that
// come before the question, mixed, endless or trickling replies, a password echoed back, a refused
// DATA on a connection that then closes. None of them may count as a message sent.
#include "network/GNNetworkLibrary.h"
#include "network/GNSendEmail.h"
#include "network/tests/NetworkTestText.h"
#include "network/tests/mail/MailTestSupport.h"
#include "network/tests/mail/SmtpScriptPeer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

class LyingMailServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GNInitialize()); }
    void TearDown() override { GNTerminate(); }

    // Sends one fixed message from bert to anna, with no attachments and no progress object, to
    // the scripted peer's port on 127.0.0.1. The tests vary only the peer's script and the
    // mailer's settings, so every error text they check comes from how the script answers.
    static bool Send(GNSendEmail& ioMail, const SmtpScriptPeer& inPeer)
    {
        return ioMail.Send(GBuffer("127.0.0.1"), inPeer.Port(), U("anna@example.test"), U("Anna"),
                           U("bert@example.test"), U("Bert"), U("Subject"), U("<p>Body</p>"),
                           GTable<GPathName>(), nullptr);
    }
};

// Prefix of the error text when the failure comes while the message is being sent. Failures on the
// greeting, EHLO or the log-in begin with "Error while connecting with the SMTP server: " instead,
// as the tests below spell out.
const char kSendingFailure[] = "Error while sending the e-mail: ";
// Middle part for protocol breaches the mailer finds itself; the quoted detail after it begins
// with "HTMLMailer: ". A refusal the server words properly is reported as "SMTP protocol error
// (error code: 161)" instead, with the server's line as the detail.
const char kCommunicationFailure[] =
    "Error communicating with server (error code: 162)\nDetailed description: ";

TEST_F(LyingMailServer, ReplySentWithTheGoAheadForDataIsNoAcceptanceOfTheMessage)
{
    // The script maps a command to the lines the peer answers with. Here DATA gets 354 and then an
    // unasked 250 in the same turn, and the peer closes. The client must take the 250 as a reply
    // that came before anything was asked, not as acceptance of the message.
    SmtpScriptPeer peer(R"({"DATA": ["354 go", "250 queued", {"close": true}]})");
    GNSendEmail mail(0);
    EXPECT_FALSE(Send(mail, peer));
    EXPECT_EQ(Utf8(mail.GetErrorText()),
              std::string(kSendingFailure) + kCommunicationFailure
                  + "\"HTMLMailer: the server sent a reply before it was asked: 250 queued\"");
}

// name only labels and prints the case; script is the JSON the scripted peer plays.
// MalformedReplyCodes reuses this struct.
struct MixedReplyCase {
    const char* name;
    const char* script;
};

// Lets gtest print a failing case by its name rather than by its raw bytes.
void PrintTo(const MixedReplyCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class MixedReplies : public LyingMailServer, public ::testing::WithParamInterface<MixedReplyCase> {};

// In each script the last line of a multi-line reply has a different code from the continued lines
// before it. The reply is an error whatever the codes are, even two success codes such as 250 and
// 251.
TEST_P(MixedReplies, AreAnErrorAndNeverASuccess)
{
    SmtpScriptPeer peer(GetParam().script);
    GNSendEmail mail(0);
    EXPECT_FALSE(Send(mail, peer));
    // Only the common phrase is checked because the codes differ per case; on failure the whole
    // text is printed.
    EXPECT_NE(Utf8(mail.GetErrorText()).find("the server's reply mixes the codes"), std::string::npos)
        << Utf8(mail.GetErrorText());
}

// The last argument names each generated test after its case, so a failure reads as, for example,
// Replies/MixedReplies.AreAnErrorAndNeverASuccess/TwoSuccessCodes.
INSTANTIATE_TEST_SUITE_P(
    Replies, MixedReplies,
    ::testing::Values(
        MixedReplyCase{"RefusalOfTheMessageThenAcceptance",
                       R"({".": ["550-5.6.0 rejected: virus found", "250 ok"]})"},
        MixedReplyCase{"TemporaryFailureThenAcceptance", R"({".": ["451-4.3.0 try later", "250 ok"]})"},
        MixedReplyCase{"AcceptanceThenRefusalOfTheRecipient",
                       R"({"RCPT": ["250-2.1.5 fine", "550 5.1.1 no such user"]})"},
        MixedReplyCase{"TwoSuccessCodes", R"({"MAIL": ["250-2.1.0 fine", "251 2.1.0 also fine"]})"}),
    [](const ::testing::TestParamInfo<MixedReplyCase>& info) { return std::string(info.param.name); });

TEST_F(LyingMailServer, MultiLineReplyOfOneCodeIsRead)
{
    // The counterpart of the mixed cases: three lines with the same code 250, the first two
    // continued with "-", form one reply to the end of the message, and the send succeeds.
    SmtpScriptPeer peer(R"({".": ["250-2.0.0 queued", "250-as 4711", "250 thank you"]})");
    GNSendEmail mail(0);
    EXPECT_TRUE(Send(mail, peer)) << Utf8(mail.GetErrorText());
}

TEST_F(LyingMailServer, EndlessReplyIsCutAfterAHundredLines)
{
    // The peer repeats a continued 250 line without end as its answer to MAIL. The client stops
    // after 100 lines instead of reading forever.
    SmtpScriptPeer peer(R"({"MAIL": [{"endless": "250-2.1.0 and more"}]})");
    GNSendEmail mail(0);
    EXPECT_FALSE(Send(mail, peer));
    EXPECT_EQ(Utf8(mail.GetErrorText()), std::string(kSendingFailure) + kCommunicationFailure
                                             + "\"HTMLMailer: the server's reply goes on beyond 100 lines\"");
}

TEST_F(LyingMailServer, OverLongReplyLineNamesTheReason)
{
    // One reply line of "250 " followed by 10000 x's, well past the 8192-byte limit named in the
    // expected text.
    SmtpScriptPeer peer(R"({"MAIL": ["250 )" + std::string(10000, 'x') + R"("]})");
    GNSendEmail mail(0);
    EXPECT_FALSE(Send(mail, peer));
    EXPECT_EQ(Utf8(mail.GetErrorText()),
              std::string(kSendingFailure) + kCommunicationFailure
                  + "\"HTMLMailer: the server sent a reply longer than 8192 bytes\"");
}

TEST_F(LyingMailServer, TimeOutBoundsTheWholeReplyOfATricklingServer)
{
    // A line every 0.3 s for 9 s: each wait alone is short, the reply is not.
    SmtpScriptPeer peer(
        R"({"MAIL": [{"trickle": "250-2.1.0 wait", "count": 30, "every": 0.3}, "250 2.1.0 ok"]})");
    GNSendEmail mail(0);
    // One second bounds the reply as a whole: 30 gaps of 0.3 s each stay under it, but together
    // they do not. The failure is code 301 and carries no communication-failure part.
    mail.SetTimeout(1);
    EXPECT_FALSE(Send(mail, peer));
    EXPECT_EQ(Utf8(mail.GetErrorText()),
              std::string(kSendingFailure)
                  + "Operation interrupted or time out (error code: 301)\n"
                    "Detailed description: \"HTMLMailer: the server did not answer within 1 second\"");
}

TEST_F(LyingMailServer, PasswordEchoedInTheRefusalIsMaskedInTheTexts)
{
    // The {password} placeholder makes the peer echo the password it received. The error text must
    // show **** in its place.
    SmtpScriptPeer peer(R"({"AUTH": ["535 5.7.8 Authentication failed for password {password}"]})");
    GNSendEmail mail(0);
    mail.SetAuthentication(U("bert"), U("s3cret-Pw"));
    EXPECT_FALSE(Send(mail, peer));
    EXPECT_EQ(Utf8(mail.GetErrorText()),
              "Error while connecting with the SMTP server: SMTP protocol error (error code: 161)\n"
              "Detailed description: \"535 5.7.8 Authentication failed for password ****\"");
    // The details hold the client and server trail, so the password must be absent there as well,
    // not only from the error text.
    EXPECT_EQ(Utf8(mail.GetErrorDetails()).find("s3cret-Pw"), std::string::npos)
        << Utf8(mail.GetErrorDetails());
}

// The greeting, EHLO and the log-in are read by the rules of every other reply; nothing is sent
// after any of these.
struct ConnectionReplyCase {
    const char* name;
    // A std::string rather than const char* because the OverLongEhloLine case builds its script at
    // run time from 10000 x's.
    std::string script;
    // The text expected after "HTMLMailer: " inside the quoted detail.
    std::string reason;
};

void PrintTo(const ConnectionReplyCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class BrokenRepliesOfTheConnection : public LyingMailServer,
                                     public ::testing::WithParamInterface<ConnectionReplyCase> {};

TEST_P(BrokenRepliesOfTheConnection, AreAnErrorBeforeTheMessage)
{
    SmtpScriptPeer peer(GetParam().script);
    GNSendEmail mail(0);
    // Authentication is set so that an AUTH step follows EHLO, which the LogInOfMixedCodes case
    // needs.
    mail.SetAuthentication(U("bert"), U("s3cret-Pw"));
    EXPECT_FALSE(Send(mail, peer));
    EXPECT_EQ(Utf8(mail.GetErrorText()),
              "Error while connecting with the SMTP server: " + std::string(kCommunicationFailure)
                  + "\"HTMLMailer: " + GetParam().reason + "\"");
    // rfind(prefix, 0) == 0 is a starts-with test. No recorded command may begin with MAIL, so
    // each broken reply stopped the send before the message.
    for (const std::string& command : peer.Commands())
        EXPECT_NE(command.rfind("MAIL", 0), 0u) << command;
}

// "(greeting)" names the lines the peer sends on connect, before any command. Those scripts use
// the js delimiter because the text )" inside "(greeting)" would end an R"( raw string early.
// MalformedGreetingCode has four digits, "2200", and so is not SMTP at all.
INSTANTIATE_TEST_SUITE_P(
    Replies, BrokenRepliesOfTheConnection,
    ::testing::Values(
        ConnectionReplyCase{"GreetingOfMixedCodes", R"js({"(greeting)": ["554-no service", "220 ok"]})js",
                            "the server's reply mixes the codes 554 and 220"},
        ConnectionReplyCase{"UnaskedReplyAfterTheGreeting",
                            R"js({"(greeting)": ["220 hi", "554 5.3.2 closing"]})js",
                            "the server sent a reply before it was asked: 554 5.3.2 closing"},
        ConnectionReplyCase{"EhloOfMixedCodes", R"({"EHLO": ["250-peer.test", "550 denied"]})",
                            "the server's reply mixes the codes 250 and 550"},
        ConnectionReplyCase{"UnaskedReplyAfterEhlo",
                            R"({"EHLO": ["250-peer.test", "250 AUTH PLAIN", "250 ok"]})",
                            "the server sent a reply before it was asked: 250 ok"},
        ConnectionReplyCase{"EndlessEhlo", R"({"EHLO": [{"endless": "250-and more"}]})",
                            "the server's reply goes on beyond 100 lines"},
        ConnectionReplyCase{"OverLongEhloLine", R"({"EHLO": ["250 )" + std::string(10000, 'x') + R"("]})",
                            "the server sent a reply longer than 8192 bytes"},
        ConnectionReplyCase{"LogInOfMixedCodes", R"({"AUTH": ["535-5.7.8 no", "235 2.7.0 fine"]})",
                            "the server's reply mixes the codes 535 and 235"},
        ConnectionReplyCase{"MalformedGreetingCode", R"js({"(greeting)": ["2200 hi"]})js",
                            "the server's answer is not SMTP: 2200 hi"}),
    [](const ::testing::TestParamInfo<ConnectionReplyCase>& info) { return std::string(info.param.name); });

TEST_F(LyingMailServer, TimeOutBoundsTheWholeGreeting)
{
    // The same whole-reply bound as the trickling MAIL reply, applied to the greeting, so the
    // failure is reported under connecting.
    SmtpScriptPeer peer(
        R"js({"(greeting)": [{"trickle": "220-wait", "count": 30, "every": 0.3}, "220 ok"]})js");
    GNSendEmail mail(0);
    mail.SetTimeout(1);
    EXPECT_FALSE(Send(mail, peer));
    EXPECT_EQ(
        Utf8(mail.GetErrorText()),
        "Error while connecting with the SMTP server: Operation interrupted or time out (error code: 301)\n"
        "Detailed description: \"HTMLMailer: the server did not answer within 1 second\"");
}

// A reply code is three digits and then a blank, "-" or the end of the line.
class MalformedReplyCodes : public LyingMailServer, public ::testing::WithParamInterface<MixedReplyCase> {};

// Each script breaks the three-digit rule: "2500" has four digits, "250queued" has no blank after
// the code, and "250-ok" then "2501 ok" breaks it only on the last line. Each is error 162 with
// "is not SMTP", never a success.
TEST_P(MalformedReplyCodes, AreAnErrorAndNeverASuccess)
{
    SmtpScriptPeer peer(GetParam().script);
    GNSendEmail mail(0);
    EXPECT_FALSE(Send(mail, peer));
    EXPECT_NE(Utf8(mail.GetErrorText()).find("(error code: 162)"), std::string::npos)
        << Utf8(mail.GetErrorText());
    EXPECT_NE(Utf8(mail.GetErrorText()).find("the server's answer is not SMTP: "), std::string::npos)
        << Utf8(mail.GetErrorText());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, MalformedReplyCodes,
    ::testing::Values(MixedReplyCase{"FourDigits", R"({".": ["2500 queued"]})"},
                      MixedReplyCase{"NoBlankAfterTheCode", R"({".": ["250queued"]})"},
                      MixedReplyCase{"FourDigitsOnTheLastLine", R"({".": ["250-ok", "2501 ok"]})"}),
    [](const ::testing::TestParamInfo<MixedReplyCase>& info) { return std::string(info.param.name); });

// The password is masked in each form the client sent it, and a very short one only where it
// stands alone, so that the codes stay readable.
struct EchoedPasswordCase {
    const char* name;
    const char* password;
    // Holds {credentials} or {password}, which the peer replaces with what the client sent, so the
    // refusal echoes it back.
    const char* script;
    // The expected detail text, with **** where the echo stood.
    const char* description;
    const char* sentForm;  // what must appear nowhere
};

void PrintTo(const EchoedPasswordCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class EchoedPassword : public LyingMailServer, public ::testing::WithParamInterface<EchoedPasswordCase> {};

TEST_P(EchoedPassword, IsMaskedInTheTexts)
{
    SmtpScriptPeer peer(GetParam().script);
    GNSendEmail mail(0);
    // The one-character password "5" also occurs in "535" and "5.7.8". The expected "535 5.7.8
    // password **** is wrong" shows that only the standalone echo is masked.
    mail.SetAuthentication(U("bert"), U(GetParam().password));
    EXPECT_FALSE(Send(mail, peer));
    EXPECT_EQ(
        Utf8(mail.GetErrorText()),
        std::string("Error while connecting with the SMTP server: SMTP protocol error (error code: 161)\n"
                    "Detailed description: \"")
            + GetParam().description + "\"");
    // sentForm is given literally in each case. It must not appear in the details, so the masking
    // covers the form that went over the wire and not only the typed password.
    EXPECT_EQ(Utf8(mail.GetErrorDetails()).find(GetParam().sentForm), std::string::npos)
        << Utf8(mail.GetErrorDetails());
}

// In LoginPassword the EHLO offers only LOGIN, so the log-in uses that method, and {credentials}
// echoes the form sent in that exchange.
INSTANTIATE_TEST_SUITE_P(
    Replies, EchoedPassword,
    ::testing::Values(EchoedPasswordCase{"PlainCredentials", "s3cretPw",
                                         R"({"AUTH": ["535 5.7.8 credentials {credentials} rejected"]})",
                                         "535 5.7.8 credentials **** rejected", "AGAdwmTTvgRnejH2QFp="},
                      EchoedPasswordCase{"LoginPassword", "s3cretPw",
                                         R"({"EHLO": ["250-peer.test", "250 AUTH LOGIN"],
                               "AUTH": ["535 5.7.8 {credentials} is wrong"]})",
                                         "535 5.7.8 **** is wrong", "czNjcmV0UHc="},
                      EchoedPasswordCase{"OneCharacterPassword", "5",
                                         R"({"AUTH": ["535 5.7.8 password {password} is wrong"]})",
                                         "535 5.7.8 password **** is wrong", "AGJlcnQANQ=="}),
    [](const ::testing::TestParamInfo<EchoedPasswordCase>& info) { return std::string(info.param.name); });

TEST_F(LyingMailServer, RefusedDataIsReportedNotTheFailedGoodbyeAfterIt)
{
    // DATA is refused with 554 and the peer then closes without waiting for anything more.
    SmtpScriptPeer peer(R"({"DATA": ["554 5.5.1 no valid recipients", {"close": true}]})");
    GNSendEmail mail(0);
    EXPECT_FALSE(Send(mail, peer));
    // The refusal is the reported error, under the sending prefix with code 161, and not a failure
    // of the exchange after it.
    EXPECT_EQ(Utf8(mail.GetErrorText()), std::string(kSendingFailure)
                                             + "SMTP protocol error (error code: 161)\n"
                                               "Detailed description: \"554 5.5.1 no valid recipients\"");
    const std::string details = Utf8(mail.GetErrorDetails());
    // The trail pairs each client line with the server's answer as "Client: ..." and then "Server:
    // ...".
    EXPECT_NE(details.find("Client: DATA\nServer: 554 5.5.1 no valid recipients"), std::string::npos)
        << details;
    // QUIT must not appear anywhere in the trail, so the goodbye on the closed connection leaves
    // no mark in the details.
    EXPECT_EQ(details.find("QUIT"), std::string::npos) << details;
}

// RFC 5321 4.5.3.2.6: the reply to the end of the message is awaited 10 minutes, whatever shorter
// time-out the other replies have: a client that gave up sooner would send the message again.
TEST_F(LyingMailServer, ReplyToTheEndOfTheMessageIsAwaitedBeyondTheTimeOut)
{
    // The peer sleeps 3 s before accepting the end of the message, three times the 1-second
    // time-out set below, and the send must still succeed.
    SmtpScriptPeer peer(R"({".": [{"sleep": 3}, "250 2.0.0 queued"]})");
    GNSendEmail mail(0);
    mail.SetTimeout(1);
    EXPECT_TRUE(Send(mail, peer)) << Utf8(mail.GetErrorText());
    const std::vector<std::string> commands = peer.Commands();
    // "." went out exactly once: the client neither gave up nor sent the message a second time.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "."), 1);
}

TEST_F(LyingMailServer, ConnectionClosedAfterTheEndOfTheMessageSaysItMayHaveBeenDelivered)
{
    // The peer closes right after the "." line without any reply. The outcome is unknown, so the
    // send returns false with code 1120 and says that the message may have been delivered.
    SmtpScriptPeer peer(R"({".": [{"close": true}]})");
    GNSendEmail mail(0);
    EXPECT_FALSE(Send(mail, peer));
    EXPECT_EQ(Utf8(mail.GetErrorText()),
              std::string(kSendingFailure)
                  + "Connection dropped by remote host (error code: 1120)\n"
                    "Detailed description: \"HTMLMailer: the message may have been delivered: its end was "
                    "sent, but the server closed the connection\"");
}

// Nothing is sent after the server's offer: no log-in, no message.
void ExpectNoLogInAndNoMessage(const SmtpScriptPeer& inPeer)
{
    // Starts-with tests on every recorded command: neither AUTH nor MAIL may have gone out.
    for (const std::string& command : inPeer.Commands()) {
        EXPECT_NE(command.rfind("AUTH", 0), 0u) << command;
        EXPECT_NE(command.rfind("MAIL", 0), 0u) << command;
    }
}

TEST_F(LyingMailServer, NoLogInMethodInCommonNamesTheOfferedOnes)
{
    // Only CRAM-MD5 and DIGEST-MD5 are offered. The error lists them in the order offered, joined
    // by ", ", next to the methods the library speaks.
    SmtpScriptPeer peer(R"({"EHLO": ["250-peer.test", "250 AUTH CRAM-MD5 DIGEST-MD5"]})");
    GNSendEmail mail(0);
    mail.SetAuthentication(U("bert"), U("s3cret-Pw"));
    EXPECT_FALSE(Send(mail, peer));
    EXPECT_EQ(Utf8(mail.GetErrorText()),
              "Error while connecting with the SMTP server: " + std::string(kCommunicationFailure)
                  + "\"HTMLMailer: none of the log-in methods the server offers (CRAM-MD5, DIGEST-MD5) is "
                    "one this library speaks (PLAIN, LOGIN)\"");
    ExpectNoLogInAndNoMessage(peer);
}

// With a user name set the message never goes without the log-in: a server that offers none on
// the connection (Postfix with smtpd_tls_auth_only offers it only after STARTTLS) fails the send
// before MAIL FROM, and so does one whose offer names no method this library speaks.
struct LogInOfferCase {
    const char* name;
    const char* ehlo;
    std::string reason;
};

void PrintTo(const LogInOfferCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class LogInOffers : public LyingMailServer, public ::testing::WithParamInterface<LogInOfferCase> {};

TEST_P(LogInOffers, WithoutAMethodInCommonFailBeforeTheMessage)
{
    // The case's ehlo text is spliced into a JSON array after "250-peer.test", so it must be one
    // or more JSON strings separated by commas.
    SmtpScriptPeer peer(std::string(R"({"EHLO": ["250-peer.test", )") + GetParam().ehlo + "]}");
    GNSendEmail mail(0);
    mail.SetAuthentication(U("bert"), U("s3cret-Pw"));
    EXPECT_FALSE(Send(mail, peer));
    EXPECT_EQ(Utf8(mail.GetErrorText()),
              "Error while connecting with the SMTP server: " + std::string(kCommunicationFailure)
                  + "\"HTMLMailer: " + GetParam().reason + "\"");
    ExpectNoLogInAndNoMessage(peer);
}

// In MethodsSeparatedByATab the raw string keeps \t as backslash and t, and the JSON parser turns
// it into a real tab within the line. The other cases offer no AUTH, AUTH only after STARTTLS (the
// text adds that advice), and AUTH with no methods.
INSTANTIATE_TEST_SUITE_P(
    Offers, LogInOffers,
    ::testing::Values(
        LogInOfferCase{"NoLogInAtAll", R"("250 SIZE 10240000")",
                       "the server offers no log-in on this connection"},
        LogInOfferCase{"NoLogInBeforeStartTls", R"("250-SIZE 10240000", "250 STARTTLS")",
                       "the server offers no log-in on this connection; it offers STARTTLS, after which it "
                       "may offer one: send over a secured connection"},
        LogInOfferCase{"LogInWithoutMethods", R"("250 AUTH")", "the server offers no log-in method"},
        LogInOfferCase{"MethodsSeparatedByATab", R"("250 AUTH CRAM-MD5\tXOAUTH2")",
                       "none of the log-in methods the server offers (CRAM-MD5, XOAUTH2) is one this "
                       "library speaks (PLAIN, LOGIN)"}),
    [](const ::testing::TestParamInfo<LogInOfferCase>& info) { return std::string(info.param.name); });

// The offer as servers write it: the old form "AUTH=" of the AUTH extension (in any case), and
// methods separated by a tab.
struct WrittenOfferCase {
    const char* name;
    const char* ehlo;
    // The exact command expected, e.g. "AUTH LOGIN" for the offer "250 auth=login".
    const char* logIn;  // the command that begins the log-in
};

void PrintTo(const WrittenOfferCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class LogInOffersAsWritten : public LyingMailServer,
                             public ::testing::WithParamInterface<WrittenOfferCase> {};

TEST_P(LogInOffersAsWritten, AreReadAndTheMessageGoesAfterTheLogIn)
{
    SmtpScriptPeer peer(std::string(R"({"EHLO": ["250-peer.test", )") + GetParam().ehlo + "]}");
    GNSendEmail mail(0);
    mail.SetAuthentication(U("bert"), U("s3cret-Pw"));
    EXPECT_TRUE(Send(mail, peer)) << Utf8(mail.GetErrorText());
    const std::vector<std::string> commands = peer.Commands();
    // std::find yields end() when the expected log-in command was never sent.
    const auto logIn = std::find(commands.begin(), commands.end(), GetParam().logIn);
    const auto message = std::find_if(commands.begin(), commands.end(), [](const std::string& inCommand) {
        return inCommand.rfind("MAIL", 0) == 0;
    });
    // If the log-in is missing, logIn is end(), and logIn < message can hold only when message is
    // end() too. The second condition rules that out, so this requires both commands, with the
    // log-in first.
    EXPECT_TRUE(logIn < message && message != commands.end());
}

INSTANTIATE_TEST_SUITE_P(
    Offers, LogInOffersAsWritten,
    ::testing::Values(WrittenOfferCase{"OldFormAlone", R"("250 AUTH=PLAIN LOGIN")", "AUTH PLAIN"},
                      WrittenOfferCase{"OldFormInSmallLetters", R"("250 auth=login")", "AUTH LOGIN"},
                      WrittenOfferCase{"MethodsSeparatedByATab", R"("250 AUTH CRAM-MD5\tLOGIN")",
                                       "AUTH LOGIN"}),
    [](const ::testing::TestParamInfo<WrittenOfferCase>& info) { return std::string(info.param.name); });

TEST_F(LyingMailServer, SecuredConnectionToAServerWithoutStartTlsSaysSo)
{
    // "{}" gives the peer no special answers, and it offers no STARTTLS. The mailer is built with
    // 1 and a user name, and the send fails with 276 before any AUTH or MAIL.
    SmtpScriptPeer peer("{}");
    GNSendEmail mail(1);
    mail.SetAuthentication(U("bert"), U("s3cret-Pw"));
    EXPECT_FALSE(Send(mail, peer));
    EXPECT_EQ(Utf8(mail.GetErrorText()),
              "Error while connecting with the SMTP server: Error during handshake (error code: 276)\n"
              "Detailed description: \"HTMLMailer: the server did not start TLS: it does not offer "
              "STARTTLS\"");
    ExpectNoLogInAndNoMessage(peer);
}

}  // namespace
