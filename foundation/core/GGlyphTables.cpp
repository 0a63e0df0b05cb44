#include "foundation/core/GGlyphTables.h"

#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/data/GCharacterData.h"

namespace GGlyphTables {

uint8 sMacRomanReverse[256];
uint8 sWinAnsiReverse[256];
uint8 sPDFDocReverse[256];

namespace {

Maps* sMaps = nullptr;

void FillReverse(const uint16* inTable, uint8* outReverse, bool inWinAnsi)
{
    for (int32 code = 0; code < 256; ++code) {
        // WinAnsi's reverse map takes only codes 0-126 and 160-255.
        if (inWinAnsi && code > 126 && code < 160)
            continue;
        const uint16 unicode = inTable[code];
        if (unicode != 0 && unicode < 256 && outReverse[unicode] == 0)
            outReverse[unicode] = static_cast<uint8>(code);
    }
}

// A name ranks before another when it is not a dingbat number and the other is,
// or, both of one kind, when it is shorter.
bool RanksBefore(const GBuffer& inName, const GBuffer& inOther)
{
    const bool nameIsNumber = IsDingbatNumberName(inName);
    const bool otherIsNumber = IsDingbatNumberName(inOther);
    if (nameIsNumber != otherIsNumber)
        return otherIsNumber;
    return inName.GetLength() < inOther.GetLength();
}

void AddName(Maps& ioMaps, uint16 inUnicode, const GBuffer& inName)
{
    ioMaps.mUnicodeByName.Insert(inName, inUnicode);
    if (const GBuffer* single = ioMaps.mSingleName.Lookup(inUnicode)) {
        auto* names = new GTable<GBuffer>;
        names->Append(*single);
        names->Insert(RanksBefore(inName, *single) ? 0 : 1, inName);
        ioMaps.mSeveralNames.Insert(inUnicode, names);
        ioMaps.mSingleName.Remove(inUnicode);
    } else if (GTable<GBuffer>** several = ioMaps.mSeveralNames.Lookup(inUnicode)) {
        GTable<GBuffer>& names = **several;
        const bool front = names.IsEmpty() || RanksBefore(inName, names[0]);
        names.Insert(front ? 0 : names.GetCount(), inName);
    } else {
        ioMaps.mSingleName.Insert(inUnicode, inName);
    }
}

}  // namespace

Maps::Maps() : mCompatibility(365), mUnicodeByName(4574), mSingleName(4002), mSeveralNames(571) {}

Maps::~Maps()
{
    for (int32 i = 0; i < GCharacterData::kGlyphListCount; ++i) {
        GTable<GBuffer>** names = mSeveralNames.Lookup(GCharacterData::kGlyphList[i].mUnicode);
        if (names != nullptr) {
            delete *names;
            *names = nullptr;
        }
    }
}

Maps* GetMaps()
{
    return sMaps;
}

void Build()
{
    FillReverse(GCharacterData::kMacRomanCodeTable, sMacRomanReverse, false);
    FillReverse(GCharacterData::kWinAnsiCodeTable, sWinAnsiReverse, true);
    FillReverse(GCharacterData::kPDFDocCodeTable, sPDFDocReverse, false);

    auto* maps = new Maps;
    for (const auto* pair = GCharacterData::kCompatibilityPairs; (*pair)[0] != 0 || (*pair)[1] != 0; ++pair)
        maps->mCompatibility.Insert((*pair)[0], (*pair)[1]);
    for (const auto* entry = GCharacterData::kGlyphList; entry->mName != nullptr; ++entry)
        AddName(*maps, entry->mUnicode, GBuffer(entry->mName));
    delete sMaps;
    sMaps = maps;
}

void Release()
{
    delete sMaps;
    sMaps = nullptr;
}

}  // namespace GGlyphTables
