#pragma once

#include "httpserver/engine/RequestParser.h"

#include <boost/system/error_code.hpp>

#include <cstdint>

namespace SimpleWeb {

// What a parsed head says before the body is read (RFC 9112 sections 3.2 and 6.3): how the body
// ends, or that the request is refused because readers could disagree on where it ends or on the
// host it is for.
struct RequestFraming {
    enum class Body { none, sized, chunked };

    // 0 when the request is read on; otherwise the status to answer before the connection closes.
    int refusal = 0;
    // Why it is refused.
    boost::system::error_code error;
    Body body = Body::none;
    // The length of a sized body.
    std::uint64_t length = 0;
};

// Refuses with 505 a version other than HTTP/1.x, and with 400 a version that is not
// "digit.digit", more than one Host or none in HTTP/1.1, Content-Length together with
// Transfer-Encoding, a Transfer-Encoding other than chunked alone, and a Content-Length that is
// not one field with one decimal number.
RequestFraming frame_request(const RequestHead& head);

}  // namespace SimpleWeb
