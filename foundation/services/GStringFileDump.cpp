#include "foundation/services/GStringFileDump.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GDateTime.h"
#include "foundation/core/GEncoding.h"
#include "foundation/core/GException.h"
#include "foundation/core/GFileOutStream.h"
#include "foundation/core/GPlatformEncoding.h"
#include "foundation/core/GPlatformEncodingFactory.h"
#include "foundation/core/GStringTableState.h"
#include "foundation/core/GText2BinStream.h"
#include "foundation/core/GTextUnits.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/services/GFileSystem.h"
#include "foundation/services/GPrefFileModule.h"
#include "foundation/services/GProcessInfo.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int32 kApplicationFolderKind = -5;
const char* const kPrefsFileName = "VelmoraStringFiles.prefs";
const char* const kPrefsSection = "General";
const char* const kOutputFolderKey = "OutputFolder";

struct Record {
    GEncoding* encoding;
    int32 id;
    const GString* text;
};

GString& DumpPrefix()
{
    static GString prefix;
    return prefix;
}

GString EncodingName(const GEncoding* inEncoding)
{
    return inEncoding == nullptr
               ? GString("Unknown")
               : GString(inEncoding->GetName(), GASCIIEncoding::GetDefault(), GString::kKeepEncoding);
}

bool IsWrittenAsUTF16(GEncoding* inEncoding)
{
    return inEncoding == nullptr || inEncoding == GUnicodeEncoding::GetDefault()
           || inEncoding == GetShiftJISEncoding();
}

// Entries grouped by encoding (in a fixed order of their names), by id within each.
std::vector<Record> SortedRecords(const GStringTable& inTable)
{
    std::vector<Record> records;
    const GStringTable::Entries& entries = inTable.GetEntries();
    for (int32 slot = 0; slot < entries.GetCapacity(); ++slot) {
        if (entries.IsOccupied(slot))
            records.push_back(
                {entries.GetValue(slot).encoding, entries.GetKey(slot), &entries.GetValue(slot).text});
    }
    std::sort(records.begin(), records.end(), [](const Record& inA, const Record& inB) {
        const GBuffer a = EncodingName(inA.encoding).ToBuffer(GASCIIEncoding::GetDefault());
        const GBuffer b = EncodingName(inB.encoding).ToBuffer(GASCIIEncoding::GetDefault());
        return a != b ? a < b : inA.id < inB.id;
    });
    return records;
}

void WriteRun(const GPathName& inFile, const GString& inLanguage, const Record* inFirst, const Record* inEnd)
{
    // The header names the encoding the file is written in, so that it reads back.
    GEncoding* fileEncoding =
        IsWrittenAsUTF16(inFirst->encoding) ? GUnicodeEncoding::GetDefault() : inFirst->encoding;
    GText2BinStream writer(new GFileOutStream(inFile, true), fileEncoding);
    writer.WriteString(GString("StringTable ") + inLanguage + GString(" ") + EncodingName(fileEncoding));
    writer.WriteLineEnd();
    for (const Record* record = inFirst; record != inEnd; ++record) {
        writer.WriteString(GString("\tString\t") + GString(int(record->id)) + GString(",\t"));
        writer.WriteQuoted(*record->text);
        writer.WriteLineEnd();
    }
    writer.WriteString(GString("EndStringTable"));
    writer.WriteLineEnd();
}

void WriteLanguage(const GPathName& inFolder, const GString& inLanguage, const GStringTable& inTable)
{
    const std::vector<Record> records = SortedRecords(inTable);
    int32 number = 0;
    for (size_t start = 0; start < records.size();) {
        size_t end = start + 1;
        while (end < records.size() && records[end].encoding == records[start].encoding)
            ++end;
        const GString name = DumpPrefix() + GString("__StringFile_") + inLanguage + GString("_")
                             + GString(int(number++)) + GString(".lng");
        WriteRun(GPathName(inFolder, GPathName(name)), inLanguage, &records[start], records.data() + end);
        start = end;
    }
}

// The folder named in the dump preferences; when none is named, the preferences
// file's own folder, which is then stored there.
GPathName OutputFolder(const GPathName& inPrefsPath)
{
    GPrefFileModule prefs(inPrefsPath, GUnicodeEncoding::GetDefault());
    const GString& named = prefs.GetValue(GBuffer(kPrefsSection), GBuffer(kOutputFolderKey));
    if (!named.IsEmpty())
        return GPathName(named);
    const GPathName folder = inPrefsPath.GetParent();
    prefs.SetValue(GBuffer(kPrefsSection), GBuffer(kOutputFolderKey), folder.GetText());
    try {
        prefs.Flush();
    } catch (const GException&) {
        // The dump goes ahead; the folder is asked for again next time.
    }
    return folder;
}

int32 ProcessID()
{
    GProcessInfo* info = GProcessInfo::GetInstance();
    return info != nullptr ? info->GetProcessID() : int32(getpid());
}

// "UTC_" DDMMYYYY "_" HHMM "_" process id, the time taken once in UTC.
GString RunTimeStamp()
{
    const GDateTime now(true);  // its fields are held in UTC
    char text[64];
    std::snprintf(text, sizeof text, "UTC_%02d%02d%04d_%02d%02d_%d", int(now.GetDay()), int(now.GetMonth()),
                  int(now.GetYear()), int(now.GetHour()), int(now.GetMinute()), int(ProcessID()));
    return GString(text);
}

}  // namespace

void SetStringFileDumpPrefix(const GString& inPrefix)
{
    DumpPrefix() = inPrefix;
}

bool GetStringFilesPrefsPath(GPathName& outPath)
{
    GPathName folder = GFileSystem::GetSpecialFolder(kApplicationFolderKind).GetParent();
    // Beside the outermost application bundle that holds the program.
    const std::u16string text = GTextUnits::Of(folder.GetText());
    const size_t bundle = text.find(u".app/");
    if (bundle != std::u16string::npos && bundle > 0)
        folder = GPathName(GTextUnits::ToString(text.substr(0, bundle + 4))).GetParent();
    outPath = GPathName(folder, GPathName(kPrefsFileName));
    return GFileSystem::IsFile(outPath);
}

void DumpStringTables(const GString& inRunName)
{
    try {
        GPathName prefsPath;
        if (!GetStringFilesPrefsPath(prefsPath))
            return;
        GPathName output = OutputFolder(prefsPath);
        output.Append(GPathName("StringFiles"));
        output.Append(GPathName(GString("strings from run ") + inRunName + GString(" ") + RunTimeStamp()));
        WriteStringFiles(output);
    } catch (const GSimpleException&) {
        // The dump is a developer's aid: a path it cannot use ends it quietly.
    }
}

void WriteStringFiles(const GPathName& inFolder)
{
    GHashTable<GString, GStringTable*>& languages = GStringTableState::Get().languages;
    for (int32 slot = 0; slot < languages.GetCapacity(); ++slot) {
        if (languages.IsOccupied(slot))
            WriteLanguage(inFolder, languages.GetKey(slot), *languages.GetValue(slot));
    }
}
