#include "httpserver/engine/RequestParser.h"

#include "httpserver/engine/Error.h"

#include <limits>

namespace SimpleWeb {

namespace {

// Takes the next line off the front of text, without its LF and a CR before it; false when no text is left.
bool next_line(std::string_view& text, std::string_view& line)
{
    if (text.empty())
        return false;
    const std::size_t end = text.find('\n');
    line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

RequestHead malformed_head()
{
    RequestHead head;
    head.status = error::bad_request_line;
    return head;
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

}  // namespace

RequestHead parse_head(std::string_view head)
{
    std::string_view line;
    if (!next_line(head, line))
        return malformed_head();
    const std::size_t method_end = line.find(' ');
    if (method_end == std::string_view::npos)
        return malformed_head();
    const std::size_t target_start = method_end + 1;
    const std::size_t target_end = line.find(' ', target_start);
    if (target_end == std::string_view::npos)
        return malformed_head();
    const std::size_t slash = line.find('/', target_end + 1);
    if (slash == std::string_view::npos || line.substr(target_end + 1, slash - target_end - 1) != "HTTP")
        return malformed_head();

    RequestHead result;
    result.method = line.substr(0, method_end);
    result.target = line.substr(target_start, target_end - target_start);
    result.version = line.substr(slash + 1);
    result.fields = parse_fields(head);
    return result;
}

HeaderMap parse_fields(std::string_view lines)
{
    HeaderMap result;
    std::string_view line;
    while (next_line(lines, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            break;
        std::size_t value_start = colon + 1;
        while (value_start < line.size() && line[value_start] == ' ')
            ++value_start;
        result.emplace(line.substr(0, colon), line.substr(value_start));
    }
    return result;
}

std::pair<std::string, std::string> split_target(std::string_view target)
{
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos)
        return {std::string(target), std::string()};
    return {std::string(target.substr(0, question)), std::string(target.substr(question + 1))};
}

bool parse_content_length(const std::string& text, std::uint64_t& length)
{
    if (text.empty())
        return false;
    std::uint64_t value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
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

}  // namespace SimpleWeb
