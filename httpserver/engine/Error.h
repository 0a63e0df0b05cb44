#pragma once

#include <boost/system/error_code.hpp>

#include <type_traits>

namespace SimpleWeb {

// Why the engine dropped or refused a request. Failures of the socket itself (end of stream, reset,
// a time-out closing the connection, a head that does not fit its buffer) keep Boost.Asio's codes.
// Every error of a request's head or chunked body (bad_request_line, bad_field_line,
// bad_content_length, ambiguous_body_length, bad_transfer_encoding, bad_host, unsupported_version,
// bad_chunk_size, bad_chunk_end) and no_route are answered, 400 unless said otherwise, and the
// connection is closed after the answer.
enum class error {
    // The request line is not "METHOD target HTTP/digit.digit" (a method of capitals, digits and
    // token signs; a target without white space or control characters).
    bad_request_line = 1,
    // "Content-Length" is not one field holding one decimal number of at most 64 bits.
    bad_content_length,
    // A chunk-size line is not a hexadecimal number of at most 64 bits, optionally followed by
    // extensions after a ";".
    bad_chunk_size,
    // The announced body or the chunks so far are beyond the body limit; reported after the 413.
    request_too_large,
    // The temporary file for a file route's body could not be made.
    body_file_failed,
    // A read of a body piece ended without a byte and without an error (a piece size of 0).
    body_read_stalled,
    // A route handler threw.
    handler_failed,
    // Both "Content-Length" and "Transfer-Encoding": the body's end depends on whom one asks.
    ambiguous_body_length,
    // "Transfer-Encoding" other than the chunked coding alone.
    bad_transfer_encoding,
    // An HTTP/1.1 request without "Host", or any request with more than one.
    bad_host,
    // An HTTP version other than 1.x, such as the HTTP/2 preface (answered 505).
    unsupported_version,
    // A header or trailer field line that is not "name: value" (RFC 9112 section 5): no colon, white
    // space before it, a folded line, a control character in the value, or lines after a blank one.
    bad_field_line,
    // A chunk's data is not followed by CR LF.
    bad_chunk_end,
    // No route and no fallback take the request (answered 404 when a route takes its method, else 501).
    no_route,
};

const boost::system::error_category& error_category();

boost::system::error_code make_error_code(error value);

}  // namespace SimpleWeb

namespace boost {
namespace system {

template <>
struct is_error_code_enum<SimpleWeb::error> : std::true_type {};

}  // namespace system
}  // namespace boost
