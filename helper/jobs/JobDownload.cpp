#include "helper/jobs/JobDownload.h"

#include "base/ContentCodingLabels.h"
#include "foundation/core/GException.h"
#include "helper/jobs/JobRequests.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNHTTP.h"
#include "network/support/QtConversions.h"
#include "network/webservice/LocalHost.h"
#include "network/webservice/TravokWebServiceClient.h"

#include <QUrl>

#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

namespace JobRequests {

std::unique_ptr<GNHTTP> PrepareDownload(const QString& link, TravokWebServiceClient& client)
{
    // Anything else (a local file, another protocol) is no job's download.
    const QUrl theLink(link, QUrl::TolerantMode);
    if (!theLink.isValid()
        || (theLink.scheme() != QLatin1String("http") && theLink.scheme() != QLatin1String("https"))
        || theLink.host().isEmpty())
        Fail(QStringLiteral("Failed to download job. The link is not an http or https URL."));
    std::unique_ptr<GNHTTP> theDownload =
        client.CreateHTTP(true, IsLoopbackHost(theLink.host()), client.GetUseIPv6());
    try {
        theDownload->SetURL(QStringToGString(theLink.toString(QUrl::FullyEncoded), false));
        return theDownload;
    } catch (const GException& theError) {
        Fail(GStringToQString(theError.GetMessageString()));
    }
}

namespace {

// What the link answered when that was not the file ("404 Not Found", "206 Partial Content", "302
// Found, pointing to <where> (not followed)"); empty when no answer came or the transfer failed after
// the file's status.
QString FailureStatus(GNHTTP& download, const GNException& error)
{
    GString theVersion;
    GString theReason;
    int theCode = 0;
    if (!download.GetStatus(theVersion, theCode, theReason) || theCode <= 0)
        return QString();
    // A success status fails only as a protocol error: an answer that is not the whole file.
    if (theCode >= 200 && theCode < 300 && error.GetID() != GNErrorID::kHTTPProtocolError)
        return QString();
    const QString theStatus = QStringLiteral("%1 %2").arg(theCode).arg(GStringToQString(theReason)).trimmed();
    // The kit's text of the status names where a redirect points.
    GString theText;
    download.GetLastErrorText(theText);
    const QString theKitText = GStringToQString(theText);
    return error.GetID() == GNErrorID::kHTTPProtocolError && theKitText.startsWith(theStatus) ? theKitText
                                                                                              : theStatus;
}

// The network library's text of the failure; a refused certificate with the reason. Where no socket
// could be made, or the library knows no text for the kit's code, the kit's own text names the cause
// ("... (no socket: Too many open files)").
QString FailureText(GNHTTP& download, const GNException& error)
{
    if (error.GetID() == GNErrorID::kTooManyOpenFiles || error.GetID() == GNErrorID::kInternal) {
        GString theText;
        download.GetLastErrorText(theText);
        if (!theText.IsEmpty())
            return GStringToQString(theText);
    }
    if (error.GetID() != GNErrorID::kCertificateVerificationFailed)
        return GStringToQString(error.GetMessageString());
    const GTable<GString> theDetails = error.GetDetails();
    const GString theReason = theDetails.GetCount() > 0 ? theDetails[0] : GString();
    return GStringToQString(
        GNException(GNErrorID::kCertificateVerificationFailedWithReason, theReason, GString())
            .GetMessageString());
}

}  // namespace

void Download(GNHTTP& download, const QString& file)
{
    const QString thePrefix = QStringLiteral("Failed to download job. ");
    try {
        download.DownloadToFile(QStringToGPathName(file, false), nullptr);
    } catch (const GNException& theError) {
        // The free-space refusal says itself what happened, and where.
        if (theError.GetID() == GNErrorID::kNotEnoughDiskSpace)
            Fail(GStringToQString(theError.GetMessageString()));
        const QString theStatus = FailureStatus(download, theError);
        if (!theStatus.isEmpty())
            Fail(thePrefix + QStringLiteral("The link answered %1.").arg(theStatus));
        Fail(thePrefix + FailureText(download, theError));
    } catch (const GException& theError) {
        Fail(thePrefix + GStringToQString(theError.GetMessageString()));
    }
}

QString LabelsNamingNoCoding(GNHTTP& download)
{
    std::vector<std::string> theValues;
    for (int theIndex = 0; theIndex < download.GetResponseHeaderCount(); ++theIndex) {
        GBuffer theName;
        GBuffer theValue;
        download.GetResponseHeaderName(theIndex, theName);
        download.GetResponseHeaderValue(theIndex, theValue);
        if (strcasecmp(theName.GetCString(), "Content-Encoding") == 0)
            theValues.emplace_back(theValue.GetCString());
    }
    const std::vector<std::string> theLabels = travok::ContentCodingLabels(theValues);
    if (!travok::NameNoContentCoding(theLabels))
        return QString();
    std::string theShown;
    for (const std::string& theLabel : theLabels)
        theShown += (theShown.empty() ? "" : ", ") + theLabel;
    // The labels are the server's text: only what is printable of them reaches the log.
    theShown.erase(std::remove_if(theShown.begin(), theShown.end(),
                                  [](unsigned char c) { return c < 0x20 || c > 0x7e; }),
                   theShown.end());
    return QString::fromLatin1(theShown.substr(0, 64).c_str());
}

}  // namespace JobRequests
