#pragma once

#include <regex>
#include <string>

namespace SimpleWeb {

// A route's regular expression together with its text; routes are tried in the order of their texts.
// A pattern that is a plain path ("^/api/v1/ping$") is matched by comparing strings, which gives the
// same answer as the expression at a fraction of the cost.
class RoutePattern : public std::regex {
public:
    RoutePattern(const std::string& text) : std::regex(text), text(text), literal(literal_path(text)) {}
    RoutePattern(const char* text) : RoutePattern(std::string(text)) {}
    bool operator<(const RoutePattern& other) const { return text < other.text; }

    // True when the expression matches the whole path.
    bool matches(const std::string& path) const
    {
        return is_literal() ? path == literal : std::regex_match(path, *this);
    }

    std::string text;

private:
    bool is_literal() const { return !literal.empty(); }

    // The path a pattern without any special character stands for (anchors dropped); empty otherwise.
    static std::string literal_path(const std::string& text)
    {
        std::string path = text;
        if (!path.empty() && path.front() == '^')
            path.erase(0, 1);
        if (!path.empty() && path.back() == '$')
            path.pop_back();
        if (path.find_first_of("\\^$.|?*+()[]{}") != std::string::npos)
            return std::string();
        return path;
    }

    std::string literal;
};

}  // namespace SimpleWeb
