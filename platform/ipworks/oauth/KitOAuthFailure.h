#pragma once

#include <stdexcept>
#include <string>

namespace IPWorksKit::OAuth {

// The OAuth component's result codes.
enum ErrorCode : int {
    kNoAuthorizationURL = 802,
    kNoClientID = 803,
    kInvalidURL = 807,
    kNoTokenURL = 810,
    kProtocolError = 811,   // a refused authorization, a foreign reply, a failed token request
    kTimedOut = 201,        // no reply from the browser in time
    kInterrupted = 301,     // Interrupt was called
    kHTTPError = 151,       // the token request could not be made
    kCannotListen = 10048,  // the redirect receiver could not start
    kConnectionRefused = 10061,
    kConnectionTimedOut = 10060,
    kHostNotFound = 11001,
    kCertificateNotValid = 280,
    kHandshakeFailed = 276,
};

// A failure of a step of the authorization, with its result code.
struct Failure : std::runtime_error {
    Failure(int inCode, const std::string& inText) : std::runtime_error(inText), code(inCode) {}
    int code;
};

}  // namespace IPWorksKit::OAuth
