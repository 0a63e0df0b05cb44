/*
 * Case-insensitive comparison and hashing of header names, the two functors behind HeaderMap. Both
 * fold only ASCII letters, so any two names that compare equal also hash alike.
 */
#include "httpserver/engine/HeaderMap.h"

namespace SimpleWeb {

namespace {
char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

bool case_insensitive_equal(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

std::size_t CaseInsensitiveHash::operator()(const std::string& text) const
{
    // FNV-1a over the lower-cased bytes.
    std::size_t hash = 14695981039346656037ull;
    for (char c : text) {
        // Hashing the folded byte puts "Host" and "host" in one bucket, where CaseInsensitiveEqual
        // then finds them equal.
        hash ^= static_cast<unsigned char>(ascii_lower(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace SimpleWeb
