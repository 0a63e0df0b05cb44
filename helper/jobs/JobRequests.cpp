#include "helper/jobs/JobRequests.h"

#include "foundation/core/GException.h"
#include "helper/jobs/JobRequestKeys.h"
#include "network/GNHTTP.h"
#include "network/support/JsonConversions.h"
#include "network/support/QtConversions.h"
#include "network/webservice/LocalHost.h"

#include <QUrl>

#include <stdexcept>

namespace JobRequests {

void Fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

bool Guarded(std::string& outError, const std::function<bool()>& operation)
{
    try {
        return operation();
    } catch (const std::exception& theError) {
        outError = theError.what();
    } catch (const GException& theError) {
        outError = GStringToQString(theError.GetMessageString()).toStdString();
    } catch (...) {
        outError = "Unexpected internal error";
    }
    return false;
}

QString MaskedToken(const QString& token)
{
    return token.isEmpty() ? QString() : QStringLiteral("***");
}

QString MaskedUrl(const QString& url)
{
    const QUrl theUrl(url, QUrl::TolerantMode);
    // What cannot be read may hold a password anywhere.
    if (!url.isEmpty() && !theUrl.isValid())
        return QStringLiteral("***");
    if (theUrl.password().isEmpty())
        return url;
    QUrl theMasked = theUrl;
    theMasked.setPassword(QStringLiteral("***"));
    return theMasked.toString();
}

QString MaskedBody(const QString& body, const QVariantMap& members)
{
    // What cannot be read cannot be masked either.
    if (members.isEmpty())
        return QStringLiteral("(%1 bytes, no JSON object with members)").arg(body.toUtf8().size());
    QVariantMap theMasked = members;
    if (theMasked.contains(JobRequestKeys::kToken))
        theMasked.insert(JobRequestKeys::kToken,
                         MaskedToken(theMasked.value(JobRequestKeys::kToken).toString()));
    if (theMasked.contains(JobRequestKeys::kTwsUrl))
        theMasked.insert(JobRequestKeys::kTwsUrl,
                         MaskedUrl(theMasked.value(JobRequestKeys::kTwsUrl).toString()));
    return VariantMapToJson(theMasked, QJsonDocument::Compact);
}

QString JobServicePath(const QString& jobId)
{
    return QStringLiteral("%1/%2").arg(QStringLiteral("job"),
                                       QString::fromLatin1(QUrl::toPercentEncoding(jobId)));
}

URLParametersList LangParameters(const QString& lang)
{
    if (lang.isEmpty())
        return {};
    return {URLParameter(QStringLiteral("lang"), lang, false)};
}

std::unique_ptr<GNHTTP> PrepareDownload(const QString& link)
{
    // Anything else (a local file, another protocol) is no job's download.
    const QUrl theLink(link, QUrl::TolerantMode);
    if (!theLink.isValid()
        || (theLink.scheme() != QLatin1String("http") && theLink.scheme() != QLatin1String("https"))
        || theLink.host().isEmpty())
        Fail(QStringLiteral("Failed to download job. The link is not an http or https URL."));
    try {
        auto theDownload = std::make_unique<GNHTTP>(true, IsLoopbackHost(theLink.host()));
        theDownload->SetURL(QStringToGString(theLink.toString(QUrl::FullyEncoded), false));
        return theDownload;
    } catch (const GException& theError) {
        Fail(GStringToQString(theError.GetMessageString()));
    }
}

void Download(GNHTTP& download, const QString& file)
{
    try {
        download.DownloadToFile(QStringToGPathName(file, false), nullptr);
    } catch (const GException& theError) {
        Fail(GStringToQString(theError.GetMessageString()));
    }
}

}  // namespace JobRequests
