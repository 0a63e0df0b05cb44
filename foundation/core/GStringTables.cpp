#include "foundation/core/GStringTableState.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GBufferUtilities.h"
#include "foundation/core/GEncodingByName.h"
#include "foundation/core/GHexBuffer.h"
#include "foundation/core/GStdString.h"
#include "foundation/core/GStringFileLoader.h"
#include "foundation/core/GUTF8Encoding.h"

#include <cstring>

GStringTableState& GStringTableState::Get()
{
    static GStringTableState sState;
    return sState;
}

GString GLanguageKey(const GString& inLanguage)
{
    GString key(inLanguage);
    key.MakeUnicode();
    return key;
}

void InitStringTables()
{
    GStringTableState& state = GStringTableState::Get();
    state.defaultLanguage = GLanguageKey(GString(GLanguageCodes::kDefault));
    state.neutralLanguage = GLanguageKey(GString(GLanguageCodes::kNeutral));
    state.defaultTable = new GStringTable;
    state.languages.Insert(state.defaultLanguage, state.defaultTable);
    state.neutralTable = new GStringTable;
    state.languages.Insert(state.neutralLanguage, state.neutralTable);
    AddUnique(state.knownLanguages, state.defaultLanguage);
    SetCurrentLanguage(state.defaultLanguage);
}

void FreeStringTables()
{
    GStringTableState& state = GStringTableState::Get();
    for (int32 slot = 0; slot < state.languages.GetCapacity(); ++slot) {
        if (state.languages.IsOccupied(slot))
            delete state.languages.GetValue(slot);
    }
    for (GStringTable* table : state.removedTables)
        delete table;
    state.languages.RemoveAll();
    state.removedTables.RemoveAll();
    state.triedLanguages.RemoveAll();
    state.knownLanguages.RemoveAll();
    state.languageList.RemoveAll();
    state.languageListBuilt = false;
    state.defaultTable = nullptr;
    state.neutralTable = nullptr;
    state.currentTable = nullptr;
    state.currentLanguage.Clear();
    state.currentLanguageUTF8.SetLength(0);
    state.defaultLanguage.Clear();
    state.neutralLanguage.Clear();
}

namespace {

GString RowText(const char* inText, GEncoding* inEncoding, bool inHexadecimal)
{
    GBuffer bytes;
    if (inHexadecimal) {
        DecodeHexWithEscapes(inText, int32(std::strlen(inText)), bytes);
    } else {
        bytes.SetBytes(inText, int32(std::strlen(inText)));
        GConvertLineEndsBytes(bytes);
    }
    return GString(bytes, inEncoding, GString::kKeepEncoding);
}

}  // namespace

void AddStringTable(const GBuffer& inLanguage, const char* inEncodingName, const GStringTableRow* inRows,
                    int32 inCount, bool inHexadecimal)
{
    GEncoding* encoding = EncodingByName(GBuffer(inEncodingName));
    // A name no encoding answers to leaves the texts without one; read them as ASCII.
    GEncoding* textEncoding = encoding ? encoding : GASCIIEncoding::GetDefault();
    GStringTable* table =
        FindOrCreateLanguageTable(GString(inLanguage, textEncoding, GString::kKeepEncoding));
    int32 id = -1;
    for (int32 i = 0; i < inCount; ++i) {
        int32 rowID = int32(uint32(uint64(inRows[i].id) & 0xFFFFFFFFu));
        id = rowID == -1 ? id + 1 : rowID;
        table->AddIfAbsent(id,
                           GStringTableEntry{RowText(inRows[i].text, textEncoding, inHexadecimal), encoding});
    }
}

GStringTable* FindOrCreateLanguageTable(const GString& inLanguage)
{
    GStringTableState& state = GStringTableState::Get();
    GString key = GLanguageKey(inLanguage);
    if (GStringTable** found = state.languages.Lookup(key))
        return *found;
    auto* table = new GStringTable;
    state.languages.Insert(key, table);
    AddUnique(state.knownLanguages, key);
    return table;
}

GStringTable* FindLanguageTable(const GString& inLanguage)
{
    GStringTableState& state = GStringTableState::Get();
    GString key = GLanguageKey(inLanguage);
    if (GStringTable** found = state.languages.Lookup(key))
        return *found;
    for (const GString& tried : state.triedLanguages) {
        if (tried == key)
            return nullptr;
    }
    state.triedLanguages.Append(key);
    LoadLanguageStringFiles(key);
    GStringTable** loaded = state.languages.Lookup(key);
    return loaded ? *loaded : nullptr;
}

namespace {

const GStringTableEntry* FindWithFallBack(int32 inID)
{
    GStringTableState& state = GStringTableState::Get();
    for (GStringTable* table : {state.neutralTable, state.currentTable, state.defaultTable}) {
        if (table == nullptr)
            continue;
        if (const GStringTableEntry* entry = table->Find(inID))
            return entry;
    }
    return nullptr;
}

}  // namespace

const GString& GetLocalizedString(int32 inID)
{
    const GStringTableEntry* entry = FindWithFallBack(inID);
    return entry ? entry->text : GString::Empty;
}

bool TryGetLocalizedString(int32 inID, GString& outText)
{
    const GStringTableEntry* entry = FindWithFallBack(inID);
    if (entry == nullptr) {
        outText.Clear();
        return false;
    }
    outText = entry->text;
    return true;
}

void GetLocalizedStringList(int32 inFirstID, GTable<GString>& outTexts)
{
    outTexts.RemoveAll();
    GString text;
    for (int32 id = inFirstID; TryGetLocalizedString(id, text); ++id)
        outTexts.Append(text);
}

GTable<GString> GetLocalizedStringList(int32 inFirstID)
{
    GTable<GString> texts;
    GetLocalizedStringList(inFirstID, texts);
    return texts;
}

std::string LocalizedStdString(int32 inID)
{
    return GStringToStdString(GetLocalizedString(inID), GUTF8Encoding::GetDefault());
}

namespace {

const GStringTableEntry* FindInLanguage(const GString& inLanguage, int32 inID)
{
    const GStringTable* table = FindLanguageTable(inLanguage);
    return table ? table->Find(inID) : nullptr;
}

}  // namespace

bool FindLocalizedString(const GString& inLanguage, int32 inID, GString& outText)
{
    const GStringTableEntry* entry = FindInLanguage(inLanguage, inID);
    if (entry == nullptr) {
        outText.Clear();
        return false;
    }
    outText = entry->text;
    return true;
}

const GString& GetLanguageString(const GString& inLanguage, int32 inID)
{
    const GStringTableEntry* entry = FindInLanguage(inLanguage, inID);
    return entry ? entry->text : GString::Empty;
}
