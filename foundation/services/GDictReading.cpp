#include "foundation/services/GDictReading.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GEncoding.h"
#include "foundation/core/GUnicodeEncoding.h"

void ConvertDictKey(const GString& inText, GBuffer& outKey)
{
    outKey = inText.ToBuffer(GASCIIEncoding::GetDefault());
}

bool IsDictionaryEnd(const GString& inWord)
{
    if (inWord == GString("#ENDDICT"))
        return true;
    GBuffer units;
    int32 status = inWord.ConvertTo(units, GUnicodeEncoding::GetDefault());
    if (status != GEncoding::kExact || units.GetLength() < 2)
        return false;
    uint16 first = 0;
    std::memcpy(&first, units.GetData(), sizeof first);
    return first == '#';
}
