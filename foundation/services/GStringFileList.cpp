#include "foundation/services/GStringFileList.h"

#include "foundation/core/GStringFileLoader.h"
#include "foundation/core/GStringFileReader.h"
#include "foundation/core/GStringTables.h"
#include "foundation/core/PMacLanguages.h"

namespace {

GStringFileList* gStringFileList = nullptr;

GString CataloguedLanguage(const GPathName& inFile)
{
    return gStringFileList->FindOrAddEntry(inFile).GetLanguageID();
}

}  // namespace

GStringFileList::GStringFileList() : mScriptMode(PMacUseJapaneseScript() ? kJapaneseScript : kRomanScript) {}

GStringFileList::~GStringFileList()
{
    try {
        Save();
    } catch (...) {
        // Nothing is lost that the string files themselves do not hold.
    }
}

GStringFileList* GStringFileList::GetInstance()
{
    return gStringFileList;
}

void GStringFileList::SetInstance(GStringFileList* inList)
{
    GStringFileList* old = gStringFileList;
    gStringFileList = inList;
    // The string-file loader asks the installed catalogue for the languages of files.
    SetStringFileLanguageLookup(inList != nullptr ? &CataloguedLanguage : nullptr);
    delete old;
}

GStringFileEntry& GStringFileList::FindOrAddEntry(const GPathName& inFile)
{
    for (GStringFileEntry& entry : mEntries) {
        if (entry.GetPathName() == inFile)
            return entry;
    }
    GStringFileReader reader(inFile);
    reader.Parse();
    GString language = reader.GetLanguage();
    GString roman;
    GString japanese;
    FindLocalizedString(language, kRomanNameID, roman);
    FindLocalizedString(language, kJapaneseNameID, japanese);
    return mEntries.Append(GStringFileEntry(inFile, language, roman, japanese));
}

const GStringFileEntry* GStringFileList::FindEntryByLanguageID(const GString& inID) const
{
    for (const GStringFileEntry& entry : mEntries) {
        if (entry.GetLanguageID() == inID)
            return &entry;
    }
    return nullptr;
}

const GString* GStringFileList::NameInScript(const GStringFileEntry& inEntry) const
{
    if (mScriptMode == kJapaneseScript)
        return &inEntry.GetLanguageNameJapaneseScript();
    return mScriptMode == kRomanScript ? &inEntry.GetLanguageNameRomanScript() : nullptr;
}

int32 GStringFileList::NameMessage() const
{
    if (mScriptMode == kJapaneseScript)
        return kJapaneseNameID;
    return mScriptMode == kRomanScript ? kRomanNameID : 0;
}

const GStringFileEntry* GStringFileList::FindEntryByLanguageName(const GString& inName) const
{
    for (const GStringFileEntry& entry : mEntries) {
        const GString* name = NameInScript(entry);
        if (name != nullptr && *name == inName)
            return &entry;
    }
    return nullptr;
}

const GString& GStringFileList::GetLanguageNameRomanScript(const GString& inID) const
{
    const GStringFileEntry* entry = FindEntryByLanguageID(inID);
    return entry != nullptr ? entry->GetLanguageNameRomanScript() : GetLanguageString(inID, kRomanNameID);
}

const GString& GStringFileList::GetLanguageNameJapaneseScript(const GString& inID) const
{
    const GStringFileEntry* entry = FindEntryByLanguageID(inID);
    return entry != nullptr ? entry->GetLanguageNameJapaneseScript()
                            : GetLanguageString(inID, kJapaneseNameID);
}

void GStringFileList::GetLanguageName(const GString& inID, GString& outName) const
{
    outName.Clear();
    if (mScriptMode == kJapaneseScript)
        outName = GetLanguageNameJapaneseScript(inID);
    else if (mScriptMode == kRomanScript)
        outName = GetLanguageNameRomanScript(inID);
}

void GStringFileList::GetLanguageIDByName(const GString& inName, GString& outID) const
{
    outID.Clear();
    if (const GStringFileEntry* entry = FindEntryByLanguageName(inName)) {
        outID = entry->GetLanguageID();
        return;
    }
    GString english(GLanguageCodes::kDefault);
    if (NameMessage() != 0 && GetLanguageString(english, NameMessage()) == inName)
        outID = english;
}
