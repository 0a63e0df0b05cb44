// libFuzzer target: HTTP status lines as the kit hands them over. A line that counts as a status
// gives a version of digits, a point and six decimals, a code from 100 to 599 and a reason of at
// most 255 bytes; any other line leaves the out values as they were.

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "network/ipworks/GNIPWorksHTTPStatus.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool inCondition)
{
    if (!inCondition)
        std::abort();
}

bool IsVersionText(const GString& inVersion)
{
    const GBuffer& text = inVersion.GetBuffer();
    const char* bytes = reinterpret_cast<const char*>(text.GetData());
    const int32 length = text.GetLength();
    int32 point = 0;
    while (point < length && bytes[point] >= '0' && bytes[point] <= '9')
        ++point;
    if (point == 0 || point != length - 7 || bytes[point] != '.')
        return false;
    for (int32 i = point + 1; i < length; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    GString version("unchanged");
    int code = -1;
    GString reason("unchanged");
    if (GNParseHTTPStatusLine(GBuffer(inData, static_cast<int32>(inSize)), version, code, reason)) {
        Check(IsVersionText(version));
        Check(code >= 100 && code <= 599);
        Check(reason.GetBuffer().GetLength() <= 255);
    } else {
        Check(version == GString("unchanged") && code == -1 && reason == GString("unchanged"));
    }
    return 0;
}
