/*
 * Turns a query's submitId text into an int, accepting only an optionally signed run of decimal
 * digits that fits in int.
 */
#include "helper/server/QuerySubmitId.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

QuerySubmitId ParseSubmitId(const std::string& text, int& submitId)
{
    const auto isDigit = [](unsigned char c) { return std::isdigit(c) != 0; };
    if (std::none_of(text.begin(), text.end(), isDigit))
        return QuerySubmitId::kNoNumber;
    // Empty text already returned kNoNumber, so text[0] exists; a lone "+" or "-" is refused
    // because no digits follow it.
    const std::size_t digits = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (digits == text.size() || !std::all_of(text.begin() + digits, text.end(), isDigit))
        return QuerySubmitId::kRefused;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // "4294967297" fits in long long but is above INT_MAX, so it is refused here.
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return QuerySubmitId::kRefused;
    submitId = static_cast<int>(value);
    return QuerySubmitId::kWhole;
}
