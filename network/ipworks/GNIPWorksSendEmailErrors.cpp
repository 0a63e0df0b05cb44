#include "network/ipworks/GNIPWorksSendEmailErrors.h"

#include "foundation/core/GStringTables.h"
#include "network/GNErrorIDs.h"
#include "network/ipworks/GNIPWorksKitCodes.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int32 kOrText = 99606;
constexpr int32 kCodeSuffix = 99605;
constexpr int32 kDetailedDescription = 99509;
// Failures without a reply of the server's to show, whose reason the kit's text gives: a failure to
// talk with the server (a reply too long, codes mixed, no log-in method in common), a handshake that
// did not happen (no STARTTLS offered), a time-out and a dropped connection (which, after the end
// of the message, may have delivered it).
constexpr int32 kKitReasonCodes[] = {162, 276, 301, 1120};

// The mail mapping's own rows; the shared rows come after them.
constexpr GNKitCodeRange kMailCodes[] = {
    {3, 6, GNErrorID::kCannotCreateFileForWriting},
    {161, 166, GNErrorID::kSMTPProtocolError},
    {169, 169, GNErrorID::kInvalidImageIndex},
    {170, 170, GNErrorID::kInvalidAttachmentIndex},
    {270, 276, GNErrorID::kCannotLoadSecurityLibrary},
    {285, 285, GNErrorID::kCannotCreateDecodingFile},
    {286, 286, GNErrorID::kCannotReadMessageFile},
    {287, 287, GNErrorID::kNoHeaderSeparator},
    {289, 289, GNErrorID::kNoSeparator},
    {290, 290, GNErrorID::kStreamNotSeekable},
    {301, 301, GNErrorID::kInterruptedOrTimedOut},
    {302, 302, GNErrorID::kCannotOpenAttachedFile},
    {10091, 10091, GNErrorID::kInternal},
};

// Codes 280 to 284 mean a MIME failure or a security failure: both texts are given.
constexpr int32 kFirstTwofoldCode = 280;
constexpr int32 kLastTwofoldCode = 284;

GString Text(int32 inID)
{
    return GetLocalizedString(inID);
}

// The general text's %1 is always filled: with the kit's description, or the code itself.
GString MessageText(int32 inID, const GString& inKitErrorText, int32 inKitCode)
{
    GString text = Text(inID);
    if (inID == GNErrorID::kInternal)
        text.Format1(inKitErrorText.IsEmpty() ? GString("kit error ") + GString(inKitCode) : inKitErrorText);
    return text;
}

bool ShowsKitReason(int32 inKitCode)
{
    return std::find(std::begin(kKitReasonCodes), std::end(kKitReasonCodes), inKitCode)
           != std::end(kKitReasonCodes);
}

}  // namespace

int32 GNIPWorksSendEmailErrorID(int32 inKitCode)
{
    int32 id = 0;
    if (GNKitCodeTable(kMailCodes).Find(inKitCode, id) || GNFindSharedKitCode(inKitCode, id))
        return id;
    return GNErrorID::kInternal;
}

bool GNIPWorksSendEmailShowsLastReply(int32 inKitCode, int32 inStep)
{
    return inStep != kSendEmailStepPrepare && (inKitCode == 118 || inKitCode == 161);
}

GString GNIPWorksSendEmailErrorText(int32 inKitCode, int32 inStep, const GString& inKitErrorText,
                                    const GString& inLastReply)
{
    GString text = Text(inStep);
    if (inKitCode >= kFirstTwofoldCode && inKitCode <= kLastTwofoldCode) {
        text.Append(Text(GNErrorID::kInvalidPartIndex + inKitCode - kFirstTwofoldCode));
        text.Append(Text(kOrText));
        text.Append(Text(GNErrorID::kCertificateVerificationFailed + inKitCode - kFirstTwofoldCode));
    } else {
        text.Append(MessageText(GNIPWorksSendEmailErrorID(inKitCode), inKitErrorText, inKitCode));
    }
    GString suffix = Text(kCodeSuffix);
    text.Append(suffix.Format1(GString(inKitCode)));
    const GString detail = GNIPWorksSendEmailShowsLastReply(inKitCode, inStep) ? inLastReply
                           : ShowsKitReason(inKitCode)                         ? inKitErrorText
                                                                               : GString();
    if (!detail.IsEmpty()) {
        GString description = Text(kDetailedDescription);
        text.Append(GString("\n"));
        text.Append(description.Format1(detail));
    }
    return text;
}

GString GNIPWorksSendEmailRefusalText(int32 inStep, const GString& inWhy)
{
    GString text = Text(inStep);
    GString general = Text(GNErrorID::kInternal);
    text.Append(general.Format1(inWhy));
    return text;
}
