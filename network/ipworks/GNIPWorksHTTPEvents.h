#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNKitText.h"
#include "platform/ipworks/IPWorksEventRecord.h"

#include <string_view>

// How the HTTP client's two kit components (HTTP and WebUpload) handle the events they share.

// What an in-memory answer does at its limit.
enum class GNAnswerOverflow {
    // The request fails: the answer is its result, and a cut one would pass for a whole one.
    kFails,
    // The answer is cut there and the request ends with the answer's status: beside a response
    // file only an error page comes to memory, and its status decides the request's error.
    kEndsWithStatus
};

// "<code> <reason>" of a status line "HTTP/x.y <code> <reason>", as the kit tells an HTTP status.
inline GString GNIPWorksStatusText(const GBuffer& inStatusLine)
{
    const int32 space = inStatusLine.FindChar(' ');
    return GNKitTextToString(space < 0 ? inStatusLine.GetCString() : inStatusLine.GetCString() + space + 1);
}

// "The answer is longer than 5 MiB (5242880 bytes)", or "... than 100 bytes" for a limit of no whole
// MiB.
inline GString GNIPWorksAnswerLimitText(int32 inLimit)
{
    constexpr int32 kMiB = 1 << 20;
    GString text("The answer is longer than ");
    if (inLimit % kMiB == 0)
        text += GString(inLimit / kMiB) + GString(" MiB (");
    text += GString(inLimit) + GString(" bytes");
    if (inLimit % kMiB == 0)
        text += GString(")");
    return text;
}

// Appends a block of the answer to the in-memory answer, when there is one, up to inLimit bytes
// (when above 0). inStatusLine gives the answer's status line, when the limit is reached.
template <class StatusLine>
void GNIPWorksAppendAnswer(GBuffer* ioAnswer, int32 inLimit, GNAnswerOverflow inOverflow,
                           std::string_view inBlock, StatusLine&& inStatusLine)
{
    if (ioAnswer == nullptr || inBlock.empty())
        return;
    if (inLimit <= 0 || int64(ioAnswer->GetLength()) + int64(inBlock.size()) <= inLimit) {
        ioAnswer->Append(inBlock.data(), static_cast<int32>(inBlock.size()));
        return;
    }
    if (inOverflow == GNAnswerOverflow::kFails)
        throw GNException(GNErrorID::kMessageTooLong, GNIPWorksAnswerLimitText(inLimit), GString());
    ioAnswer->Append(inBlock.data(), inLimit - ioAnswer->GetLength());
    throw GNException(GNErrorID::kHTTPProtocolError, GNIPWorksStatusText(inStatusLine()), GString());
}

// Server certificate event (certificate, its length, subject, issuer, status, accept in/out): a
// certificate whose status is not "OK" fails the request with
// GNErrorID::kCertificateVerificationFailed and the status as its detail, unless every certificate
// is to be accepted.
inline void GNIPWorksJudgeCertificate(IPWorks::EventRecord& ioEvent, bool inAcceptAny)
{
    if (!inAcceptAny && !(GBuffer(ioEvent.Text(4)) == GBuffer("OK")))
        throw GNException(GNErrorID::kCertificateVerificationFailed, GNKitTextToString(ioEvent.Text(4)),
                          GString());
    ioEvent.SetInt(5, 1);
}

// Redirect event (location, accept in/out): the kit's decision stands while the request has
// redirects left; once they are used up every further one is refused, however many come.
inline void GNIPWorksCountRedirect(IPWorks::EventRecord& ioEvent, int32& ioRedirectsLeft)
{
    if (ioRedirectsLeft <= 0) {
        ioEvent.SetInt(1, 0);
        return;
    }
    --ioRedirectsLeft;
}
