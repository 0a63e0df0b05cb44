#include "foundation/core/GUnicodeEncoding.h"

#include "foundation/core/GCharCode.h"
#include "foundation/core/GCustomEncoding.h"
#include "foundation/core/GDefaultEncoding.h"
#include "foundation/core/GEncodingText.h"
#include "foundation/core/GGlyphTables.h"
#include "foundation/core/GPlatformEncoding.h"
#include "foundation/core/GPlatformEncodingFactory.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/data/GCharacterData.h"

namespace {

constexpr uint16 kBullet = 0x2022;

// The lowest code whose table value is the unit; 0 for none.
uint8 ScanCodeTable(const uint16* inTable, uint16 inUnit)
{
    for (int32 code = 0; code < 256; ++code) {
        if (inTable[code] == inUnit)
            return static_cast<uint8>(code);
    }
    return 0;
}

uint8 MacRomanCode(uint16 inUnit)
{
    return inUnit < 256 ? GGlyphTables::sMacRomanReverse[inUnit]
                        : ScanCodeTable(GCharacterData::kMacRomanCodeTable, inUnit);
}

uint8 PDFDocCode(uint16 inUnit)
{
    return inUnit < 256 ? GGlyphTables::sPDFDocReverse[inUnit]
                        : ScanCodeTable(GCharacterData::kPDFDocCodeTable, inUnit);
}

uint8 WinAnsiCode(uint16 inUnit)
{
    if (inUnit <= 255)
        return GGlyphTables::sWinAnsiReverse[inUnit];
    if (inUnit == kBullet)
        return 0x95;
    return ScanCodeTable(GCharacterData::kWinAnsiCodeTable, inUnit);
}

uint8 ASCIICode(uint16 inUnit)
{
    return inUnit <= 255 ? static_cast<uint8>(GCharacterData::kASCIICodeTable[inUnit]) : 0;
}

// UTF-16 into a single-byte encoding; a code of 0 means no character.
template <class CodeOf>
int32 ConvertUnits(const GBuffer& inText, GBuffer& outText, CodeOf inCodeOf)
{
    const int32 count = inText.GetLength() / 2;
    uint8* out = GEncodingText::Prepare(outText, count);
    const uint8* units = GEncodingText::Bytes(inText);
    const uint8 replacement = static_cast<uint8>(GEncoding::GetReplacementCharacter());
    bool replaced = false;
    for (int32 i = 0; i < count; ++i) {
        const uint8 code = inCodeOf(GEncodingText::UnitAt(units, i));
        replaced = replaced || code == 0;
        out[i] = code != 0 ? code : replacement;
    }
    return replaced ? GEncoding::kReplaced : GEncoding::kExact;
}

const GBuffer* FirstGlyphName(uint16 inUnicode)
{
    const GGlyphTables::Maps* maps = GGlyphTables::GetMaps();
    if (const GBuffer* single = maps->mSingleName.Lookup(inUnicode))
        return single;
    GTable<GBuffer>* const* several = maps->mSeveralNames.Lookup(inUnicode);
    return several != nullptr && !(*several)->IsEmpty() ? &(**several)[0] : nullptr;
}

bool LookUpName(const GBuffer& inName, GCharCode& outCode)
{
    const uint16* unicode = GGlyphTables::GetMaps()->mUnicodeByName.Lookup(inName);
    if (unicode == nullptr)
        return false;
    outCode.SetValue(*unicode, 2);
    return true;
}

}  // namespace

GUnicodeEncoding::~GUnicodeEncoding() = default;

bool GUnicodeEncoding::IsValid(const GBuffer& inText) const
{
    GBuffer utf8;
    return GUTF8Encoding::GetDefault()->ConvertFrom(inText, this, utf8) == kExact;
}

int32 GUnicodeEncoding::ConvertFrom(const GBuffer& inText, const GEncoding* inSource, GBuffer& outText) const
{
    return inSource->ToUnicode(inText, this, outText);
}

int32 GUnicodeEncoding::ToUnicode(const GBuffer& inText, const GEncoding*, GBuffer& outText) const
{
    outText = inText;
    return kExact;
}

int32 GUnicodeEncoding::ToMacRoman(const GBuffer& inText, const GEncoding*, GBuffer& outText) const
{
    return ConvertUnits(inText, outText, MacRomanCode);
}

int32 GUnicodeEncoding::ToASCII(const GBuffer& inText, const GEncoding*, GBuffer& outText) const
{
    return ConvertUnits(inText, outText, ASCIICode);
}

int32 GUnicodeEncoding::ToWinAnsi(const GBuffer& inText, const GEncoding*, GBuffer& outText) const
{
    return ConvertUnits(inText, outText, WinAnsiCode);
}

int32 GUnicodeEncoding::ToCustomEncoding(const GBuffer& inText, const GCustomEncoding* inTarget,
                                         GBuffer& outText) const
{
    return inTarget->FromUnicode(inText, outText);
}

int32 GUnicodeEncoding::ToPDFDoc(const GBuffer& inText, const GEncoding*, GBuffer& outText) const
{
    return ConvertUnits(inText, outText, PDFDocCode);
}

bool GUnicodeEncoding::CharCodeToGlyphName(const GCharCode& inCode, GBuffer& outName) const
{
    outName.SetLength(0);
    if (inCode.GetLength() < 1 || inCode.GetLength() > 2)
        return false;
    const GBuffer* name = FirstGlyphName(static_cast<uint16>(inCode.GetValue()));
    if (name == nullptr)
        return false;
    outName = *name;
    return true;
}

