#include "foundation/core/GStringFileReader.h"

#include "foundation/core/GBin2TextStream.h"
#include "foundation/core/GStringTables.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/PMacOSKind.h"

#include <cstring>
#include <vector>

namespace {

std::vector<uint16> Units(const GString& inText)
{
    const GBuffer bytes = inText.ToBuffer(GUnicodeEncoding::GetDefault());
    std::vector<uint16> units(size_t(bytes.GetLength() / 2));
    if (!units.empty())
        std::memcpy(units.data(), bytes.GetData(), units.size() * 2);
    return units;
}

// Where "*/" starts in the word, or -1.
int32 FindCommentEnd(const std::vector<uint16>& inUnits)
{
    for (size_t i = 0; i + 1 < inUnits.size(); ++i) {
        if (inUnits[i] == '*' && inUnits[i + 1] == '/')
            return int32(i);
    }
    return -1;
}

void DropRestOfLine(GBin2TextStream& ioStream)
{
    GString rest;
    ioStream.ReadLine(rest);
}

}  // namespace

void GStringFileReaderBase::AddPlatformSymbols()
{
    const char* symbol = nullptr;
    switch (PMacGetOSKind()) {
    case PMacOSKind::kMacOS:
        symbol = "QX_OS_MACOSX";
        break;
    case PMacOSKind::kLinux:
        symbol = "QX_OS_LINUX";
        break;
    case PMacOSKind::kWindows:
        symbol = "WIN";
        break;
    default:
        return;
    }
    AddUnique(mSymbols, GString(symbol));
}

void GStringFileReaderBase::NormalizeLanguage()
{
    static const char* const kNames[][2] = {{"English", "enUS"},
                                            {"French", "frFR"},
                                            {"German", "deDE"},
                                            {"Spanish", "esES"},
                                            {"\"Neutral\"", "Neutral"}};
    for (const auto& name : kNames) {
        if (mLanguage == GString(name[0])) {
            mLanguage = GString(name[1]);
            return;
        }
    }
}

bool GStringFileReaderBase::IsSymbolDefined(const GString& inSymbol) const
{
    for (const GString& symbol : mSymbols) {
        if (symbol == inSymbol)
            return true;
    }
    return false;
}

bool GStringFileReaderBase::SkipComment(const GString& inWord, GBin2TextStream& ioStream)
{
    const std::vector<uint16> units = Units(inWord);
    if (units.size() < 2)
        return false;
    if (units[0] == '#')
        return HandleConditional(inWord, ioStream) || HandleOtherDirective(inWord, ioStream);
    if (units[0] == '/' && units[1] == '*')
        return SkipBlockComment(ioStream);
    if (units[0] == '/' && units[1] == '/') {
        DropRestOfLine(ioStream);
        return true;
    }
    return false;
}

bool GStringFileReaderBase::SkipBlockComment(GBin2TextStream& ioStream)
{
    GString word;
    while (ioStream.ReadWord(word)) {
        const std::vector<uint16> units = Units(word);
        const int32 end = FindCommentEnd(units);
        if (end < 0)
            continue;
        // What follows "*/" in the word is read as the next word.
        const std::vector<uint16> tail(units.begin() + end + 2, units.end());
        if (!tail.empty()) {
            GBuffer tailUnits(tail.data(), int32(tail.size() * 2));
            const GString tailText(tailUnits, GUnicodeEncoding::GetDefault(), GString::kKeepEncoding);
            ioStream.Unread(tailText.ToBuffer(ioStream.GetEncoding()).GetLength());
        }
        return true;
    }
    return false;
}

bool GStringFileReaderBase::HandleOtherDirective(const GString&, GBin2TextStream&)
{
    return false;
}

bool GStringFileReaderBase::HandleConditional(const GString& inWord, GBin2TextStream& ioStream)
{
    const bool ifdef = inWord == GString("#ifdef");
    const bool ifndef = inWord == GString("#ifndef");
    if (inWord == GString("#endif")) {
        DropRestOfLine(ioStream);
        return true;
    }
    if (!ifdef && !ifndef)
        return false;
    GString symbol;
    ioStream.ReadWord(symbol);
    if (IsSymbolDefined(symbol) == ifdef)
        DropRestOfLine(ioStream);
    else
        SkipConditionalBlock(ioStream);
    return true;
}

void GStringFileReaderBase::SkipConditionalBlock(GBin2TextStream& ioStream)
{
    int32 depth = 1;
    GString word;
    while (depth > 0) {
        ioStream.SkipWhiteSpace(true);
        if (!ioStream.ReadWord(word))
            return;
        DropRestOfLine(ioStream);
        if (word == GString("#ifdef") || word == GString("#ifndef"))
            ++depth;
        else if (word == GString("#endif"))
            --depth;
    }
}
