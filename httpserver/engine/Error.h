#pragma once

#include <boost/system/error_code.hpp>

#include <type_traits>

namespace SimpleWeb {

// Why the engine dropped or refused a request. Failures of the socket itself (end of stream, reset,
// a time-out closing the connection, a head that does not fit its buffer) keep Boost.Asio's codes.
// The head's errors (bad_request_line, bad_content_length, ambiguous_body_length,
// bad_transfer_encoding, bad_host, unsupported_version) are answered, 400 unless said otherwise,
// and the connection is closed after the answer.
enum class error {
    // The request line is not "method target HTTP/digit.digit".
    bad_request_line = 1,
    // "Content-Length" is not one field holding one decimal number of at most 64 bits.
    bad_content_length,
    // A chunk-size line does not start with a hexadecimal number of at most 64 bits.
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
