#include "network/ipworks/GNIPWorksSendEmailErrors.h"

#include "foundation/core/GStringTables.h"
#include "network/GNException.h"

namespace {

constexpr int32 kOrText = 99606;
constexpr int32 kCodeSuffix = 99605;
constexpr int32 kDetailedDescription = 99509;

struct CodeRange {
    int32 first;
    int32 last;
    int32 firstID;
};

// Kit codes to network message ids; a range maps its n-th code to the n-th id.
const CodeRange kCodeRanges[] = {
    {3, 6, 10111150},         {100, 100, 10111118},     {101, 101, 10111109},     {102, 102, 10111003},
    {104, 104, 10111120},     {105, 105, 10111001},     {106, 106, 10111121},     {107, 107, 10111122},
    {109, 109, 10111123},     {112, 112, 10111124},     {116, 116, 10111125},     {117, 117, 10111126},
    {118, 118, 10111105},     {135, 135, 10111062},     {161, 166, 10111136},     {169, 169, 10111148},
    {170, 170, 10111149},     {201, 201, 10111010},     {211, 213, 10111127},     {270, 276, 10111191},
    {285, 287, 10111159},     {289, 289, 10111162},     {290, 290, 10111163},     {301, 301, 10111135},
    {302, 302, 10111119},     {303, 303, 10111188},     {443, 443, 10111189},     {1105, 1105, 10111130},
    {1117, 1117, 10111131},   {1119, 1119, 10111122},   {1120, 1120, 10111132},   {10004, 10004, 10111116},
    {10009, 10009, 10111133}, {10013, 10013, 10111052}, {10014, 10014, 10111005}, {10022, 10022, 10111030},
    {10024, 10024, 10111061}, {10035, 10071, 10111062}, {10091, 10091, 10111001}, {10092, 10092, 10111099},
    {10093, 10093, 10111100}, {11001, 11004, 10111101},
};

// Codes 280 to 284 mean a MIME failure or a security failure: both texts are given.
constexpr int32 kFirstTwofoldCode = 280;
constexpr int32 kLastTwofoldCode = 284;
constexpr int32 kFirstMIMEID = 10111154;
constexpr int32 kFirstSecurityID = 10111198;

int32 MessageID(int32 inKitCode)
{
    for (const CodeRange& range : kCodeRanges) {
        if (inKitCode >= range.first && inKitCode <= range.last)
            return range.firstID + (inKitCode - range.first);
    }
    return GNException::kInternalID;
}

GString Text(int32 inID)
{
    return GetLocalizedString(inID);
}

// The general text's %1 is always filled: with the kit's description, or the code itself.
GString MessageText(int32 inID, const GString& inKitErrorText, int32 inKitCode)
{
    GString text = Text(inID);
    if (inID == GNException::kInternalID)
        text.Format1(inKitErrorText.IsEmpty() ? GString("kit error ") + GString(inKitCode) : inKitErrorText);
    return text;
}

}  // namespace

bool GNIPWorksSendEmailShowsLastReply(int32 inKitCode, int32 inStep)
{
    return inStep != kSendEmailStepPrepare && (inKitCode == 118 || inKitCode == 161);
}

GString GNIPWorksSendEmailErrorText(int32 inKitCode, int32 inStep, const GString& inKitErrorText,
                                    const GString& inLastReply)
{
    GString text = Text(inStep);
    if (inKitCode >= kFirstTwofoldCode && inKitCode <= kLastTwofoldCode) {
        text.Append(Text(kFirstMIMEID + inKitCode - kFirstTwofoldCode));
        text.Append(Text(kOrText));
        text.Append(Text(kFirstSecurityID + inKitCode - kFirstTwofoldCode));
    } else {
        text.Append(MessageText(MessageID(inKitCode), inKitErrorText, inKitCode));
    }
    GString suffix = Text(kCodeSuffix);
    text.Append(suffix.Format1(GString(inKitCode)));
    if (GNIPWorksSendEmailShowsLastReply(inKitCode, inStep) && !inLastReply.IsEmpty()) {
        GString description = Text(kDetailedDescription);
        text.Append(GString("\n"));
        text.Append(description.Format1(inLastReply));
    }
    return text;
}

GString GNIPWorksSendEmailRefusalText(int32 inStep, const GString& inWhy)
{
    GString text = Text(inStep);
    GString general = Text(GNException::kInternalID);
    text.Append(general.Format1(inWhy));
    return text;
}
