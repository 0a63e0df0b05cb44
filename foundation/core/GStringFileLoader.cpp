#include "foundation/core/GStringFileLoader.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GStringFileReader.h"
#include "foundation/core/GStringTables.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/platform/PUNIXFilePaths.h"

#include <algorithm>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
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

bool IsFolder(const GPathName& inFolder)
{
    struct stat status {};
    return stat(PUNIXFilePaths::SystemPath(inFolder).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The plain files directly in the folder, by name: no folders, no symbolic links
// (aliases) and no hidden files.
std::vector<GPathName> PlainFilesIn(const GPathName& inFolder)
{
    std::vector<std::string> names;
    const std::string folder = PUNIXFilePaths::SystemPath(inFolder);
    if (DIR* listing = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            struct stat status {};
            const std::string name = entry->d_name;
            if (name[0] != '.' && lstat((folder + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode))
                names.push_back(name);
        }
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    std::vector<GPathName> files;
    for (const std::string& name : names)
        files.emplace_back(inFolder, GPathName(GString(name.c_str(), GUTF8Encoding::GetDefault(), false)));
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

bool IsMarkerFile(const GPathName& inFile)
{
    std::string name;
    std::string extension;
    return ToASCII(Upper(inFile.GetName()), name) && ToASCII(Upper(inFile.GetExtension()), extension)
        && name.compare(0, 2, "WC") == 0 && extension == "LNG";
}

void ListAvailableLanguages(GTable<GString>& outLanguages)
{
    GetAvailableLanguages(outLanguages);
}

void LoadLanguageOnDemand(const GString& inLanguage)
{
    LoadLanguageStringFiles(inLanguage);
}

}  // namespace

void InitStringFileLoader()
{
    SetStringFileHooks(LoadLanguageOnDemand, ListAvailableLanguages);
}

void TerminateStringFileLoader()
{
    Settings().active = false;
}

void SetStringFileScanSettings(
    const GPathName& inFolder, const GString& inPrefix, int32 inMinimum, int32 inMaximum, int32 inDigits)
{
    Settings() = ScanSettings{true, inFolder, inPrefix, inMinimum, inMaximum, inDigits};
}

bool GetStringFileScanSettings(
    GPathName& outFolder, GString& outPrefix, int32& outMinimum, int32& outMaximum, int32& outDigits)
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
    if (inFolder.IsEmpty() || !IsFolder(inFolder))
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

void LoadStringFiles(
    const GPathName& inFolder, const GString& inPrefix, int32 inMinimum, int32 inMaximum, int32 inDigits)
{
    bool hasMarker = false;
    if (!inFolder.IsEmpty() && IsFolder(inFolder)) {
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
    return LoadStringFilesFromFolder(
        settings.folder, settings.prefix, settings.minimum, settings.maximum, settings.digits, inLanguage);
}

void GetAvailableLanguages(GTable<GString>& outLanguages)
{
    outLanguages.RemoveAll();
    const ScanSettings& settings = Settings();
    if (!settings.active || settings.folder.IsEmpty() || !IsFolder(settings.folder))
        return;
    for (const GPathName& file : PlainFilesIn(settings.folder)) {
        if (!IsStringFileName(file, settings.prefix, settings.minimum, settings.maximum, settings.digits, GString()))
            continue;
        // Parsed as the catalogue of string files parses a file it does not know yet.
        GStringFileReader reader(file);
        reader.Parse();
        outLanguages.Append(reader.GetLanguage());
    }
}
