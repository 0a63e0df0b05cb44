/*
 * Send runs one message through the component in a fixed order. It first clears the last failure,
 * then refuses bad addresses or names locally, then sets every property (SetMessage), starts
 * progress, connects, sends and disconnects. The user name, password, option and time-out are only
 * kept in fields until a send applies them, while the certificate choice goes to the component at
 * once. On a kit failure, Fail reads the kit's error and last reply before any further kit call.
 * It builds mErrorText from them and fills mErrorDetails from the component's last error detail
 * or, failing that, the protocol trail.
 */
#pragma once

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GProgressor.h"
#include "foundation/core/GStringTables.h"
#include "foundation/core/GUTF8Encoding.h"
#include "network/GNSendEmail.h"
#include "network/GNSendEmailImp.h"
#include "network/ipworks/GNIPWorksHTMLMailerImp.h"
#include "network/ipworks/GNIPWorksSendEmailErrors.h"
#include "platform/ipworks/IPWorksNumbers.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace GNMailerNumbers = IPWorks::HTMLMailerNumbers;

// Sends e-mail through the kit's mailer component (T is IPWorks::HTMLMailer, or a test binding):
// every send sets the component's properties afresh, connects, sends and disconnects, and turns a
// failure into a readable text (GNIPWorksSendEmailErrorText) with the kit's own details.
template <class T>
class GNIPWorksSendEmailImp : public GNSendEmailImp {
public:
    // The component is owned here for the object's whole life; Send and the other methods
    // dereference it without a check.
    explicit GNIPWorksSendEmailImp(int inConnectionMode)
        : mComponent(std::make_unique<GNIPWorksHTMLMailerImp<T>>(inConnectionMode))
    {}

    // Only stored: SetMessage sends them on each Send after the Reset, and skips an empty one, so
    // an empty name or password sets nothing on the kit.
    void SetAuthentication(const GString& inUserName, const GString& inPassword) override
    {
        mUserName = inUserName;
        mPassword = inPassword;
    }
    // SetMessage passes only the low byte to the kit (a uint8_t cast), so 257 is sent as 1.
    void SetOption(int inOption) override { mOption = inOption; }
    const GString& GetErrorText() const override { return mErrorText; }
    const GString& GetErrorDetails() const override { return mErrorDetails; }
    int GetTimeout() const override { return mTimeout; }
    // Applied as the last property of each SetMessage; the kit's result is not checked.
    void SetTimeout(int inSeconds) override { mTimeout = inSeconds; }
    // Unlike the other settings, this one goes to the component at once; the field only answers
    // GetAcceptAnyCertificate.
    void SetAcceptAnyCertificate(bool inAccept) override
    {
        mAcceptAnyCertificate = inAccept;
        mComponent->SetAcceptAnyCertificate(inAccept);
    }
    bool GetAcceptAnyCertificate() const override { return mAcceptAnyCertificate; }

    bool Send(const GBuffer& inServer, int inPort, const GString& inToAddress, const GString& inToName,
              const GString& inFromAddress, const GString& inFromName, const GString& inSubject,
              const GString& inBody, const GTable<GPathName>& inAttachments, GProgressor* inProgress) override
    {
        // The text, details and trail left by an earlier send are cleared, so a refusal (which
        // sets only mErrorText) never shows old details.
        mErrorText.Clear();
        mErrorDetails.Clear();
        mComponent->ClearErrorDetails();
        mComponent->ClearTrail();
        // The progress object is the caller's only until Send returns.
        struct ProgressRelease {
            GNIPWorksHTMLMailerImp<T>& component;
            // Runs on every return, including a refusal and each Fail, so the component never
            // holds the caller's progressor after Send.
            ~ProgressRelease() { component.StartProgress(nullptr, 0); }
        } release{*mComponent};

        // Checked before any kit call: a refusal is reported under the prepare step, and
        // mErrorDetails stays empty.
        const GString refusal = RefusedAddressOrName(inToAddress, inToName, inFromAddress, inFromName);
        if (!refusal.IsEmpty()) {
            mErrorText = GNIPWorksSendEmailRefusalText(kSendEmailStepPrepare, refusal);
            return false;
        }

        // A preparation failure ends the send before Connect, with the step of the property that
        // failed.
        const KitFailure preparation = SetMessage(inServer, inPort, inToAddress, inToName, inFromAddress,
                                                  inFromName, inSubject, inBody, inAttachments);
        if (preparation.code != 0)
            return Fail(preparation.code, preparation.step);

        GNIPWorksHTMLMailerImp<T>& kit = *mComponent;
        // Started only after preparation succeeds, so a refused or badly prepared send leaves the
        // progressor untouched.
        StartProgress(inProgress);
        // A failed Connect returns without Disconnect.
        if (int code = kit.KitDo(GNMailerNumbers::Method::kConnect))
            return Fail(code, kSendEmailStepConnect);
        const int sent = kit.KitDo(GNMailerNumbers::Method::kSend);
        // Whether the send worked or not, a progressor (when one was given) is raised once to its
        // maximum and detached.
        if (GProgressor* progress = kit.GetProgress()) {
            progress->RaiseValue(progress->GetMaximum());
            kit.StartProgress(nullptr, 0);
        }
        // The failure is read before the goodbye: a failed QUIT after it is not what went wrong.
        if (sent != 0)
            Fail(sent, kSendEmailStepSend);
        // The goodbye's result is ignored; only the send's result decides the return value.
        kit.KitDo(GNMailerNumbers::Method::kDisconnect);
        return sent == 0;
    }

