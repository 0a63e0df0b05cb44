#pragma once

#include <fstream>
#include <iterator>
#include <string>

// Whole files as byte strings, and UTF-16 little-endian texts with CR line ends.
inline std::string ReadBytes(const std::string& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& inPath, const std::string& inBytes)
{
    std::ofstream(inPath, std::ios::binary) << inBytes;
}

inline bool FileExists(const std::string& inPath)
{
    return std::ifstream(inPath).good();
}

// ASCII text as UTF-16 LE; each "\n" of the text becomes one CR unit.
inline std::string UTF16Lines(const std::string& inText, bool inWithMark = true)
{
    std::string bytes = inWithMark ? std::string("\xFF\xFE", 2) : std::string();
    for (char c : inText) {
        bytes += c == '\n' ? '\r' : c;
        bytes += '\0';
    }
    return bytes;
}
