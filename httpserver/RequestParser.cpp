#include "httpserver/RequestParser.h"

#include <limits>

namespace SimpleWeb {

namespace {

// Reads one line without its "\n" and drops a trailing CR, so bare LF lines parse alike.
bool read_line(std::istream& stream, std::string& line)
{
    if (!std::getline(stream, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_white_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool parse_request_line(std::istream& stream, std::string& method, std::string& path,
                        std::string& query_string, std::string& version, HeaderMap& header)
{
    std::string line;
    if (!read_line(stream, line))
        return false;
    const std::size_t method_end = line.find(' ');
    if (method_end == std::string::npos)
        return false;
    const std::size_t target_start = method_end + 1;
    const std::size_t target_end = line.find(' ', target_start);
    if (target_end == std::string::npos)
        return false;
    const std::size_t slash = line.find('/', target_end + 1);
    if (slash == std::string::npos || line.compare(target_end + 1, slash - target_end - 1, "HTTP") != 0)
        return false;

    method = line.substr(0, method_end);
    const std::string target = line.substr(target_start, target_end - target_start);
    const std::size_t question = target.find('?');
    path = target.substr(0, question);
    query_string = question == std::string::npos ? std::string() : target.substr(question + 1);
    version = line.substr(slash + 1);
    header = parse_header(stream);
    return true;
}

HeaderMap parse_header(std::istream& stream)
{
    HeaderMap result;
    std::string line;
    while (read_line(stream, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            break;
        std::size_t value_start = colon + 1;
        while (value_start < line.size() && line[value_start] == ' ')
            ++value_start;
        result.emplace(line.substr(0, colon), line.substr(value_start));
    }
    return result;
}

bool parse_content_length(const std::string& text, std::uint64_t& length)
{
    std::size_t i = 0;
    while (i < text.size() && is_white_space(text[i]))
        ++i;
    if (i == text.size() || text[i] < '0' || text[i] > '9')
        return false;
    std::uint64_t value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        if (value > (max - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    length = value;
    return true;
}

bool parse_chunk_size(const std::string& line, std::uint64_t& size)
{
    if (line.empty() || hex_digit_value(line[0]) < 0)
        return false;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < line.size() && hex_digit_value(line[i]) >= 0; ++i) {
        if (value >> 60)
            return false;
        value = value * 16 + static_cast<std::uint64_t>(hex_digit_value(line[i]));
    }
    size = value;
    return true;
}

bool is_chunked_encoding(const std::string& value)
{
    std::size_t start = 0;
    std::size_t end = value.size();
    while (start < end && (value[start] == ' ' || value[start] == '\t'))
        ++start;
    while (end > start && (value[end - 1] == ' ' || value[end - 1] == '\t'))
        --end;
    return case_insensitive_equal(value.substr(start, end - start), "chunked");
}

}  // namespace SimpleWeb
