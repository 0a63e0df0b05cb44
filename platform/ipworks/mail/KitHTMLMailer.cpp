/*
 * Adapts the SMTP session and the MIME message builder to the kit's component model. A static
 * table maps property and method numbers to setters, getters and actions on the fields, and those
 * fields become server settings and message content only when Connect or Send runs. Send checks
 * the sender, the recipients and the attachments, and lays out the message, before it opens any
 * connection, so bad input fails without contacting the server. The session reports back through
 * the observer methods at the end, each of which raises one event and turns the handler's answer
 * into a bool.
 */
#include "platform/ipworks/mail/KitHTMLMailer.h"

#include "platform/ipworks/IPWorksNumbers.h"

#include <algorithm>
#include <utility>

namespace IPWorksKit {

namespace {

namespace Property = IPWorks::HTMLMailerNumbers::Property;
namespace Method = IPWorks::HTMLMailerNumbers::Method;
namespace Event = IPWorks::HTMLMailerNumbers::Event;

// Values of mSSLStartMode: 0 picks the TLS kind from the port, and 1 and 2 force one kind; for 3
// ServerSettings sets no security and keeps the default of Mail::ServerSettings.
constexpr int kSecurityByPort = 0;
constexpr int kImplicitTLS = 1;
constexpr int kStartTLS = 2;
constexpr int kImplicitTLSPort = 465;

// Keeps what follows the last '/', or the whole path when there is none: "/tmp/out/report.pdf"
// gives "report.pdf". Only '/' counts as a separator.
std::string FileName(const std::string& inPath)
{
    const std::size_t slash = inPath.find_last_of('/');
    return slash == std::string::npos ? inPath : inPath.substr(slash + 1);
}

}  // namespace

HTMLMailerComponent::HTMLMailerComponent(const ComponentSetup& inSetup) : Component(inSetup), mSession(*this)
{
    // Binds the OverrideFilename setting to mOverrideFilename, so Config can change it; mSession
    // is constructed with this object.
    GetSettings().AddBool("OverrideFilename", mOverrideFilename);
}

HTMLMailerComponent::~HTMLMailerComponent() = default;

const ComponentTable<HTMLMailerComponent>& HTMLMailerComponent::Table()
{
    using C = HTMLMailerComponent;
    // Built once on first use and shared by every instance; each entry pairs a property or method
    // number with lambdas on the instance passed in, and a null setter or getter makes a property
    // read-only (LastReply) or write-only (Password).
    static const ComponentTable<C> sTable(
        {
            IntProperty<C>(
                Property::kAttachmentCount, [](C& c, int n) { return c.SetAttachmentCount(n); },
                [](C& c) { return static_cast<int>(c.mAttachments.size()); }),
            PropertyEntry<C>{
                Property::kAttachmentFile, IPWorks::ValueKind::kText,
                [](C& c, int i, const PropertyValue& v) { return c.SetAttachmentText(i, v.bytes, false); },
                [](C& c, int i) { return c.GetAttachmentText(i, false); }},
            PropertyEntry<C>{
                Property::kAttachmentName, IPWorks::ValueKind::kText,
                [](C& c, int i, const PropertyValue& v) { return c.SetAttachmentText(i, v.bytes, true); },
                [](C& c, int i) { return c.GetAttachmentText(i, true); }},
            TextProperty<C>(
                Property::kFrom,
                [](C& c, const std::string& v) { return c.SetHeaderText(c.mFrom, v, "sender"); },
                [](C& c) { return c.mFrom; }),
            TextProperty<C>(Property::kLastReply, nullptr, [](C& c) { return c.mSession.LastReply(); }),
            IntProperty<C>(
                Property::kMailPort,
                [](C& c, int v) {
                    // Port 0 is accepted; only values outside 0 to 65535 fail, and on failure the
                    // old port stays.
                    if (v < 0 || v > 65535)
                        return c.Fail(IPWORKS_ERROR_INVALID_VALUE,
                                      c.Name() + ": the port must lie in 0 to 65535");
                    c.mMailPort = v;
                    return c.Succeed();
                },
                [](C& c) { return c.mMailPort; }),
            TextProperty<C>(
                Property::kMailServer,
                [](C& c, const std::string& v) { return c.SetHeaderText(c.mMailServer, v, "mail server"); },
                [](C& c) { return c.mMailServer; }),
            TextProperty<C>(
                Property::kMessageText,
                [](C& c, const std::string& v) {
                    c.mMessageText = v;
                    return c.Succeed();
                },
                [](C& c) { return c.mMessageText; }),
            IntProperty<C>(
                Property::kOption,
                [](C& c, int v) {
                    // Stored and returned as given; nothing in this file reads mOption.
                    c.mOption = v;
                    return c.Succeed();
                },
                [](C& c) { return c.mOption; }),
            // The password can be set but never read back.
            TextProperty<C>(
                Property::kPassword,
                [](C& c, const std::string& v) {
                    c.mPassword = v;
                    return c.Succeed();
                },
                nullptr),
            TextProperty<C>(
                Property::kSendTo,
                [](C& c, const std::string& v) { return c.SetHeaderText(c.mSendTo, v, "recipient"); },
                [](C& c) { return c.mSendTo; }),
            IntProperty<C>(
                Property::kSecure,
                [](C& c, int v) {
                    // Any nonzero value is stored as 1, so reading Secure back gives only 0 or 1.
                    c.mSecure = v != 0 ? 1 : 0;
                    return c.Succeed();
                },
                [](C& c) { return c.mSecure; }),
            IntProperty<C>(
                Property::kSSLStartMode,
                [](C& c, int v) {
                    if (v < 0 || v > 3)
                        return c.Fail(IPWORKS_ERROR_INVALID_VALUE,
                                      c.Name() + ": the TLS start mode must be 0 to 3");
                    c.mSSLStartMode = v;
                    return c.Succeed();
                },
                [](C& c) { return c.mSSLStartMode; }),
            TextProperty<C>(
                Property::kSubject,
                [](C& c, const std::string& v) { return c.SetHeaderText(c.mSubject, v, "subject"); },
                [](C& c) { return c.mSubject; }),
            IntProperty<C>(
                Property::kTimeout, [](C& c, int v) { return c.SetTimeout(v); },
                [](C& c) { return c.mTimeout; }),
            TextProperty<C>(
                Property::kUser,
                [](C& c, const std::string& v) { return c.SetHeaderText(c.mUser, v, "user name"); },
                [](C& c) { return c.mUser; }),
        },
        {
            ConfigMethod<C>(Method::kConfig),
            {Method::kConnect, [](C& c, MethodCall&) { return c.Connect(); }},
            {Method::kDisconnect, [](C& c, MethodCall&) { return c.Disconnect(); }},
            {Method::kReset, [](C& c, MethodCall&) { return c.Reset(); }},
            {Method::kSend, [](C& c, MethodCall&) { return c.Send(); }},
        });
    return sTable;
}

int HTMLMailerComponent::SetAttachmentCount(int inCount)
{
    // Resizing keeps the leading slots: going from 3 to 1 keeps slot 0, and growing adds slots
    // with an empty path and name.
    if (inCount < 0)
        return Fail(IPWORKS_ERROR_INVALID_VALUE, Name() + ": the number of attachments cannot be negative");
    mAttachments.resize(static_cast<std::size_t>(inCount));
    return Succeed();
}

int HTMLMailerComponent::SetAttachmentText(int inIndex, const std::string& inText, bool inIsName)
{
    // An index at or beyond AttachmentCount fails with the mail kit's index code; both texts of a
    // slot go through SetHeaderText, so a CR, LF or NUL is refused.
    if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= mAttachments.size())
        return Fail(Mail::kAttachmentIndex,
                    Name() + ": attachment index " + std::to_string(inIndex) + " is out of range");
    AttachmentSlot& slot = mAttachments[static_cast<std::size_t>(inIndex)];
    return SetHeaderText(inIsName ? slot.name : slot.path, inText,
                         inIsName ? "attachment name" : "attachment path");
}

