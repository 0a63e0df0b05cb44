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

// How the web-service client reads what came back. Every failure is a std::runtime_error whose
// text the caller shows.

// A request that failed, on its way or with a status that is no answer of the service: a
// TravokServiceRefusal when the body is a JSON object with an "error" text, else inFailure.
[[noreturn]] void FailServiceRequest(const GBuffer& inAnswer, const QString& inFailure);

// The JSON object of an answer with HTTP status inCode (0 when none came) and its reason. Only an
// answer status counts (IsServiceAnswerStatus); an empty body, one that is no JSON object with
// members and one that names a member twice in one object fail.
QVariantMap ReadServiceAnswer(int inCode, const QString& inReason, const GBuffer& inAnswer);
