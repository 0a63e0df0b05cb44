/*
 * Reads a request head into a RequestHead, with the smaller parsers the server uses around it.
 * parse_head takes the text line by line through next_line, checks the request line, and hands
 * each field line to parse_field_line. It stops on the first failure with an error in status. The
 * version after "HTTP/" is copied unchecked and left to frame_request. parse_content_length and
 * parse_chunk_size read body lengths with overflow checks.
 */
#include "httpserver/engine/RequestParser.h"

#include "httpserver/engine/Error.h"
#include "httpserver/engine/QueryString.h"

#include <algorithm>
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
    // With no LF left, the rest is the line and text becomes empty, so the next call returns
    // false.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

RequestHead refused_head(error reason)
{
    RequestHead head;
    head.status = reason;
    return head;
}

bool is_control(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Tabs are the one control character a field value or a chunk extension may hold.
bool has_control(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c != '\t' && is_control(c); });
}

// RFC 9110 section 5.6.2.
bool is_token(std::string_view text)
{
    constexpr std::string_view signs = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [signs](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
               || signs.find(c) != std::string_view::npos;
    });
}

// Methods are case-sensitive and every registered one is in capitals: a reader that folds case
// would take "get" for another request than we do.
bool is_method(std::string_view text)
{
    return is_token(text)
           && std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Bytes beyond ASCII pass: some clients send UTF-8 paths unencoded.
bool is_target(std::string_view text)
{
    return !text.empty()
           && std::none_of(text.begin(), text.end(), [](char c) { return c == ' ' || is_control(c); });
}

}  // namespace

RequestHead parse_head(std::string_view head)
{
    std::string_view line;
    if (!next_line(head, line))
        return refused_head(error::bad_request_line);
    const std::size_t method_end = line.find(' ');
    if (method_end == std::string_view::npos)
        return refused_head(error::bad_request_line);
    const std::size_t target_start = method_end + 1;
    const std::size_t target_end = line.find(' ', target_start);
    if (target_end == std::string_view::npos)
        return refused_head(error::bad_request_line);
    // The request line must be method, one space, target, one space, then "HTTP/". "GET / x
    // HTTP/1.1" fails because the text before the slash is "x HTTP".
    const std::size_t slash = line.find('/', target_end + 1);
    if (slash == std::string_view::npos || line.substr(target_end + 1, slash - target_end - 1) != "HTTP")
        return refused_head(error::bad_request_line);
    const std::string_view method = line.substr(0, method_end);
    const std::string_view target = line.substr(target_start, target_end - target_start);
    if (!is_method(method) || !is_target(target))
        return refused_head(error::bad_request_line);

    RequestHead result;
    result.method = method;
    result.target = target;
    result.version = line.substr(slash + 1);
    while (next_line(head, line)) {
        // A blank line with more after it ends the head early for a reader that takes bare LF
        // line ends, and what follows would be another request for it.
        if (line.empty())
            return head.empty() ? result : refused_head(error::bad_field_line);
        std::string_view name;
        std::string_view value;
        if (!parse_field_line(line, name, value))
            return refused_head(error::bad_field_line);
        // Duplicate names are kept, so frame_request can count Host and Content-Length fields.
        result.fields.emplace(name, value);
    }
    return result;
}

bool parse_field_line(std::string_view line, std::string_view& name, std::string_view& value)
{
    const std::size_t colon = line.find(':');
    // An empty name or a space before the colon fails is_token, and so does a folded line that
    // starts with white space; a CR left inside the value fails has_control.
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))
        || has_control(line.substr(colon + 1)))
        return false;
    name = line.substr(0, colon);
    value = trim_whitespace(line.substr(colon + 1));
    return true;
}

std::string_view trim_whitespace(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    // The text is empty or holds only spaces and tabs, so an empty view is returned.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::pair<std::string, std::string> split_target(std::string_view target)
{
    // Only the first '?' splits: "/a?b?c" gives "/a" and "b?c". Both "/a" and "/a?" give an empty
    // query.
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
        // Checking before multiplying keeps value * 10 + digit within 64 bits. The maximum's own
        // 20 digits pass, and a number one above it is refused at its last digit.
        if (value > (max - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    length = value;
    return true;
}

bool parse_chunk_size(const std::string& line, std::uint64_t& size)
{
    std::string_view rest(line);
    // "1a\r\n" gives 26; a line without its CR LF is refused, and so is "\r\n" alone, since it has
    // no digits.
    if (rest.size() < 2 || rest.substr(rest.size() - 2) != "\r\n")
        return false;
    rest.remove_suffix(2);
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; digits < rest.size() && hex_digit_value(rest[digits]) >= 0; ++digits) {
        // If any of the top four bits is set, one more hex digit would overflow. Leading zeros
        // never set them, so the number of digits itself has no limit.
        if (value >> 60)
            return false;
        value = value * 16 + static_cast<std::uint64_t>(hex_digit_value(rest[digits]));
    }
    const std::string_view extensions = rest.substr(digits);
    // semicolon holds the first character after spaces and tabs; it must be ';', so "1a ;x=y"
    // passes and "1a x" fails.
    const std::size_t semicolon = extensions.find_first_not_of(" \t");
    if (digits == 0
        || (!extensions.empty()
            && (semicolon == std::string_view::npos || extensions[semicolon] != ';'
                || has_control(extensions))))
        return false;
    size = value;
    return true;
}

}  // namespace SimpleWeb
