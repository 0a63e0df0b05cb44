#pragma once

#include "foundation/core/GBuffer.h"

#include <QString>
#include <QVariantMap>

#include <stdexcept>

// A request the web service refused with an "error" text of its own: what the error says is the
// service's word, not a failure of the request on its way.
class TravokServiceRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An upload whose outcome is not known: the service may have carried it out. A success status
// came with no answer that can be read, or the upload went out whole and then no answer came
// (the connection was reset or cut, nothing came in time), a redirect came ("303 See Other" after
// a POST that made something) or a gateway in front of the service failed (502, 503, 504) - a
// gateway's read time-out, for one, leaves the service at work.
class TravokServiceOutcomeUnknown : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How the web-service client reads what came back. Every failure is a std::runtime_error whose
// text the caller shows.

// A request that failed, on its way or with a status that is no answer of the service: a
// TravokServiceRefusal when the body is a JSON object with an "error" text, else inFailure.
[[noreturn]] void FailServiceRequest(const GBuffer& inAnswer, const QString& inFailure);

// The JSON object of an answer with HTTP status inCode (0 when none came) and its reason. Only an
// answer status counts (IsServiceAnswerStatus); an empty body and one that is no JSON object with
// members fail, and so does one whose object names twice a member that the client and the job
// manager read ("status", "jobId", "data", "error"). Of other members of one name in one object the
// last counts, as in a browser. A number that a double cannot hold, wherever it stands, is read as
// the nearest one that it holds (1e400 as the largest, 1e-400 as the least above 0), so that it leaves
// the answer readable; a reader that must know it reads it from the answer's text.
QVariantMap ReadServiceAnswer(int inCode, const QString& inReason, const GBuffer& inAnswer);
