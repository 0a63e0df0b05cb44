#pragma once

#include "platform/ipworks/mail/KitMailMessage.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace IPWorksKit {
namespace Mail {

// Result codes of the mailer, beside the kit's own (IPWorks.h).
enum Code : int {
    kOK = 0,
    kAlreadyConnected = 104,
    kSmtpError = 161,           // the server refused; its reply is the last reply
    kCommunicationError = 162,  // any other failure to talk with the server (no log-in method in common too)
    kNoMailServer = 163,
    kNoSender = 164,
    kNoRecipient = 165,
    kAttachmentIndex = 170,
    kCertificateRefused = 275,  // the server's certificate was not accepted
    kHandshakeFailed = 276,
    kTimedOut = 301,
    kCannotOpenAttachment = 302,
    kNotConnected = 1117,
    kConnectionDropped = 1120,
    kConnectionRefused = 10061,
    kNetworkUnreachable = 10051,
    kHostUnreachable = 10065,
    kConnectTimedOut = 10060,
    kHostNotFound = 11001,
};

enum class Security { kNone, kImplicit, kStartTLS };

struct ServerSettings {
    std::string host;
    int port = 25;
    Security security = Security::kNone;
    std::string user;  // no log-in when empty
    std::string password;
    int timeoutSeconds = 60;  // for every wait on the server (the end of the message: 10 minutes at
                              // least); 0 waits without limit
};

struct ServerCertificate {
    std::string der;  // the certificate's bytes
    std::string subject;
    std::string issuer;
    std::string status;  // "OK", or why it was not verified
    bool verified = false;
};

// The kit's lines of the protocol (0 client, 1 server, 2 information), with every secret masked.
enum Direction : int { kClient = 0, kServer = 1, kInformation = 2 };

// What the session tells its component while it works. Each answer false stops the operation.
class SessionObserver {
public:
    virtual ~SessionObserver() = default;
    virtual bool OnProtocolLine(int inDirection, const std::string& inText) = 0;
    // outAccept starts as the verdict of the check against the system store and the host name.
    virtual bool OnServerCertificate(const ServerCertificate& inCertificate, bool& ioAccept) = 0;
    virtual bool OnProgress(uint64_t inSent, uint64_t inTotal) = 0;
};

struct Outcome {
    int code = kOK;
    std::string text;
    bool Failed() const { return code != kOK; }
};

// One SMTP connection. libcurl connects and shakes hands for TLS (implicit, or after STARTTLS,
// which must succeed: there is no fall-back to plain text) and checks the certificate; the session
// speaks every SMTP line itself, from the greeting and the log-in (PLAIN or LOGIN, the user name
// and password sent as the bytes given: UTF-8 for the network library) to the message,
// so that each reply is read by the same rules. The certificate is checked before anything else
// is sent, the password included.
class SmtpSession {
public:
    explicit SmtpSession(SessionObserver& inObserver);
    ~SmtpSession();
    SmtpSession(const SmtpSession&) = delete;
    SmtpSession& operator=(const SmtpSession&) = delete;

    Outcome Connect(const ServerSettings& inSettings);
    bool IsConnected() const { return mCurl != nullptr; }
    // MAIL FROM, RCPT TO for each recipient, DATA, the message and its end. The reply to the end
    // is awaited 10 minutes at least; when it does not come clear, the text says that the message
    // may have been delivered.
    Outcome Send(const Mailbox& inFrom, const std::vector<Mailbox>& inTo, MessageSource& ioMessage);
    // QUIT, then the connection is closed, also when the goodbye fails.
    Outcome Disconnect();

    // The server's last reply, its lines joined with "\n" and the password masked; the reply to
    // QUIT does not count.
    const std::string& LastReply() const { return mLastReply; }

    // Set when an observer answer stopped the operation.
    bool WasAborted() const { return mAborted; }

private:
    friend struct SessionCallbacks;

    using Deadline = std::chrono::steady_clock::time_point;

    Outcome OpenConnection(bool inTls, int inConnected);
    Outcome Opened(int inResult, const char* inErrorBuffer);
    Outcome Greet();
    // inBeforeStartTls: the extensions are needed (STARTTLS), so HELO is no way out.
    Outcome Hello(bool inBeforeStartTls);
    Outcome StartTls();
    Outcome LogIn();
    std::string NoLogInOfferedText() const;
    // inKeyword in capitals.
    bool HasExtension(const char* inKeyword) const;
    std::vector<std::string> ExtensionParameters(const char* inKeyword) const;
    Outcome Command(const std::string& inLine, char inExpectedClass);
    // Sends the line and reads its reply.
    Outcome Ask(const std::string& inLine, std::string& outCode);
    // Within the settings' time-out, or inTimeoutSeconds (0 waits without limit).
    Outcome ReadReply(std::string& outCode);
    Outcome ReadReply(std::string& outCode, int inTimeoutSeconds);
    // inSeconds: the time-out that inDeadline stands for, to name it.
    Outcome ReadLine(std::string& outLine, std::size_t inLimit, Deadline inDeadline, int inSeconds);
    Outcome RefuseUnaskedReply();
    Outcome Write(const std::string& inBytes);
    // Deadline::max() for 0, no time-out.
    static Deadline TimeOutFromNow(int inSeconds);
    Outcome Wait(bool inForWriting, Deadline inDeadline, int inSeconds);
    Outcome SendMessageData(MessageSource& ioMessage);
    Outcome Failure(int inCode, const std::string& inText);
    Outcome CurlFailure(int inCurlCode, const char* inErrorBuffer);
    void Close();

    // Trail lines from libcurl's debug output or our own I/O.
    void NoteClientLine(const std::string& inLine);
    void NoteServerLine(const std::string& inLine);
    void NoteInformation(const std::string& inLine);
    void Note(int inDirection, const std::string& inLine);
    std::string Masked(const std::string& inLine) const;

    SessionObserver& mObserver;
    void* mCurl = nullptr;
    ServerSettings mSettings;
    std::string mReceived;  // bytes read past the last line
    std::string mLastReply;
    std::string mReplyLines;                   // lines of the reply being read
    std::vector<std::string> mLastReplyTexts;  // the last reply's lines without their codes
    std::vector<std::string> mSecretForms;     // see Masked
    bool mMaskingLogin = false;
    bool mAborted = false;
    bool mCertificateRefused = false;
    std::string mCertificateStatus;
};

}  // namespace Mail
}  // namespace IPWorksKit
