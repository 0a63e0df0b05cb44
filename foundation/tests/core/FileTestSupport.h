#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GPathName.h"

#include <fstream>
#include <iterator>
#include <string>

namespace filetest {

inline GPathName Path(const std::string& inPath)
{
    return GPathName(inPath.c_str());
}

inline void WriteFile(const std::string& inPath, const std::string& inBytes)
{
    std::ofstream(inPath, std::ios::binary | std::ios::trunc) << inBytes;
}

inline std::string ReadFile(const std::string& inPath)
{
    std::ifstream in(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace filetest
