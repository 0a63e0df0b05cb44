#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GDecryptInStream.h"
#include "foundation/core/GEncryptOutStream.h"
#include "foundation/core/GException.h"
#include "foundation/core/GHexDecode.h"
#include "foundation/core/GHexEncode.h"
#include "foundation/core/GMemoryInStream.h"
#include "foundation/core/GMemoryOutStream.h"
#include "foundation/core/GStringUtilities.h"
#include "foundation/core/GUTF8Encoding.h"

#include <algorithm>
#include <limits>

namespace GStringUtilities {

GString EncryptStringToHex(const GString& text)
{
    const GBuffer utf8 = text.ToBuffer(GUTF8Encoding::GetDefault());
    GBuffer scrambled;
    {
        GEncryptOutStream writer(new GMemoryOutStream(scrambled));
        writer.Write(utf8);
    }
    GHexEncode encoder(new GMemoryInStream(scrambled), true);
    GBuffer hex;
    const int64 characters = 2 * int64(scrambled.GetLength()) + 1;
    encoder.Read(hex, static_cast<int32>(std::min<int64>(characters, std::numeric_limits<int32>::max())));
    return GString(hex, GASCIIEncoding::GetDefault(), GString::kKeepEncoding);
}

GString DecryptStringFromHex(const GString& hex)
{
    GString result;
    try {
        const GBuffer ascii = hex.ToBuffer(GASCIIEncoding::GetDefault());
        GDecryptInStream reader(new GHexDecode(new GMemoryInStream(ascii)));
        GBuffer bytes;
        reader.Read(bytes, ascii.GetLength());
        result.AssignBuffer(bytes, GUTF8Encoding::GetDefault(), GString::kKeepEncoding);
    } catch (const GException&) {
        result.Clear();
    }
    return result;
}

}  // namespace GStringUtilities