    // The protocol lines of the last send joined with "\n".
    GString GetTrailText() const
    {
        // An empty trail gives an empty text; "\n" goes only between lines, never after the last.
        GString text;
        const GTable<GString>& trail = mComponent->GetTrail();
        for (int32 i = 0; i < trail.GetCount(); ++i) {
            if (i > 0)
                text.Append(GString("\n"));
            text.Append(trail[i]);
        }
        return text;
    }

private:
    // When the component's kSecure is non-zero, port 465 sets SSLStartMode 1 and any other port
    // sets 2.
    static constexpr int kImplicitTLSPort = 465;
    static constexpr int32 kProgressText = 99502;

    // code 0 means no failure; step is one of the GNSendEmailStep text ids.
    struct KitFailure {
        int code;
        int32 step;
    };

    // Every property of the message, set afresh; the first failure with its step.
    KitFailure SetMessage(const GBuffer& inServer, int inPort, const GString& inToAddress,
                          const GString& inToName, const GString& inFromAddress, const GString& inFromName,
                          const GString& inSubject, const GString& inBody,
                          const GTable<GPathName>& inAttachments)
    {
        namespace Property = GNMailerNumbers::Property;
        GNIPWorksHTMLMailerImp<T>& kit = *mComponent;
        // Reset comes first, so each send starts from the component's reset state rather than the
        // previous send's properties.
        if (int code = kit.KitDo(GNMailerNumbers::Method::kReset))
            return {code, kSendEmailStepPrepare};
        if (int code = kit.KitSetText(Property::kMailServer, inServer))
            return {code, kSendEmailStepServer};
        // The port wraps through uint16_t: 65537 is sent as 1, -1 as 65535.
        if (int code = kit.KitSetInt(Property::kMailPort, static_cast<int32>(static_cast<uint16_t>(inPort))))
            return {code, kSendEmailStepPort};
        // kSecure is only read here, never set; the start mode is left alone when it is zero.
        if (kit.KitGetInt(Property::kSecure) != 0) {
            if (int code = kit.KitSetInt(Property::kSSLStartMode, inPort == kImplicitTLSPort ? 1 : 2))
                return {code, kSendEmailStepPrepare};
        }
        // As typed, in UTF-8 (RFC 4616 for PLAIN; LOGIN alike, as common clients send it).
        if (!mUserName.IsEmpty()) {
            if (int code = kit.KitSetText(Property::kUser, UTF8(mUserName)))
                return {code, kSendEmailStepPrepare};
        }
        if (!mPassword.IsEmpty()) {
            if (int code = kit.KitSetText(Property::kPassword, UTF8(mPassword)))
                return {code, kSendEmailStepPrepare};
        }
        // The addresses are ASCII by now (RefusedAddressOrName), and the names are encoded with
        // GNSendEmail::EncodeBase64.
        if (int code = kit.KitSetText(Property::kSendTo, RecipientLine(inToAddress, inToName)))
            return {code, kSendEmailStepPrepare};
        if (int code = kit.KitSetText(Property::kFrom, SenderLine(inFromAddress, inFromName)))
            return {code, kSendEmailStepPrepare};
        if (int code = kit.KitSetText(Property::kSubject, GNSendEmail::EncodeBase64(inSubject, true)))
            return {code, kSendEmailStepPrepare};
        if (int code = kit.KitSetInt(Property::kOption, static_cast<uint8_t>(mOption)))
            return {code, kSendEmailStepPrepare};
        if (int code = kit.KitSetText(Property::kMessageText, UTF8(inBody)))
            return {code, kSendEmailStepPrepare};
        // The setting, the attachment count and the time-out are not checked: the kit keeps its defaults.
        kit.KitConfig(GBuffer("OverrideFilename=true"));
        // The count is set before the names and files, which use indexes 0 to count - 1.
        kit.KitSetInt(Property::kAttachmentCount, inAttachments.GetCount());
        for (int32 i = 0; i < inAttachments.GetCount(); ++i) {
            if (int code = kit.KitSetText(Property::kAttachmentName, UTF8(inAttachments[i].GetName()), i))
                return {code, kSendEmailStepPrepare};
            if (int code =
                    kit.KitSetText(Property::kAttachmentFile, UTF8(inAttachments[i].GetSystemPath()), i))
                return {code, kSendEmailStepPrepare};
        }
        // Set last and unchecked, like the count.
        kit.KitSetInt(Property::kTimeout, mTimeout);
        // Code 0 tells Send there was no failure.
        return {0, 0};
    }

    // Used only for addresses, which RefusedAddressOrName has already found to be ASCII.
    static GBuffer ASCII(const GString& inText) { return inText.ToBuffer(GASCIIEncoding::GetDefault()); }
    static GBuffer UTF8(const GString& inText) { return inText.ToBuffer(GUTF8Encoding::GetDefault()); }

