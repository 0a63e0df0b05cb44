#include "foundation/core/GMacRomanEncoding.h"

#include "foundation/core/GDefaultEncoding.h"
#include "foundation/core/data/GCharacterData.h"

GMacRomanEncoding::GMacRomanEncoding() : GSimpleEncoding(GBuffer("MacRomanEncoding"))
{
    for (const GCharacterData::LatinCharacter& row : GCharacterData::kLatinCharacters) {
        if (row.mMacRoman != 0)
            SetEntry(row.mMacRoman, GBuffer(row.mName));
    }
    SetCodeTable(GCharacterData::kMacRomanCodeTable);
}

GMacRomanEncoding::~GMacRomanEncoding() = default;

GMacRomanEncoding* GMacRomanEncoding::GetDefault()
{
    return GDefaultEncoding<GMacRomanEncoding>::Get();
}

void GMacRomanEncoding::SetDefault(GMacRomanEncoding* inEncoding)
{
    GDefaultEncoding<GMacRomanEncoding>::Set(inEncoding);
}