PropertyValue HTMLMailerComponent::GetAttachmentText(int inIndex, bool inIsName)
{
    if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= mAttachments.size()) {
        // The failure is recorded through Fail, but a getter must still return something, so an
        // empty value comes back.
        Fail(Mail::kAttachmentIndex,
             Name() + ": attachment index " + std::to_string(inIndex) + " is out of range");
        return PropertyValue{};
    }
    const AttachmentSlot& slot = mAttachments[static_cast<std::size_t>(inIndex)];
    return PropertyValue{inIsName ? slot.name : slot.path, 0};
}

int HTMLMailerComponent::SetHeaderText(std::string& outTarget, const std::string& inText, const char* inWhat)
{
    // Every field that ends up in a header line or SMTP command passes here, so a bad value is
    // refused when set, not at send time.
    if (Mail::HasLineBreak(inText))
        return Fail(IPWORKS_ERROR_INVALID_VALUE, Name() + ": line breaks are not allowed in the " + inWhat);
    outTarget = inText;
    return Succeed();
}

int HTMLMailerComponent::SetTimeout(int inSeconds)
{
    if (inSeconds < 0)
        return Fail(IPWORKS_ERROR_INVALID_VALUE, Name() + ": the time-out cannot be negative");
    mTimeout = inSeconds;
    return Succeed();
}

