#pragma once

#include "foundation/core/GString.h"
#include "foundation/core/GUTF8Encoding.h"

#include <string>

// A foundation text as UTF-8, for comparisons in tests.
inline std::string Utf8(const GString& inText)
{
    const GBuffer bytes = inText.ToBuffer(GUTF8Encoding::GetDefault());
    return std::string(reinterpret_cast<const char*>(bytes.GetData()),
                       static_cast<std::size_t>(bytes.GetLength()));
}
