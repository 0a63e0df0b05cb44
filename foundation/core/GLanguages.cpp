#include "foundation/core/GStringTableState.h"

#include "foundation/core/GStringFileLoader.h"
#include "foundation/core/GUTF8Encoding.h"

const GString& GetCurrentLanguage()
{
    return GStringTableState::Get().currentLanguage;
}

void GetCurrentLanguage(GString& outLanguage)
{
    outLanguage = GStringTableState::Get().currentLanguage;
}

const GBuffer& GetCurrentLanguageUTF8()
{
    return GStringTableState::Get().currentLanguageUTF8;
}

namespace {

void MakeCurrent(const GString& inLanguage, GStringTable* inTable)
{
    GStringTableState& state = GStringTableState::Get();
    state.currentLanguage = GLanguageKey(inLanguage);
    state.currentLanguageUTF8 = state.currentLanguage.ToBuffer(GUTF8Encoding::GetDefault());
    state.currentTable = inTable;
}

}  // namespace

bool SetCurrentLanguage(const GString& inLanguage)
{
    if (GStringTable* table = FindLanguageTable(inLanguage)) {
        MakeCurrent(inLanguage, table);
        return true;
    }
    GStringTableState& state = GStringTableState::Get();
    MakeCurrent(state.defaultLanguage, state.defaultTable);
    return false;
}

void RemoveLanguage(const GString& inLanguage)
{
    GStringTableState& state = GStringTableState::Get();
    GString key = GLanguageKey(inLanguage);
    if (key == state.defaultLanguage)
        return;
    if (key == state.currentLanguage)
        MakeCurrent(state.defaultLanguage, state.defaultTable);
    RemoveFirstEqual(state.knownLanguages, key);
    if (GStringTable** table = state.languages.Lookup(key)) {
        // Texts handed out by reference stay valid until the tables are freed.
        state.removedTables.Append(*table);
        state.languages.Remove(key);
    }
}

GCurrentLanguageGuard::GCurrentLanguageGuard(const GString& inLanguage) : mPrevious(GetCurrentLanguage())
{
    SetCurrentLanguage(inLanguage);
}

GCurrentLanguageGuard::~GCurrentLanguageGuard()
{
    try {
        SetCurrentLanguage(mPrevious);
    } catch (...) {
        // A destructor must not throw; the language stays as it is.
    }
}

bool GCurrentLanguageGuard::IsChanged() const
{
    return GetCurrentLanguage() != mPrevious;
}

const GTable<GString>& GetAllLanguages()
{
    GStringTableState& state = GStringTableState::Get();
    if (state.languageListBuilt)
        return state.languageList;
    state.languageList = state.knownLanguages;
    GTable<GString> available;
    GetAvailableLanguages(available);
    for (const GString& language : available)
        AddUnique(state.languageList, GLanguageKey(language));
    state.languageListBuilt = true;
    return state.languageList;
}

int32 GetAllLanguageCount()
{
    return GetAllLanguages().GetCount();
}

void AddUnique(GTable<GString>& ioStrings, const GString& inString)
{
    for (const GString& existing : ioStrings) {
        if (existing == inString)
            return;
    }
    ioStrings.Append(inString);
}

void RemoveFirstEqual(GTable<GString>& ioStrings, const GString& inString)
{
    for (int32 i = 0; i < ioStrings.GetCount(); ++i) {
        if (ioStrings[i] == inString) {
            ioStrings.RemoveAt(i);
            return;
        }
    }
}
