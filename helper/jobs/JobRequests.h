#pragma once

#include "network/webservice/URLParameters.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <string>

class GNHTTP;

// What the job operations share: their error handling, the texts they log and send, the download.
namespace JobRequests {

// Throws std::runtime_error with the text.
[[noreturn]] void Fail(const QString& text);

// Runs the operation; any exception becomes outError (the exception's text) and false.
bool Guarded(std::string& outError, const std::function<bool()>& operation);

// "***" for a token, empty for none: tokens never reach the log.
QString MaskedToken(const QString& token);
// The URL with "***" for the password of its user information; "***" for a URL that cannot be read.
QString MaskedUrl(const QString& url);
// A request body for the log, from its parsed members, its "token" and the password of its
// "twsUrl" masked.
QString MaskedBody(const QString& body, const QVariantMap& members);

// "job/<id>" with the id percent-encoded as one path segment.
QString JobServicePath(const QString& jobId);
// ("lang", lang) when that is not empty; the URL encodes the value.
URLParametersList LangParameters(const QString& lang);

// The download object for the link, given its URL. Only http and https links with a host are taken;
// the server's certificate is checked unless the link names this machine. Failures throw
// std::runtime_error.
std::unique_ptr<GNHTTP> PrepareDownload(const QString& link);
// Streams the download's link into the file. Failures throw std::runtime_error with the network
// library's text.
void Download(GNHTTP& download, const QString& file);

}  // namespace JobRequests
