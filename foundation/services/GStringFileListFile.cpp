#include "foundation/core/GBin2TextStream.h"
#include "foundation/core/GBufferedInStreamDecorator.h"
#include "foundation/core/GMemoryInStream.h"
#include "foundation/core/GMemoryOutStream.h"
#include "foundation/core/GText2BinStream.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/services/GDictReading.h"
#include "foundation/services/GFileSystem.h"
#include "foundation/services/GPrefTextWriter.h"
#include "foundation/services/GStringFileList.h"
#include "foundation/services/PUNIXFileContents.h"

namespace {

using TextDictionary = GHashTable<GString, GString>;

constexpr int32 kBlockSize = 1024;
constexpr int32 kDictionarySize = 5;

const char* const kPathKey = "PathName";
const char* const kLanguageKey = "LanguageID";
const char* const kRomanKey = "LanguageNameRomanScript";
const char* const kJapaneseKey = "LanguageNameJapaneseScript";

}  // namespace

void GStringFileList::Save()
{
    // A catalogue file that another holder locks is neither read nor written.
    if (mFile.IsEmpty() || (GFileSystem::IsFile(mFile) && GFileSystem::IsLocked(mFile)))
        return;
    GBuffer bytes;
    GMemoryOutStream target(bytes);
    GText2BinStream writer(target, GUnicodeEncoding::GetDefault());
    for (const GStringFileEntry& entry : mEntries) {
        TextDictionary dictionary(kDictionarySize);
        dictionary.Insert(GString(kPathKey), entry.GetPathName().GetHFSPath());
        dictionary.Insert(GString(kLanguageKey), entry.GetLanguageID());
        dictionary.Insert(GString(kRomanKey), entry.GetLanguageNameRomanScript());
        dictionary.Insert(GString(kJapaneseKey), entry.GetLanguageNameJapaneseScript());
        WriteDictionary(dictionary, writer);
    }
    PUNIXReplaceFileContents(mFile, bytes);
}

void GStringFileList::Load(const GPathName& inFile)
{
    mFile = inFile;
    GBuffer bytes;
    if (!GFileSystem::IsFile(mFile) || GFileSystem::IsLocked(mFile)
        || !PUNIXReadFileContents(mFile, bytes, false))
        return;
    GMemoryInStream source(bytes);
    GBufferedInStreamDecorator buffered(source, kBlockSize);
    GBin2TextStream text(buffered, nullptr);
    TextDictionary dictionary(kDictionarySize);
    while (ReadDictionary(text, dictionary)) {
        const GString* path = dictionary.Lookup(GString(kPathKey));
        const GString* language = dictionary.Lookup(GString(kLanguageKey));
        const GString* roman = dictionary.Lookup(GString(kRomanKey));
        const GString* japanese = dictionary.Lookup(GString(kJapaneseKey));
        if (path == nullptr || language == nullptr || roman == nullptr || japanese == nullptr)
            continue;
        GPathName entryPath;
        entryPath.SetHFSPath(*path);
        mEntries.Append(GStringFileEntry(entryPath, *language, *roman, *japanese));
    }
}
