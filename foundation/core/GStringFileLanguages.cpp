#include "foundation/core/GStringFileLoader.h"

#include "foundation/core/GUnicodeEncoding.h"

namespace {

GString Lower(GString inText)
{
    inText.MakeLower();
    return inText;
}

bool SameFirstTwo(const GString& inA, const GString& inB)
{
    const GBuffer a = inA.ToBuffer(GUnicodeEncoding::GetDefault());
    const GBuffer b = inB.ToBuffer(GUnicodeEncoding::GetDefault());
    return a.GetLength() >= 4 && b.GetLength() >= 4 && GBuffer(a, 0, 4) == GBuffer(b, 0, 4);
}

}  // namespace

GString MapLanguageCode(const GString& inCode)
{
    static const char* const kSpecial[][2] = {{"zhCN", "zh-Hans"}, {"zhTW", "zh-Hant"}, {"jaJA", "ja-JP"}};
    for (const auto& special : kSpecial) {
        if (inCode == GString(special[0]))
            return GString(special[1]);
    }
    GString tag(inCode);
    tag.MakeUnicode();
    const GBuffer& units = tag.GetBuffer();
    if (units.GetLength() < 4)
        return tag;
    tag.InsertChar(2, '-');
    return tag;
}

bool FindBestLanguage(const GTable<GString>& inWanted, GString& outLanguage)
{
    GTable<GString> available;
    GetAvailableLanguages(available);
    bool hasEnglish = false;
    for (const GString& code : available)
        hasEnglish = hasEnglish || code == GString("enUS");
    if (!hasEnglish)
        available.Insert(0, GString("enUS"));

    for (const GString& wanted : inWanted) {
        const GString tag = Lower(wanted);
        const GString* partial = nullptr;
        for (const GString& code : available) {
            const GString mapped = Lower(MapLanguageCode(code));
            if (mapped == tag) {
                outLanguage = code;
                return true;
            }
            if (partial == nullptr && SameFirstTwo(mapped, tag))
                partial = &code;
        }
        if (partial != nullptr) {
            outLanguage = *partial;
            return true;
        }
    }
    return false;
}
