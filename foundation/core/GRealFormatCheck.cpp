#include "foundation/core/GRealFormatCheck.h"

#include <cstring>

namespace {

const char* SkipDigits(const char* inText)
{
    while (*inText >= '0' && *inText <= '9')
        ++inText;
    return inText;
}

// The conversion after a '%' at inText: returns the text after it, or null when
// it is not a conversion of one double.
const char* SkipRealConversion(const char* inText)
{
    while (*inText != 0 && std::strchr("-+ #0", *inText) != nullptr)
        ++inText;
    inText = SkipDigits(inText);
    if (*inText == '.')
        inText = SkipDigits(inText + 1);
    if (*inText == 'l')
        ++inText;
    if (*inText == 0 || std::strchr("fFeEgG", *inText) == nullptr)
        return nullptr;
    return inText + 1;
}

}  // namespace

bool GIsSingleRealFormat(const char* inFormat)
{
    int conversions = 0;
    for (const char* p = inFormat; *p != 0;) {
        if (*p != '%') {
            ++p;
        } else if (p[1] == '%') {
            p += 2;
        } else {
            p = SkipRealConversion(p + 1);
            if (p == nullptr || ++conversions > 1)
                return false;
        }
    }
    return true;
}
