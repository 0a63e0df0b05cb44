#pragma once

#include <string>
#include <utility>
#include <vector>

namespace IPWorksKit::Mime {

// One header field as it arrived, its name and its unfolded value.
struct HeaderField {
    std::string name;
    std::string value;
};
using HeaderFields = std::vector<HeaderField>;

// Header lines ("Name: value", continuation lines folded in) up to the first empty line or the end.
HeaderFields ParseHeaderLines(const std::string& inText);
// The fields as lines ending in CR LF.
std::string HeaderLinesText(const HeaderFields& inFields);
// The value of the first field of that name (names ignore case), or "".
std::string FindHeader(const HeaderFields& inFields, const std::string& inName);

// A structured value such as `form-data; name="a"; filename=b.txt`: its leading token, lower
// case, and its parameters with lower-case names and unquoted values.
struct HeaderValue {
    std::string token;
    std::vector<std::pair<std::string, std::string>> parameters;

    // The parameter's value, or "" when it is missing; Has tells the two apart.
    std::string Parameter(const std::string& inName) const;
    bool Has(const std::string& inName) const;
};
HeaderValue ParseHeaderValue(const std::string& inValue);

bool EqualIgnoringCase(const std::string& inLeft, const std::string& inRight);

}  // namespace IPWorksKit::Mime
