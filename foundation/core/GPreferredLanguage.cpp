#include "foundation/core/GStringTables.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/PMacLanguages.h"

void GetPreferredLanguage(const GTable<GString>& inLanguages, GString& outLanguage)
{
    GTable<GBuffer> codes;
    codes.Reserve(inLanguages.GetCount());
    for (const GString& language : inLanguages)
        codes.Append(language.ToBuffer(GASCIIEncoding::GetDefault()));
    GBuffer chosen;
    PMacGetPreferredLanguage(codes, chosen);
    outLanguage = GString(chosen, GASCIIEncoding::GetDefault(), GString::kKeepEncoding);
}
