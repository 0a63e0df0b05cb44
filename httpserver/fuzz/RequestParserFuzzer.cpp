// libFuzzer target: the request head parsers, body framing values and query decoding.

#include "httpserver/QueryString.h"
#include "httpserver/RequestParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void parse_framing_values(const SimpleWeb::HeaderMap& header)
{
    for (const auto& field : header) {
        std::uint64_t length = 0;
        if (SimpleWeb::parse_content_length(field.second, length))
            check(field.second.find_first_of("0123456789") != std::string::npos);
        SimpleWeb::is_chunked_encoding(field.second);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::istringstream stream(input);
    std::string method, path, query_string, version;
    SimpleWeb::HeaderMap header;
    if (SimpleWeb::parse_request_line(stream, method, path, query_string, version, header)) {
        check(method.find(' ') == std::string::npos);
        check(path.find(' ') == std::string::npos && path.find('?') == std::string::npos);
        check(version.find('\n') == std::string::npos);
        parse_framing_values(header);
        SimpleWeb::parse_query(query_string);
        SimpleWeb::percent_decode(path);
    }
    std::istringstream lines(input);
    std::string line;
    while (std::getline(lines, line)) {
        std::uint64_t chunk_size = 0;
        SimpleWeb::parse_chunk_size(line, chunk_size);
    }
    return 0;
}
