#include "foundation/core/GStringFileLoader.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GStringFileReader.h"
#include "foundation/core/GStringTables.h"
#include "foundation/core/GTextUnits.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFolderWalk.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct ScanSettings {
    bool active = false;
    GPathName folder;
    GString prefix;
    int32 minimum = 0;
    int32 maximum = 0;
    int32 digits = 0;
};

ScanSettings& Settings()
{
    static ScanSettings settings;
    return settings;
}

GStringFileLanguageLookup gLanguageLookup = nullptr;

bool IsFolder(const GPathName& inFolder)
{
    if (inFolder.IsEmpty())
        return false;
    PMacFileSystemImp::CheckPath(inFolder);
    return PMacFileSystemImp::IsFolder(inFolder);
}

// The plain files directly in the folder (no folders, aliases or hidden files),
// by name: Linux lists a folder unsorted, and loading should not depend on that.
std::vector<GPathName> PlainFilesIn(const GPathName& inFolder)
{
    std::vector<GPathName> files = PMacFolderWalk::ListItems(inFolder, GFolderItemMask::kFiles);
    std::sort(files.begin(), files.end(), [](const GPathName& inA, const GPathName& inB) {
        return GTextUnits::Of(inA.GetName()) < GTextUnits::Of(inB.GetName());
    });
    return files;
}

// The text in ASCII bytes; false when it does not convert without loss.
bool ToASCII(const GString& inText, std::string& outBytes)
{
    GBuffer bytes;
    if (!inText.IsEmpty() && inText.ConvertTo(bytes, GASCIIEncoding::GetDefault()) != 1)
        return false;
    outBytes.assign(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetLength()));
    return true;
}

GString Upper(GString inText)
{
    inText.MakeUpper();
    return inText;
}

int32 LeadingNumber(const std::string& inText)
{
    size_t i = 0;
    bool negative = false;
    if (i < inText.size() && (inText[i] == '-' || inText[i] == '+'))
        negative = inText[i++] == '-';
    int64 value = 0;
    for (; i < inText.size() && inText[i] >= '0' && inText[i] <= '9' && value < (int64(1) << 32); ++i)
        value = value * 10 + (inText[i] - '0');
    return int32(negative ? -value : value);
}

// Only the first two characters and the extension count: the rest of the name
// may be any text.
bool IsMarkerFile(const GPathName& inFile)
{
    return GTextUnits::Of(Upper(inFile.GetName())).compare(0, 2, u"WC") == 0
           && GTextUnits::Of(Upper(inFile.GetExtension())) == u"LNG";
}

// The file's language as the catalogue of string files knows it; the catalogue
// parses a file it does not know yet. Without a catalogue the file is parsed here.
GString CatalogueLanguage(const GPathName& inFile)
{
    if (gLanguageLookup != nullptr)
        return gLanguageLookup(inFile);
    GStringFileReader reader(inFile);
    reader.Parse();
    return reader.GetLanguage();
}

}  // namespace

void InitStringFileLoader() {}

void SetStringFileLanguageLookup(GStringFileLanguageLookup inLookup)
{
    gLanguageLookup = inLookup;
}

void TerminateStringFileLoader()
{
    Settings().active = false;
}

void SetStringFileScanSettings(const GPathName& inFolder, const GString& inPrefix, int32 inMinimum,
                               int32 inMaximum, int32 inDigits)
{
    Settings() = ScanSettings{true, inFolder, inPrefix, inMinimum, inMaximum, inDigits};
}

bool GetStringFileScanSettings(GPathName& outFolder, GString& outPrefix, int32& outMinimum, int32& outMaximum,
                               int32& outDigits)
{
    const ScanSettings& settings = Settings();
    if (!settings.active)
        return false;
    outFolder = settings.folder;
    outPrefix = settings.prefix;
    outMinimum = settings.minimum;
    outMaximum = settings.maximum;
    outDigits = settings.digits;
    return true;
}

bool IsStringFileName(const GPathName& inFile, const GString& inPrefix, int32 inMinimum, int32 inMaximum,
                      int32 inDigits, const GString& inLanguage)
{
    std::string extension;
    std::string name;
    std::string prefix;
    std::string language;
    if (!ToASCII(Upper(inFile.GetExtension()), extension) || extension != "LNG")
        return false;
    if (!ToASCII(Upper(inFile.GetNameWithoutExtension()), name) || !ToASCII(inPrefix, prefix)
        || !ToASCII(Upper(inLanguage), language))
        return false;
    if (name.size() < prefix.size() + size_t(std::max(inDigits, 0)) + language.size())
        return false;
    if (name.compare(0, prefix.size(), prefix) != 0 || name.find(language) == std::string::npos)
        return false;
    const int32 number = LeadingNumber(name.substr(prefix.size(), size_t(std::max(inDigits, 0))));
    return number >= inMinimum && number <= inMaximum;
}

int32 LoadStringFilesFromFolder(const GPathName& inFolder, const GString& inPrefix, int32 inMinimum,
                                int32 inMaximum, int32 inDigits, const GString& inLanguage)
{
    if (!IsFolder(inFolder))
        return 0;
    int32 parsed = 0;
    for (const GPathName& file : PlainFilesIn(inFolder)) {
        if (!IsStringFileName(file, inPrefix, inMinimum, inMaximum, inDigits, inLanguage))
            continue;
        GStringFileReader reader(file);
        reader.Parse();
        ++parsed;
    }
    return parsed;
}

void LoadStringFiles(const GPathName& inFolder, const GString& inPrefix, int32 inMinimum, int32 inMaximum,
                     int32 inDigits)
{
    bool hasMarker = false;
    if (IsFolder(inFolder)) {
        const std::vector<GPathName> files = PlainFilesIn(inFolder);
        hasMarker = std::any_of(files.begin(), files.end(), IsMarkerFile);
    }
    if (!hasMarker) {
        SetStringFileScanSettings(inFolder, inPrefix, inMinimum, inMaximum, inDigits);
        return;
    }
    LoadStringFilesFromFolder(inFolder, inPrefix, inMinimum, inMaximum, inDigits, GString());
    LoadStringFilesFromFolder(inFolder, GString("WC"), inMinimum, inMaximum, inDigits, GString());
}

int32 LoadLanguageStringFiles(const GString& inLanguage)
{
    const ScanSettings& settings = Settings();
    return LoadStringFilesFromFolder(settings.folder, settings.prefix, settings.minimum, settings.maximum,
                                     settings.digits, inLanguage);
}

void GetAvailableLanguages(GTable<GString>& outLanguages)
{
    outLanguages.RemoveAll();
    const ScanSettings& settings = Settings();
    if (!settings.active || !IsFolder(settings.folder))
        return;
    for (const GPathName& file : PlainFilesIn(settings.folder)) {
        if (IsStringFileName(file, settings.prefix, settings.minimum, settings.maximum, settings.digits,
                             GString()))
            outLanguages.Append(CatalogueLanguage(file));
    }
}
