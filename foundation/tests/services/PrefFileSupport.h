#pragma once

#include <fstream>
#include <string>

// True when the file can be opened for reading.
inline bool FileExists(const std::string& inPath)
{
    return std::ifstream(inPath).good();
}

// ASCII text as UTF-16 LE, the form the preference stores write; each "\n" of the text becomes
// one CR unit.
inline std::string UTF16Lines(const std::string& inText, bool inWithMark = true)
{
    std::string bytes = inWithMark ? std::string("\xFF\xFE", 2) : std::string();
    for (char c : inText) {
        bytes += c == '\n' ? '\r' : c;
        bytes += '\0';
    }
    return bytes;
}
