#include "foundation/core/GMacExpertEncoding.h"

#include "foundation/core/GDefaultEncoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/data/GCharacterData.h"

GMacExpertEncoding::GMacExpertEncoding() : GSimpleEncoding(GBuffer("MacExpertEncoding"))
{
    const GUnicodeEncoding* unicode = GUnicodeEncoding::GetDefault();
    for (const GCharacterData::ExpertCharacter& row : GCharacterData::kExpertCharacters) {
        const GBuffer name(row.mName);
        GCharCode character;
        unicode->GlyphNameToCharCode(name, character);
        SetEntry(row.mMacExpert, name, character, false);
    }
}

GMacExpertEncoding::~GMacExpertEncoding() = default;

GMacExpertEncoding* GMacExpertEncoding::GetDefault()
{
    return GDefaultEncoding<GMacExpertEncoding>::Get();
}

void GMacExpertEncoding::SetDefault(GMacExpertEncoding* inEncoding)
{
    GDefaultEncoding<GMacExpertEncoding>::Set(inEncoding);
}
