/*
 * Decides from a parsed head whether the request is read on and how its body ends. frame_request
 * checks the version, then Host, then the body framing fields. It returns on the first failure
 * through refused, which pairs a status with an error code; a head that passes every check yields
 * refusal 0.
 */
#include "httpserver/engine/RequestFraming.h"

#include "httpserver/engine/Error.h"

#include <string>
#include <string_view>
#include <vector>

namespace SimpleWeb {

namespace {

RequestFraming refused(int status, error reason)
{
    RequestFraming framing;
    framing.refusal = status;
    framing.error = reason;
    return framing;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The codings of every "Transfer-Encoding" field, empty list elements left out.
std::vector<std::string> transfer_codings(const HeaderMap& fields)
{
    std::vector<std::string> codings;
    const auto range = fields.equal_range("Transfer-Encoding");
    for (auto field = range.first; field != range.second; ++field) {
        std::string_view list = field->second;
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            const std::string_view coding = trim_whitespace(list.substr(0, comma));
            if (!coding.empty())
                codings.emplace_back(coding);
            list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        }
    }
    return codings;
}

}  // namespace

RequestFraming frame_request(const RequestHead& head)
{
    const std::string& version = head.version;
    // Three characters, digit-dot-digit: "1.1" passes; "1.10" or "11" gets 400, and "2.0" passes
    // here only to get 505 below.
    if (version.size() != 3 || !is_digit(version[0]) || version[1] != '.' || !is_digit(version[2]))
        return refused(400, error::bad_request_line);
    if (version[0] != '1')
        return refused(505, error::unsupported_version);
    const std::size_t hosts = head.fields.count("Host");
    // An HTTP/1.0 request may leave Host out, any other 1.x may not; two Host fields are refused
    // in every version.
    if (hosts > 1 || (hosts == 0 && version[2] != '0'))
        return refused(400, error::bad_host);

    const std::size_t lengths = head.fields.count("Content-Length");
    RequestFraming framing;
    if (head.fields.count("Transfer-Encoding") != 0) {
        if (lengths != 0)
            return refused(400, error::ambiguous_body_length);
        const std::vector<std::string> codings = transfer_codings(head.fields);
        // Codings from all Transfer-Encoding fields count: "gzip, chunked", or "chunked" sent in
        // two fields, gives two codings and is refused. Letter case is ignored.
        if (codings.size() != 1 || !case_insensitive_equal(codings.front(), "chunked"))
            return refused(400, error::bad_transfer_encoding);
        framing.body = RequestFraming::Body::chunked;
    } else if (lengths != 0) {
        // Two Content-Length fields are refused even when their values agree.
        if (lengths != 1 || !parse_content_length(head.fields.find("Content-Length")->second, framing.length))
            return refused(400, error::bad_content_length);
        framing.body = RequestFraming::Body::sized;
    }
    return framing;
}

}  // namespace SimpleWeb
