#pragma once

// Small text helpers shared by the kit's components and their callers (header only, so that each
// side keeps its own copy and nothing more crosses the library boundary).

#include <string>
#include <vector>

namespace IPWorksKit {

// The value of a hexadecimal digit (either case), or -1.
inline int HexDigitValue(char inDigit)
{
    if (inDigit >= '0' && inDigit <= '9')
        return inDigit - '0';
    if (inDigit >= 'a' && inDigit <= 'f')
        return inDigit - 'a' + 10;
    if (inDigit >= 'A' && inDigit <= 'F')
        return inDigit - 'A' + 10;
    return -1;
}

// A query or form text decoded: "+" becomes a blank, "%" with two hexadecimal digits that byte;
// any other "%" stays.
inline std::string FormDecode(const std::string& inText)
{
    std::string decoded;
    for (std::size_t i = 0; i < inText.size(); ++i) {
        if (inText[i] == '+') {
            decoded += ' ';
        } else if (inText[i] == '%' && i + 2 < inText.size() && HexDigitValue(inText[i + 1]) >= 0
                   && HexDigitValue(inText[i + 2]) >= 0) {
            decoded += static_cast<char>(HexDigitValue(inText[i + 1]) * 16 + HexDigitValue(inText[i + 2]));
            i += 2;
        } else {
            decoded += inText[i];
        }
    }
    return decoded;
}

// The lines of a text split at LF, each without a trailing CR.
inline std::vector<std::string> SplitLines(const std::string& inText)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < inText.size()) {
        std::size_t end = inText.find('\n', start);
        if (end == std::string::npos)
            end = inText.size();
        std::string line = inText.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace IPWorksKit
