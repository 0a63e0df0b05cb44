#pragma once

#include "foundation/core/GString.h"
#include "foundation/core/GUTF8Encoding.h"

#include <fstream>
#include <sstream>
#include <string>

// A foundation text as UTF-8, for comparisons in tests.
inline std::string Utf8(const GString& inText)
{
    const GBuffer bytes = inText.ToBuffer(GUTF8Encoding::GetDefault());
    return std::string(reinterpret_cast<const char*>(bytes.GetData()),
                       static_cast<std::size_t>(bytes.GetLength()));
}

// A foundation text from UTF-8.
inline GString FromUtf8(const std::string& inText)
{
    return GString(GBuffer(inText.data(), static_cast<int32>(inText.size())), GUTF8Encoding::GetDefault(),
                   true);
}

// The bytes of a buffer.
inline std::string Bytes(const GBuffer& inBytes)
{
    return std::string(reinterpret_cast<const char*>(inBytes.GetData()),
                       static_cast<std::size_t>(inBytes.GetLength()));
}

// The whole content of a file; empty when it cannot be read.
inline std::string FileContent(const std::string& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}
