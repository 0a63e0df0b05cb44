#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

namespace SimpleWeb {

// Header names compare without regard to ASCII letter case.
bool case_insensitive_equal(const std::string& a, const std::string& b);

struct CaseInsensitiveHash {
    std::size_t operator()(const std::string& text) const;
};

struct CaseInsensitiveEqual {
    bool operator()(const std::string& a, const std::string& b) const { return case_insensitive_equal(a, b); }
};

// Header fields, decoded query strings and reply fields; duplicate names are kept.
using HeaderMap =
    std::unordered_multimap<std::string, std::string, CaseInsensitiveHash, CaseInsensitiveEqual>;

}  // namespace SimpleWeb
