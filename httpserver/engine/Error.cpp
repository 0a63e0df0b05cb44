#include "httpserver/engine/Error.h"

#include <string>

namespace SimpleWeb {

namespace {

class ErrorCategory : public boost::system::error_category {
public:
    const char* name() const noexcept override { return "SimpleWeb"; }

    std::string message(int value) const override
    {
        switch (static_cast<error>(value)) {
        case error::bad_request_line:
            return "Malformed request line";
        case error::bad_content_length:
            return "Malformed Content-Length";
        case error::bad_chunk_size:
            return "Malformed chunk size";
        case error::request_too_large:
            return "Request too large";
        case error::body_file_failed:
            return "Request body file could not be made";
        case error::body_read_stalled:
            return "Request body read made no progress";
        case error::handler_failed:
            return "Request handler failed";
        case error::ambiguous_body_length:
            return "Both Content-Length and Transfer-Encoding";
        case error::bad_transfer_encoding:
            return "Transfer-Encoding other than chunked";
        case error::bad_host:
            return "Missing or repeated Host";
        case error::unsupported_version:
            return "HTTP version not supported";
        case error::bad_field_line:
            return "Malformed header field line";
        case error::bad_chunk_end:
            return "Chunk data without its line end";
        case error::no_route:
            return "No handler for the request";
        }
        return "Unknown engine error " + std::to_string(value);
    }
};

}  // namespace

const boost::system::error_category& error_category()
{
    static const ErrorCategory category;
    return category;
}

boost::system::error_code make_error_code(error value)
{
    return boost::system::error_code(static_cast<int>(value), error_category());
}

}  // namespace SimpleWeb
