#pragma once

#include "foundation/core/GPathName.h"
#include "foundation/core/GRelocatable.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

// One localisation string file with its language and the language's names.
class GStringFileEntry {
public:
    GStringFileEntry(const GPathName& inPath, const GString& inLanguageID, const GString& inRomanName,
                     const GString& inJapaneseName)
        : mPathName(inPath), mLanguageID(inLanguageID), mRomanName(inRomanName), mJapaneseName(inJapaneseName)
    {}

    const GPathName& GetPathName() const { return mPathName; }
    const GString& GetLanguageID() const { return mLanguageID; }
    const GString& GetLanguageNameRomanScript() const { return mRomanName; }
    const GString& GetLanguageNameJapaneseScript() const { return mJapaneseName; }

private:
    GPathName mPathName;
    GString mLanguageID;
    GString mRomanName;
    GString mJapaneseName;
};

template <>
struct GIsRelocatable<GStringFileEntry> : std::true_type {};

// The process-wide catalogue of known string files. It may be kept in a file of
// "#BEGINDICT" dictionaries, one per entry.
class GStringFileList {
public:
    static constexpr int32 kRomanScript = 0;
    static constexpr int32 kJapaneseScript = 1;
    // The messages that name a string file's language in Roman and in Japanese script.
    static constexpr int32 kRomanNameID = 921032;
    static constexpr int32 kJapaneseNameID = 921033;

    GStringFileList();
    // Saves; a catalogue file that cannot be written is left as it was.
    ~GStringFileList();
    GStringFileList(const GStringFileList&) = delete;
    GStringFileList& operator=(const GStringFileList&) = delete;

    static GStringFileList* GetInstance();
    // Saves and deletes the installed catalogue, then installs the given one.
    static void SetInstance(GStringFileList* inList);

    void SetScriptMode(int32 inMode) { mScriptMode = inMode; }
    int32 GetEntryCount() const { return mEntries.GetCount(); }
    const GStringFileEntry& GetEntry(int32 inIndex) const { return mEntries[inIndex]; }

    // The entry of the file (paths compared as GPathName does); a new file is parsed.
    GStringFileEntry& FindOrAddEntry(const GPathName& inFile);
    const GStringFileEntry* FindEntryByLanguageID(const GString& inID) const;
    const GStringFileEntry* FindEntryByLanguageName(const GString& inName) const;
    const GString& GetLanguageNameRomanScript(const GString& inID) const;
    const GString& GetLanguageNameJapaneseScript(const GString& inID) const;
    void GetLanguageName(const GString& inID, GString& outName) const;
    void GetLanguageIDByName(const GString& inName, GString& outID) const;

    void Load(const GPathName& inFile);
    void Save();

private:
    const GString* NameInScript(const GStringFileEntry& inEntry) const;
    // The message of the name in the current script (0 for neither).
    int32 NameMessage() const;

    GPathName mFile;
    GTable<GStringFileEntry> mEntries;
    int32 mScriptMode;
};
