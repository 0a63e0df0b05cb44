#include "foundation/core/GTextUnits.h"

#include "foundation/core/GUnicodeEncoding.h"

#include <cstring>

namespace GTextUnits {

std::u16string Of(const GString& inText)
{
    GBuffer units = inText.ToBuffer(GUnicodeEncoding::GetDefault());
    std::u16string result(size_t(units.GetLength()) / 2, u'\0');
    if (!result.empty())
        std::memcpy(&result[0], units.GetData(), result.size() * 2);
    return result;
}

GString ToString(const std::u16string& inUnits)
{
    GString result;
    result.AssignBytes(inUnits.data(), int(inUnits.size() * 2), GUnicodeEncoding::GetDefault(),
                       GString::kKeepEncoding);
    return result;
}

int32 Length(const GString& inText)
{
    return inText.ToBuffer(GUnicodeEncoding::GetDefault()).GetLength() / 2;
}

std::string ToASCII(const std::u16string& inUnits)
{
    std::string result(inUnits.size(), '?');
    for (size_t i = 0; i < inUnits.size(); ++i) {
        if (inUnits[i] < 0x80)
            result[i] = char(inUnits[i]);
    }
    return result;
}

}  // namespace GTextUnits