    // Both CR and LF are looked for in the UTF-8 bytes; either one refuses the text.
    static bool HasLineBreak(const GString& inText)
    {
        const GBuffer bytes = UTF8(inText);
        return bytes.FindChar('\r') >= 0 || bytes.FindChar('\n') >= 0;
    }
    // In UTF-8, every character beyond ASCII is made only of bytes at or above 0x80, so one such
    // byte is enough to refuse the address.
    static bool IsASCII(const GString& inText)
    {
        const GBuffer bytes = UTF8(inText);
        for (int32 i = 0; i < bytes.GetLength(); ++i) {
            if (bytes.GetData()[i] >= 0x80)
                return false;
        }
        return true;
    }

    // Line breaks would break the kit's header lines and commands; other characters than
    // ASCII in an address would be sent as "?" to a wrong address.
    static GString RefusedAddressOrName(const GString& inToAddress, const GString& inToName,
                                        const GString& inFromAddress, const GString& inFromName)
    {
        // The order picks the reason shown: line breaks before ASCII before form, the recipient
        // before the sender. Names are checked only for line breaks, since they are sent encoded.
        if (HasLineBreak(inToAddress) || HasLineBreak(inToName))
            return "line breaks are not allowed in the recipient's address or name";
        if (HasLineBreak(inFromAddress) || HasLineBreak(inFromName))
            return "line breaks are not allowed in the sender's address or name";
        if (!IsASCII(inToAddress))
            return "the recipient's address holds characters other than ASCII";
        if (!IsASCII(inFromAddress))
            return "the sender's address holds characters other than ASCII";
        // The kit splits the recipients at ",": "a@b.test>, <evil@x.test" would add one.
        if (!GNSendEmail::IsSingleAddress(inToAddress))
            return "the recipient's address is not one address of the form name@domain";
        if (!GNSendEmail::IsSingleAddress(inFromAddress))
            return "the sender's address is not one address of the form name@domain";
        return GString();
    }

    static GBuffer RecipientLine(const GString& inAddress, const GString& inName)
    {
        if (inName.IsEmpty())
            return ASCII(inAddress);
        return GNSendEmail::EncodeBase64(inName, true) + GBuffer("<") + ASCII(inAddress) + GBuffer(">");
    }

    // The sender's address is always in angle brackets. The emptiness test is on the encoded name,
    // and a non-empty one is quoted and followed by one space.
    static GBuffer SenderLine(const GString& inAddress, const GString& inName)
    {
        const GBuffer address = GBuffer("<") + ASCII(inAddress) + GBuffer(">");
        const GBuffer name = GNSendEmail::EncodeBase64(inName, true);
        if (name.IsEmpty())
            return address;
        return GBuffer("\"") + name + GBuffer("\" ") + address;
    }

    // A value of -1 is raised to 0 before it becomes the base. A maximum of -1 becomes the largest
    // int64, for which GNIPWorksProgressValue stays exact: base 0 at 50 percent gives half of that
    // maximum.
    void StartProgress(GProgressor* inProgress)
    {
        int64 start = 0;
        if (inProgress != nullptr) {
            if (inProgress->GetValue() == -1)
                inProgress->RaiseValue(0);
            start = inProgress->GetValue();
            if (inProgress->GetMaximum() == -1)
                inProgress->SetMaximum(std::numeric_limits<int64>::max());
            inProgress->SetText(GetLocalizedString(kProgressText));
        }
        mComponent->StartProgress(inProgress, start);
    }

    // Always returns false, so callers can return its result directly.
    bool Fail(int inKitCode, int32 inStep)
    {
        // Read before anything else: every later kit call replaces the last error.
        const GString kitErrorText = mComponent->KitGetLastError();
        // The last reply is fetched only for codes 118 and 161 outside the prepare step; otherwise
        // it stays empty and the kit is not asked.
        const GString lastReply =
            GNIPWorksSendEmailShowsLastReply(inKitCode, inStep) ? GNKitTextToString(
                mComponent->KitGetText(GNMailerNumbers::Property::kLastReply).GetCString())
                                                                : GString();
        mErrorText = GNIPWorksSendEmailErrorText(inKitCode, inStep, kitErrorText, lastReply);
        // Only the last entry of the component's details is looked at; if there are none, or it is
        // empty, the protocol trail is used instead.
        const GTable<GString> details = mComponent->GetErrorDetails();
        if (!details.IsEmpty() && !details[details.GetCount() - 1].IsEmpty())
            mErrorDetails = details[details.GetCount() - 1];
        else
            mErrorDetails = GetTrailText();
        return false;
    }

    std::unique_ptr<GNIPWorksHTMLMailerImp<T>> mComponent;
    GString mErrorText;
    GString mErrorDetails;
    GString mUserName;
    GString mPassword;
    // Defaults until set: option 1 and a time-out of 60 seconds.
    int32 mOption = 1;
    int32 mTimeout = 60;
    // Mirrors what was last passed to the component.
    bool mAcceptAnyCertificate = false;
};
