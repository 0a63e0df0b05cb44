#pragma once

#include "foundation/core/GStringTables.h"

// The string tables' process-wide state, shared by the lookup and the language
// modules. Not locked: see GStringTables.h.
struct GStringTableState {
    GHashTable<GString, GStringTable*> languages{5};  // owns the tables
    GTable<GStringTable*> removedTables;              // kept until FreeStringTables
    GString defaultLanguage;
    GString neutralLanguage;
    GStringTable* defaultTable = nullptr;
    GStringTable* neutralTable = nullptr;
    GString currentLanguage;
    GBuffer currentLanguageUTF8;
    GStringTable* currentTable = nullptr;
    GTable<GString> knownLanguages;
    GTable<GString> triedLanguages;
    GTable<GString> languageList;
    bool languageListBuilt = false;

    static GStringTableState& Get();
};

// A language code in the form the state keeps: UTF-16.
GString GLanguageKey(const GString& inLanguage);
