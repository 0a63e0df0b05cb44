#pragma once

// Whether an answer of that HTTP status is the web service's own, to be read from its body: any
// success ("201 Created" for a job it made), but a part ("206 Partial Content"), which no request
// of ours asks for. A redirect that is not followed and every error are no answer of it.
bool IsServiceAnswerStatus(int inCode);

// Whether that status is a redirect (300 to 399), which is never followed: "303 See Other" is how
// many services answer a POST that made something.
bool IsRedirect(int inCode);

// Whether that status is a gateway's failure in front of the service ("502 Bad Gateway", "503
// Service Unavailable", "504 Gateway Timeout"): the service itself may have taken the request.
bool IsGatewayFailure(int inCode);