void GUnicodeEncoding::GlyphNameToCharCode(const GBuffer& inName, GCharCode& outCode) const
{
    outCode.Clear();
    if (LookUpName(inName, outCode))
        return;
    LigatureNameToCharCode(inName, outCode);
    if (outCode.GetLength() > 0)
        return;
    // A suffixed name ("a.sc", "one.oldstyle") stands for its base glyph.
    const int32 dot = inName.FindChar('.', 0);
    if (dot <= 0)
        return;
    const GBuffer base(inName, 0, dot);
    if (!LookUpName(base, outCode))
        LigatureNameToCharCode(base, outCode);
}

const GBuffer& GUnicodeEncoding::GetName() const
{
    static const GBuffer name("UnicodeEncoding");
    return name;
}

void GUnicodeEncoding::Normalize(GBuffer& ioText) const
{
    NormalizeUnicode(ioText);
}

int32 GUnicodeEncoding::CStringLength(const char* inText) const
{
    const auto* bytes = reinterpret_cast<const uint8*>(inText);
    int32 units = 0;
    while (GEncodingText::UnitAt(bytes, units) != 0)
        ++units;
    return 2 * units;
}

void GUnicodeEncoding::GetGlyphNames(const GCharCode& inCode, GTable<GBuffer>& outNames) const
{
    outNames.RemoveAll();
    if (inCode.GetLength() < 1 || inCode.GetLength() > 2)
        return;
    const uint16 unicode = static_cast<uint16>(inCode.GetValue());
    const GGlyphTables::Maps* maps = GGlyphTables::GetMaps();
    if (const GBuffer* single = maps->mSingleName.Lookup(unicode)) {
        outNames.Append(*single);
    } else if (GTable<GBuffer>* const* several = maps->mSeveralNames.Lookup(unicode)) {
        for (const GBuffer& name : **several)
            outNames.Append(name);
    }
}

bool GUnicodeEncoding::GetCompatibilityCharacter(const GCharCode& inCode, GCharCode& outCode) const
{
    // A one-byte code holds no whole unit.
    if (inCode.GetLength() != 2)
        return false;
    GBuffer units;
    inCode.GetUnicodeUnits(units);
    const uint16* mapped =
        GGlyphTables::GetMaps()->mCompatibility.Lookup(GEncodingText::UnitAt(GEncodingText::Bytes(units), 0));
    if (mapped == nullptr)
        return false;
    outCode.SetUInt16(*mapped);
    return true;
}

void GUnicodeEncoding::NormalizeUnicode(GBuffer& ioText) const
{
    GetSystemEncoding()->NormalizeUnicode(ioText, false);
}

GUnicodeEncoding* GUnicodeEncoding::GetDefault()
{
    return GDefaultEncoding<GUnicodeEncoding>::Get();
}

void GUnicodeEncoding::SetDefault(GUnicodeEncoding* inEncoding)
{
    GDefaultEncoding<GUnicodeEncoding>::Set(inEncoding);
}

void GUnicodeEncoding::InitializeTables()
{
    GGlyphTables::Build();
}

void GUnicodeEncoding::ReleaseTables()
{
    GGlyphTables::Release();
}

const GHashTable<GBuffer, uint16>* GUnicodeEncoding::GetGlyphNameMap()
{
    const GGlyphTables::Maps* maps = GGlyphTables::GetMaps();
    return maps != nullptr ? &maps->mUnicodeByName : nullptr;
}

bool GUnicodeEncoding::GlyphNameToUnicodeUnit(const GBuffer& inName, GBuffer& outUTF16)
{
    GCharCode code;
    GetDefault()->GlyphNameToCharCode(inName, code);
    if (code.GetLength() != 2)
        return false;
    code.GetUnicodeUnits(outUTF16);
    return true;
}

bool GUnicodeEncoding::UnicodeToGlyphName(const GBuffer& inUTF16, GBuffer& outName)
{
    GCharCode unicode;
    unicode.SetFromUnicodeUnits(inUTF16);
    return GetDefault()->CharCodeToGlyphName(unicode, outName);
}

void GUnicodeEncoding::LigatureNameToCharCode(const GBuffer& inName, GCharCode& outCode)
{
    outCode.Clear();
    if (inName.FindChar('_', 0) < 0)
        return;
    GBuffer joined(inName);
    joined.ReplaceAll(0, GBuffer("_"), GBuffer());
    if (LookUpName(joined, outCode))
        return;
    // Each part's value, high byte first: "A_B" gives 00 41 00 42.
    GBuffer units;
    const uint8* bytes = GEncodingText::Bytes(inName);
    int32 start = 0;
    while (start <= inName.GetLength()) {
        int32 end = inName.FindChar('_', start);
        if (end < 0)
            end = inName.GetLength();
        if (end > start) {
            const uint16* unicode =
                GGlyphTables::GetMaps()->mUnicodeByName.Lookup(GBuffer(bytes + start, end - start));
            if (unicode == nullptr)
                return;
            units.AppendByte(static_cast<uint8>(*unicode >> 8));
            units.AppendByte(static_cast<uint8>(*unicode & 0xFF));
        }
        start = end + 1;
    }
    outCode = units;
}

bool IsDingbatNumberName(const GBuffer& inName)
{
    const int32 length = inName.GetLength();
    const uint8* bytes = GEncodingText::Bytes(inName);
    if (length < 2 || length > 12 || bytes[0] != 'a')
        return false;
    // What follows the "a" must be a number's own decimal text: an optional minus,
    // no leading zero, no "-0", within 32 bits.
    const bool negative = bytes[1] == '-';
    const int32 first = negative ? 2 : 1;
    const int32 digits = length - first;
    if (digits < 1 || digits > 10 || (bytes[first] == '0' && (digits > 1 || negative)))
        return false;
    int64 value = 0;
    for (int32 i = first; i < length; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
        value = 10 * value + (bytes[i] - '0');
    }
    return value <= (negative ? 0x80000000LL : 0x7FFFFFFFLL);
}
