/*
 * Turns a query string into a HeaderMap and decodes percent escapes. parse_query splits at '&' and
 * '=', trims an array suffix off each name while it is still encoded, and decodes only the value,
 * with percent_decode. percent_decode_component is the stricter decoder: it leaves "+" and
 * malformed escapes as they are, using hex_digit_value.
 */
#include "httpserver/engine/QueryString.h"

#include <cstdlib>

namespace SimpleWeb {

HeaderMap parse_query(const std::string& query_string)
{
    HeaderMap result;
    std::size_t start = 0;
    // "<=" gives one more pass after the last '&', so "a=1&b" still yields b; empty segments
    // ("a=1&&") and the empty string give nameless pieces that are dropped.
    while (start <= query_string.size()) {
        std::size_t end = query_string.find('&', start);
        if (end == std::string::npos)
            end = query_string.size();
        const std::string segment = query_string.substr(start, end - start);
        const std::size_t equals = segment.find('=');
        // With no '=', the whole segment is the name and the value is empty: "flag" becomes
        // flag="".
        std::string name = segment.substr(0, equals);
        if (!name.empty()) {
            strip_array_suffix(name);
            const std::string value =
                equals == std::string::npos ? std::string() : segment.substr(equals + 1);
            result.emplace(std::move(name), percent_decode(value));
        }
        start = end + 1;
    }
    return result;
}

void strip_array_suffix(std::string& name)
{
    static const std::string encoded = "%5B%5D";
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, "[]") == 0) {
        name.resize(name.size() - 2);
        return;
    }
    if (name.size() < encoded.size())
        return;
    const std::size_t at = name.rfind(encoded);
    if (at != std::string::npos)
        name.resize(at);
}

std::string percent_decode(const std::string& text)
{
    std::string result;
    result.reserve(text.size() / 3 + text.size() % 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // "%41" becomes 'A'; a '%' in the last two places is copied as it is.
        if (c == '%' && i + 2 < text.size()) {
            const char digits[3] = {text[i + 1], text[i + 2], '\0'};
            result += static_cast<char>(std::strtol(digits, nullptr, 16));
            i += 2;
        } else if (c == '+') {
            result += ' ';
        } else {
            result += c;
        }
    }
    return result;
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

std::string percent_decode_component(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' counts only with two hex digits after it: "%41" gives 'A', while "%zz" and a
        // trailing "50%" are copied unchanged.
        const int high = text[i] == '%' && i + 2 < text.size() ? hex_digit_value(text[i + 1]) : -1;
        const int low = high >= 0 ? hex_digit_value(text[i + 2]) : -1;
        if (low >= 0) {
            result += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

}  // namespace SimpleWeb
