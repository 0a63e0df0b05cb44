#pragma once

#include "network/webservice/URLParameters.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <string>

// What the job operations share: their error handling, the texts they log and send, the web
// service's answers (the download of a job's file: JobDownload.h).
namespace JobRequests {

// Throws std::runtime_error with the text.
[[noreturn]] void Fail(const QString& text);

// Runs the operation; any exception becomes outError (the exception's text) and false.
bool Guarded(std::string& outError, const std::function<bool()>& operation);

// "***" for a token, empty for none: tokens never reach the log.
QString MaskedToken(const QString& token);
// The address with "***" for the password of its user information ("user:password@host"), also
// where the text is no URL with a scheme (so that an address refused as invalid can be shown), and
// for the value of each item of its query ("?token=***") and for its fragment ("#***").
QString MaskedUrl(const QString& url);
// A request body for the log, from its parsed members, its "token" and the password of its
// "twsUrl" masked.
QString MaskedBody(const QString& body, const QVariantMap& members);

// Whether the web service's answer accepts the request: its "status" is true, a number other than 0
// (1e-400 is one: ReadServiceAnswer reads it as the least number above 0),
// or one of the texts "true", "1", "yes", "ok" and "success" in any letter case, and no "error"
// beside it names an error (a text, true, a number other than 0, an array or object with something
// in it). Anything else refuses it: false, 0, other texts, null or none.
bool ServiceAccepted(const QVariantMap& answer);
// The "jobId" of an answer that made a job: a text as it stands, a whole number within
// +-(2^53 - 1) in decimal (a JSON number 1000 gives "1000"); empty for anything else (none, null,
// an object, a fraction, a number beyond those bounds, which may stand for its neighbour). A number
// is judged as the answer's text writes it: "4711.00000000000001" is a fraction, though a double
// holds it as 4711.
QString JobIdOf(const QVariantMap& answer, const QString& answerText);
// The answer's text as it came, without the blanks around it, for a message; cut after 500
// characters.
QString ShownAnswerText(const QString& answerText);
// The web service's "error" text of a refusing answer; for an answer without one, a text naming
// what was received, as its text came (the service's order of members, not a sorted one).
QString ServiceRefusalText(const QVariantMap& answer, const QString& answerText);
// Throws ServiceRefusalText.
[[noreturn]] void FailServiceRefusal(const QVariantMap& answer, const QString& answerText);

// "job/<id>" with the id percent-encoded as one path segment.
QString JobServicePath(const QString& jobId);
// ("lang", lang) when that is not empty; the URL encodes the value.
URLParametersList LangParameters(const QString& lang);

}  // namespace JobRequests
