#pragma once

#include "foundation/tests/TestBytes.h"
#include "foundation/tests/TestStrings.h"

#include <string>

namespace texttest {

using foundationtest::Bytes;
using foundationtest::Text;
using foundationtest::UTF8;

// The text as UTF-16 bytes in the given order, with or without a byte order mark first.
inline std::string UTF16(const std::u16string& inText, bool inHighByteFirst, bool inWithMark)
{
    std::string bytes;
    auto put = [&bytes, inHighByteFirst](char16_t unit) {
        const char low = char(unit & 0xFF);
        const char high = char(unit >> 8);
        bytes += inHighByteFirst ? high : low;
        bytes += inHighByteFirst ? low : high;
    };
    if (inWithMark)
        put(u'\xFEFF');
    for (char16_t unit : inText)
        put(unit);
    return bytes;
}

}  // namespace texttest
