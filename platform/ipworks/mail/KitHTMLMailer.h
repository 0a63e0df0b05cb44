#pragma once

#include "platform/ipworks/KitComponent.h"
#include "platform/ipworks/KitTable.h"
#include "platform/ipworks/mail/KitMailMessage.h"
#include "platform/ipworks/mail/KitSmtpSession.h"

#include <memory>
#include <string>
#include <vector>

namespace IPWorksKit {

// The kit's mailer: sends one message with an HTML body and file attachments over SMTP (plain,
// STARTTLS, or implicit TLS), with log-in. Connect opens the connection and logs in, Send
// sends the message (connecting first when needed), Disconnect says goodbye.
//
// Events: Error (code, description) for failures outside an operation's result; ProtocolLine
// (direction: 0 client, 1 server, 2 information; text) for every line, with the log-in masked;
// ServerCertificate (certificate bytes, subject, issuer, status, accept in/out), accept set to
// the verdict of the check against the system store and the host name; Transfer (direction,
// bytes sent (64-bit), percent done) while the message goes out.
//
// Settings: "OverrideFilename" (False): True names each attachment by its name property
// instead of its file's own name.
class HTMLMailerComponent : public Component, private Mail::SessionObserver {
public:
    explicit HTMLMailerComponent(const ComponentSetup& inSetup);
    ~HTMLMailerComponent() override;

    static const ComponentTable<HTMLMailerComponent>& Table();

private:
    struct AttachmentSlot {
        std::string path;
        std::string name;
    };

    int SetAttachmentCount(int inCount);
    int SetAttachmentText(int inIndex, const std::string& inText, bool inIsName);
    PropertyValue GetAttachmentText(int inIndex, bool inIsName);
    // Texts that go into a header line or a command must not carry line breaks.
    int SetHeaderText(std::string& outTarget, const std::string& inText, const char* inWhat);
    int SetTimeout(int inSeconds);

    int Connect();
    int Send();
    int Disconnect();
    int Reset();

    int FailWith(const Mail::Outcome& inOutcome);
    Mail::ServerSettings ServerSettings() const;

    // SessionObserver
    bool OnProtocolLine(int inDirection, const std::string& inText) override;
    bool OnServerCertificate(const Mail::ServerCertificate& inCertificate, bool& ioAccept) override;
    bool OnProgress(uint64_t inSent, uint64_t inTotal) override;

    Mail::SmtpSession mSession;
    std::vector<AttachmentSlot> mAttachments;
    std::string mFrom;
    std::string mSendTo;
    std::string mSubject;
    std::string mMessageText;
    std::string mMailServer;
    int mMailPort = 25;
    std::string mUser;
    std::string mPassword;
    int mSecure = 0;
    int mSSLStartMode = 0;  // 0 by the port (465 implicit, else STARTTLS), 1 implicit, 2 STARTTLS, 3 none
    int mTimeout = 60;
    int mOption = 0;  // kept for the caller; the message does not depend on it
    bool mOverrideFilename = false;
    int mLastPercent = -1;
};

}  // namespace IPWorksKit
