#pragma once

#include "httpserver/engine/HeaderMap.h"

#include <string>

namespace SimpleWeb {

// Splits "a=1&b=2" into names and percent-decoded values; names lose an array suffix.
HeaderMap parse_query(const std::string& query_string);

// "name[]" and "name%5B%5D" become "name".
void strip_array_suffix(std::string& name);

// "%XX" escapes and "+" for a space.
std::string percent_decode(const std::string& text);

// One value as a browser's encodeURIComponent writes it: "%XX" escapes are decoded, "+" stays a
// plus (it encodes one as "%2B" and a space as "%20"), and a "%" that starts no escape stays.
std::string percent_decode_component(const std::string& text);

// The value of a hexadecimal digit, or -1 for any other character.
int hex_digit_value(char c);

}  // namespace SimpleWeb
