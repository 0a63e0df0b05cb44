#include "foundation/core/GBufferUtilities.h"

#include "foundation/core/GString.h"
#include "foundation/core/GStringEncodings.h"

GBuffer GToUnicodeBuffer(const char* text, GEncoding* encoding)
{
    return GString(text, encoding, GString::kKeepEncoding).ToBuffer(GStringEncodings::Unicode());
}

GBuffer GToUnicodeBuffer(const GBuffer& bytes, GEncoding* encoding)
{
    return GString(bytes, encoding, GString::kKeepEncoding).ToBuffer(GStringEncodings::Unicode());
}
