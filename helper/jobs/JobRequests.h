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
// The address with "***" for the password of its user information ("user:password@host"), also
// where the text is no URL with a scheme (so that an address refused as invalid can be shown), and
// for the value of each item of its query ("?token=***").
QString MaskedUrl(const QString& url);
// A request body for the log, from its parsed members, its "token" and the password of its
// "twsUrl" masked.
QString MaskedBody(const QString& body, const QVariantMap& members);

// Whether the web service's answer accepts the request: its "status" is true, a number other than
// 0, or the text "true" in any letter case. Any other text, false, 0, null or none refuses it.
bool ServiceAccepted(const QVariantMap& answer);
// The "jobId" of an answer that made a job: a text as it stands, a whole number in decimal (a JSON
// number 1000 gives "1000"); empty for anything else (none, null, an object, a fraction).
QString JobIdOf(const QVariantMap& answer);
// The answer as compact JSON for a message, cut after 500 characters.
QString ShownAnswer(const QVariantMap& answer);
// The web service's "error" text of a refusing answer; for an answer without one, a text naming
// what was received.
QString ServiceRefusalText(const QVariantMap& answer);
// Throws ServiceRefusalText.
[[noreturn]] void FailServiceRefusal(const QVariantMap& answer);

// "job/<id>" with the id percent-encoded as one path segment.
QString JobServicePath(const QString& jobId);
// ("lang", lang) when that is not empty; the URL encodes the value.
URLParametersList LangParameters(const QString& lang);

// The download object for the link, given its URL. Only http and https links with a host are taken;
// the server's certificate is checked unless the link names this machine. Failures throw
// std::runtime_error.
std::unique_ptr<GNHTTP> PrepareDownload(const QString& link);
// Streams the download's link into the file. Failures throw std::runtime_error: "Failed to download
// job. " with what the link answered (its status) or the network library's text; the free-space
// refusal with its own text.
void Download(GNHTTP& download, const QString& file);
// The Content-Encoding labels of the download's answer when they name no content coding ("utf-8",
// "binary"): the file is then what came, as it came. Empty otherwise.
QString LabelsNamingNoCoding(GNHTTP& download);

}  // namespace JobRequests
