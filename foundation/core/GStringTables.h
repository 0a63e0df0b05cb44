#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "foundation/core/GStringTable.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

#include <string>

// The process-wide string tables: one table of texts per language, looked up in
// the order "Neutral", current language, "enUS". Valid between InitStringTables
// and FreeStringTables. Lookups of loaded languages may run on any thread; every
// change to the tables (and a lookup that loads a language) must be serialised by
// the caller against every other use.

struct GLanguageCodes {
    static constexpr const char* kDefault = "enUS";
    static constexpr const char* kNeutral = "Neutral";
};

// A row of built-in texts: the low 32 bits of id are the signed id, -1 meaning
// the previous row's id plus one; text is zero-terminated in the registration's encoding.
struct GStringTableRow {
    int64 id;
    const char* text;
};

void InitStringTables();
void FreeStringTables();

// Registers built-in texts; ids already in the language's table keep their texts.
void AddStringTable(const GBuffer& inLanguage, const char* inEncodingName, const GStringTableRow* inRows,
                    int32 inCount, bool inHexadecimal);

// The language's table, created empty when it has none; never loads files.
GStringTable* FindOrCreateLanguageTable(const GString& inLanguage);
// The language's table, loading its string files once when it has none; null when there is none.
GStringTable* FindLanguageTable(const GString& inLanguage);

// Fall-back lookups; a missing id gives GString::Empty (or false with outText emptied).
const GString& GetLocalizedString(int32 inID);
bool TryGetLocalizedString(int32 inID, GString& outText);
GTable<GString> GetLocalizedStringList(int32 inFirstID);
void GetLocalizedStringList(int32 inFirstID, GTable<GString>& outTexts);
std::string LocalizedStdString(int32 inID);

// Lookups in one language's table only.
bool FindLocalizedString(const GString& inLanguage, int32 inID, GString& outText);
const GString& GetLanguageString(const GString& inLanguage, int32 inID);

const GString& GetCurrentLanguage();
void GetCurrentLanguage(GString& outLanguage);
const GBuffer& GetCurrentLanguageUTF8();
// False, with "enUS" made current, when the language has no table.
bool SetCurrentLanguage(const GString& inLanguage);
// Forgets a language; "enUS" is never removed.
void RemoveLanguage(const GString& inLanguage);

// Makes a language current for a scope and restores the previous one at its end.
class GCurrentLanguageGuard {
public:
    explicit GCurrentLanguageGuard(const GString& inLanguage);
    ~GCurrentLanguageGuard();
    GCurrentLanguageGuard(const GCurrentLanguageGuard&) = delete;
    GCurrentLanguageGuard& operator=(const GCurrentLanguageGuard&) = delete;

    bool IsChanged() const;

private:
    GString mPrevious;
};

// The known languages, then those the string files offer; built once per start.
const GTable<GString>& GetAllLanguages();
int32 GetAllLanguageCount();
// The user's preferred language among the given codes; "enUS" when none is.
void GetPreferredLanguage(const GTable<GString>& inLanguages, GString& outLanguage);

void AddUnique(GTable<GString>& ioStrings, const GString& inString);
void RemoveFirstEqual(GTable<GString>& ioStrings, const GString& inString);
