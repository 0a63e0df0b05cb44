#include "foundation/core/GWinAnsiEncoding.h"

#include "foundation/core/GDefaultEncoding.h"
#include "foundation/core/data/GCharacterData.h"

GWinAnsiEncoding::GWinAnsiEncoding() : GSimpleEncoding(GBuffer("WinAnsiEncoding"))
{
    // The bullet's own code comes first so that it wins both reverse lookups.
    SetEntry(0x95, GBuffer("bullet"), uint16(0x2022));
    for (const GCharacterData::LatinCharacter& row : GCharacterData::kLatinCharacters) {
        if (row.mWinAnsi != 0)
            SetEntry(row.mWinAnsi, GBuffer(row.mName));
    }
    for (int32 code = 0x21; code <= 0xFF; ++code) {
        if (!HasCode(static_cast<uint8>(code)))
            SetEntry(static_cast<uint8>(code), GBuffer("bullet"));
    }
    SetCodeTable(GCharacterData::kWinAnsiCodeTable);
}

GWinAnsiEncoding::~GWinAnsiEncoding() = default;

GWinAnsiEncoding* GWinAnsiEncoding::GetDefault()
{
    return GDefaultEncoding<GWinAnsiEncoding>::Get();
}

void GWinAnsiEncoding::SetDefault(GWinAnsiEncoding* inEncoding)
{
    GDefaultEncoding<GWinAnsiEncoding>::Set(inEncoding);
}
