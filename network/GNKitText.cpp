/*
 * Converts between the kit's char texts, byte buffers and GStrings, using UTF-8 for strings.
 */
#include "network/GNKitText.h"

#include "foundation/core/GUTF8Encoding.h"

GBuffer GNKitTextToBuffer(const char* inText)
{
    return GBuffer(inText);
}

GString GNKitTextToString(const char* inText)
{
    return GString(GNKitTextToBuffer(inText), GUTF8Encoding::GetDefault(), true);
}

std::string GNBufferToKitText(const GBuffer& inBytes)
{
    // The length comes from the buffer, so zero bytes are kept and no terminator is needed.
    return std::string(reinterpret_cast<const char*>(inBytes.GetData()),
                       static_cast<std::size_t>(inBytes.GetLength()));
}

GBuffer GNStringToUTF8(const GString& inText)
{
    return inText.ToBuffer(GUTF8Encoding::GetDefault());
}
