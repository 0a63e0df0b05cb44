// libFuzzer target: the request head parsers, body framing values, chunk-size lines and query decoding.

#include "httpserver/engine/QueryString.h"
#include "httpserver/engine/RequestFraming.h"
#include "httpserver/engine/RequestParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Aborting makes libFuzzer record the input that broke the property as a crash.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

void check_framing(const SimpleWeb::RequestHead& head)
{
    const SimpleWeb::RequestFraming framing = SimpleWeb::frame_request(head);
    // The framing refuses with a nonzero code exactly when it reports an error, and accepts with
    // zero otherwise.
    check((framing.refusal == 0) == !framing.error);
    if (framing.body == SimpleWeb::RequestFraming::Body::sized)
        check(head.fields.count("Content-Length") == 1 && head.fields.count("Transfer-Encoding") == 0);
    if (framing.body == SimpleWeb::RequestFraming::Body::chunked)
        check(head.fields.count("Content-Length") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const SimpleWeb::RequestHead head = SimpleWeb::parse_head(input);
    // A zero status means the head was accepted, and every check below must then hold for it.
    if (!head.status) {
        const auto [path, query_string] = SimpleWeb::split_target(head.target);
        check(!head.method.empty() && head.method.find(' ') == std::string::npos);
        // The explicit length of 4 keeps the NUL in the set, because the literal alone would end
        // before it.
        check(!head.target.empty()
              && head.target.find_first_of(std::string(" \r\n\0", 4)) == std::string::npos);
        check(path.find('?') == std::string::npos);
        check(head.version.find('\n') == std::string::npos);
        for (const auto& field : head.fields) {
            check(!field.first.empty()
                  && field.first.find_first_of(std::string(" \t:\r\n\0", 6)) == std::string::npos);
            check(field.second.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
        }
        check_framing(head);
        // The results are unused: these calls only let a crash or sanitizer report in the decoders
        // show.
        SimpleWeb::parse_query(query_string);
        SimpleWeb::percent_decode(path);
    } else {
        // A refused head carries no partial method, target or fields.
        check(head.method.empty() && head.target.empty() && head.fields.empty());
    }
    // Every line of the input, not only the head, is tried as a chunk-size line.
    std::istringstream lines(input);
    std::string line;
    while (std::getline(lines, line)) {
        // As the engine reads a chunk-size line: up to and including its LF.
        line += '\n';
        std::uint64_t chunk_size = 0;
        // An accepted line must end in CRLF after at least one character. A bare "0\n" must be
        // refused, while "0\r" from getline plus the LF gives "0\r\n", which may be accepted.
        if (SimpleWeb::parse_chunk_size(line, chunk_size))
            check(line.size() >= 3 && line.compare(line.size() - 2, 2, "\r\n") == 0);
    }
    return 0;
}
