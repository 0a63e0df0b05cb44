#pragma once

#include "network/webservice/URLParameters.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <string>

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

// Throws std::runtime_error unless the link is an http or https URL with a host.
void CheckDownloadLink(const QString& link);
// Streams the http or https link into the file. The server's certificate is checked unless the
// link names this machine. Failures throw std::runtime_error with the network library's text.
void Download(const QString& link, const QString& file);

}  // namespace JobRequests