Mail::ServerSettings HTMLMailerComponent::ServerSettings() const
{
    Mail::ServerSettings settings;
    settings.host = mMailServer;
    settings.port = mMailPort;
    settings.user = mUser;
    settings.password = mPassword;
    settings.timeoutSeconds = mTimeout;
    // Worked cases with Secure on: mode 0 and port 465 give implicit TLS, mode 0 and port 587 give
    // STARTTLS, modes 1 and 2 ignore the port, and mode 3 sets nothing; with Secure off no mode
    // has any effect.
    if (mSecure != 0) {
        const bool implicit = mSSLStartMode == kImplicitTLS
                              || (mSSLStartMode == kSecurityByPort && mMailPort == kImplicitTLSPort);
        if (implicit)
            settings.security = Mail::Security::kImplicit;
        else if (mSSLStartMode == kStartTLS || mSSLStartMode == kSecurityByPort)
            settings.security = Mail::Security::kStartTLS;
    }
    return settings;
}

int HTMLMailerComponent::Connect()
{
    // Send also connects through this method, so the check keeps a second Connect from opening
    // another connection over a live one.
    if (mSession.IsConnected())
        return Fail(Mail::kAlreadyConnected, Name() + ": already connected; disconnect first");
    if (mMailServer.empty())
        return Fail(Mail::kNoMailServer, Name() + ": no mail server is given");
    return FailWith(mSession.Connect(ServerSettings()));
}

int HTMLMailerComponent::Send()
{
    Mail::MessageContent content;
    std::string why;
    std::vector<Mail::Mailbox> senders;
    // Everything that can fail without the server is checked first, in this order: sender,
    // recipients, attachments; only then is a connection opened.
    if (mFrom.empty())
        return Fail(Mail::kNoSender, Name() + ": no sender is given");
    // ParseMailboxList fails on an empty list, so a success whose size is not 1 means several
    // senders, and why stays empty; that is how the text comes to say "more than one".
    if (!Mail::ParseMailboxList(mFrom, senders, why) || senders.size() != 1)
        return Fail(Mail::kNoSender,
                    Name() + ": the sender is not valid: " + (why.empty() ? "more than one" : why));
    content.from = senders.front();
    if (mSendTo.empty())
        return Fail(Mail::kNoRecipient, Name() + ": no recipient is given");
    if (!Mail::ParseMailboxList(mSendTo, content.to, why))
        return Fail(Mail::kNoRecipient, Name() + ": the recipient is not valid: " + why);
    content.subject = mSubject;
    content.html = mMessageText;
    for (const AttachmentSlot& slot : mAttachments) {
        // With OverrideFilename off, or an empty name property, the attachment is named after the
        // last part of its path.
        const bool named = mOverrideFilename && !slot.name.empty();
        content.attachments.push_back(Mail::Attachment{slot.path, named ? slot.name : FileName(slot.path)});
    }
    Mail::MessageSource message;
    // Prepare opens and stats every attachment file now, so a missing file fails here, before any
    // connection.
    if (!message.Prepare(content, why))
        return Fail(Mail::kCannotOpenAttachment, Name() + ": " + why);
    // A connection left open by an earlier Connect or Send is reused.
    if (!mSession.IsConnected()) {
        const int connected = Connect();
        if (connected != IPWORKS_OK)
            return connected;
    }
    // Resets the progress filter so the first Transfer event of this message is raised even if the
    // previous message ended on the same percent.
    mLastPercent = -1;
    return FailWith(mSession.Send(content.from, content.to, message));
}

