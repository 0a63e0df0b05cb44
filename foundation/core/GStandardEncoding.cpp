#include "foundation/core/GStandardEncoding.h"

#include "foundation/core/GDefaultEncoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/data/GCharacterData.h"

GStandardEncoding::GStandardEncoding() : GSimpleEncoding(GBuffer("StandardEncoding"))
{
    const GUnicodeEncoding* unicode = GUnicodeEncoding::GetDefault();
    for (const GCharacterData::LatinCharacter& row : GCharacterData::kLatinCharacters) {
        if (row.mStandard == 0)
            continue;
        const GBuffer name(row.mName);
        GCharCode character;
        unicode->GlyphNameToCharCode(name, character);
        SetEntry(row.mStandard, name, character, false);
    }
}

GStandardEncoding::~GStandardEncoding() = default;

GStandardEncoding* GStandardEncoding::GetDefault()
{
    return GDefaultEncoding<GStandardEncoding>::Get();
}

void GStandardEncoding::SetDefault(GStandardEncoding* inEncoding)
{
    GDefaultEncoding<GStandardEncoding>::Set(inEncoding);
}
