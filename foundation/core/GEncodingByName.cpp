#include "foundation/core/GEncodingByName.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GMacRomanEncoding.h"
#include "foundation/core/GPlatformEncoding.h"
#include "foundation/core/GPlatformEncodingFactory.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/GWinAnsiEncoding.h"

GEncoding* EncodingByName(const GBuffer& inName)
{
    if (inName == GBuffer("WinAnsiEncoding"))
        return GWinAnsiEncoding::GetDefault();
    if (inName == GBuffer("MacRomanEncoding"))
        return GMacRomanEncoding::GetDefault();
    if (inName == GBuffer("UnicodeEncoding"))
        return GUnicodeEncoding::GetDefault();
    if (inName == GBuffer("ShiftJISEncoding"))
        return GetShiftJISEncoding();
    if (inName == GBuffer("UTF8Encoding"))
        return GUTF8Encoding::GetDefault();
    return nullptr;
}
