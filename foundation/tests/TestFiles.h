#pragma once

#include <fstream>
#include <iterator>
#include <string>

// Whole files as byte strings.
namespace foundationtest {

inline void WriteFile(const std::string& inPath, const std::string& inBytes)
{
    std::ofstream(inPath, std::ios::binary | std::ios::trunc) << inBytes;
}

// Empty when the file cannot be read.
inline std::string ReadFile(const std::string& inPath)
{
    std::ifstream in(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace foundationtest
