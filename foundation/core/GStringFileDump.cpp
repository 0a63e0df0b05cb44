#include "foundation/core/GStringFileLoader.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GEncoding.h"
#include "foundation/core/GFileOutStream.h"
#include "foundation/core/GPlatformEncoding.h"
#include "foundation/core/GPlatformEncodingFactory.h"
#include "foundation/core/GStringTableState.h"
#include "foundation/core/GText2BinStream.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/platform/PUNIXFilePaths.h"

#include <algorithm>
#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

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
    return inEncoding == nullptr ? GString("Unknown") : GString(inEncoding->GetName(), GASCIIEncoding::GetDefault(), true);
}

bool IsWrittenAsUTF16(GEncoding* inEncoding)
{
    return inEncoding == nullptr || inEncoding == GUnicodeEncoding::GetDefault() || inEncoding == GetShiftJISEncoding();
}

// Entries grouped by encoding (in a fixed order of their names), by id within each.
std::vector<Record> SortedRecords(const GStringTable& inTable)
{
    std::vector<Record> records;
    const GStringTable::Entries& entries = inTable.GetEntries();
    for (int32 slot = 0; slot < entries.GetCapacity(); ++slot) {
        if (entries.IsOccupied(slot))
            records.push_back({entries.GetValue(slot).encoding, entries.GetKey(slot), &entries.GetValue(slot).text});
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
    GEncoding* fileEncoding = IsWrittenAsUTF16(inFirst->encoding) ? GUnicodeEncoding::GetDefault() : inFirst->encoding;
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

}  // namespace

void SetStringFileDumpPrefix(const GString& inPrefix)
{
    DumpPrefix() = inPrefix;
}

bool GetStringFilesPrefsPath(GPathName& outPath)
{
    // The application's path on Linux is the running executable.
    char executable[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0)
        return false;
    std::string folder(executable, size_t(length));
    folder = folder.substr(0, folder.find_last_of('/'));
    const size_t bundle = folder.find(".app/");
    if (bundle != std::string::npos && bundle > 0)
        folder = folder.substr(0, folder.find_last_of('/', bundle));
    outPath = GPathName(GString((folder + "/VelmoraStringFiles.prefs").c_str(), GUTF8Encoding::GetDefault(), false));
    struct stat status {};
    return stat(PUNIXFilePaths::SystemPath(outPath).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void WriteStringFiles(const GPathName& inFolder)
{
    GHashTable<GString, GStringTable*>& languages = GStringTableState::Get().languages;
    for (int32 slot = 0; slot < languages.GetCapacity(); ++slot) {
        if (languages.IsOccupied(slot))
            WriteLanguage(inFolder, languages.GetKey(slot), *languages.GetValue(slot));
    }
}
