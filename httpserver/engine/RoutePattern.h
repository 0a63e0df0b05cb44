#pragma once

#include <regex>
#include <string>

namespace SimpleWeb {

// A route's regular expression together with its text; routes are tried in the order of their texts.
class RoutePattern : public std::regex {
public:
    RoutePattern(const std::string& text) : std::regex(text), text(text) {}
    RoutePattern(const char* text) : RoutePattern(std::string(text)) {}
    bool operator<(const RoutePattern& other) const { return text < other.text; }

    std::string text;
};

}  // namespace SimpleWeb