// The connection is closed whatever the server answers; a failed goodbye is only reported
// through the Error event.
int HTMLMailerComponent::Disconnect()
{
    const Mail::Outcome outcome = mSession.Disconnect();
    if (outcome.Failed()) {
        EventValues values;
        values.AddInt(outcome.code);
        values.AddText(Name() + ": " + outcome.text);
        RaiseEvent(Event::kError, values);
    }
    return Succeed();
}

int HTMLMailerComponent::Reset()
{
    // Clears only the message and its attachments; server, port, log-in, security, time-out,
    // settings and the open connection are kept.
    mAttachments.clear();
    mFrom.clear();
    mSendTo.clear();
    mSubject.clear();
    mMessageText.clear();
    return Succeed();
}

int HTMLMailerComponent::FailWith(const Mail::Outcome& inOutcome)
{
    // Success passes through, an abort by an event handler takes the component's own abort path,
    // and any other code is reported with the session's text after the component name.
    if (!inOutcome.Failed())
        return Succeed();
    if (inOutcome.code == IPWORKS_ERROR_ABORTED_BY_EVENT)
        return FailAbortedByEvent();
    return Fail(inOutcome.code, Name() + ": " + inOutcome.text);
}

bool HTMLMailerComponent::OnProtocolLine(int inDirection, const std::string& inText)
{
    EventValues values;
    values.AddInt(inDirection);
    values.AddText(inText);
    // True only when the ProtocolLine handler answers 0.
    return RaiseEvent(Event::kProtocolLine, values) == 0;
}

bool HTMLMailerComponent::OnServerCertificate(const Mail::ServerCertificate& inCertificate, bool& ioAccept)
{
    EventValues values;
    values.AddBytes(inCertificate.der);
    values.AddText(inCertificate.subject);
    values.AddText(inCertificate.issuer);
    values.AddText(inCertificate.status);
    // AddInt returns the index of the accept value, so after the event the value the handler may
    // have changed is read back into ioAccept; the return value separately says whether the
    // handler answered 0.
    const int accept = values.AddInt(ioAccept ? 1 : 0);
    const int answer = RaiseEvent(Event::kServerCertificate, values);
    ioAccept = values.IntAt(accept) != 0;
    return answer == 0;
}

bool HTMLMailerComponent::OnProgress(uint64_t inSent, uint64_t inTotal)
{
    // An attachment that grew since the message was laid out cannot take the percent past 100.
    const int percent =
        inTotal == 0 ? 100 : static_cast<int>(std::min<uint64_t>(inSent * 100 / inTotal, 100));
    // Calls that land on the same percent as the last event raise nothing and report true, so a
    // message raises at most one Transfer event per distinct step.
    if (percent == mLastPercent)
        return true;
    mLastPercent = percent;
    EventValues values;
    // The direction value, always 0 here.
    values.AddInt(0);
    values.AddInt64(static_cast<int64_t>(inSent));
    values.AddInt(percent);
    return RaiseEvent(Event::kTransfer, values) == 0;
}

}  // namespace IPWorksKit
