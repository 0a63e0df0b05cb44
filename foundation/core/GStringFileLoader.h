#pragma once

#include "foundation/core/GPathName.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

// Finds string files by their names (a prefix, a number in a range, the language
// code, the extension "lng") in one folder and loads them into the string tables,
// at once or when a language is first asked for.

void InitStringFileLoader();
void TerminateStringFileLoader();

void SetStringFileScanSettings(const GPathName& inFolder, const GString& inPrefix, int32 inMinimum,
                               int32 inMaximum, int32 inDigits);
// False, with the outputs untouched, when no settings are active.
bool GetStringFileScanSettings(GPathName& outFolder, GString& outPrefix, int32& outMinimum, int32& outMaximum,
                               int32& outDigits);

bool IsStringFileName(const GPathName& inFile, const GString& inPrefix, int32 inMinimum, int32 inMaximum,
                      int32 inDigits, const GString& inLanguage);
// The number of files parsed; 0 when the folder path is empty or names no folder.
int32 LoadStringFilesFromFolder(const GPathName& inFolder, const GString& inPrefix, int32 inMinimum,
                                int32 inMaximum, int32 inDigits, const GString& inLanguage);
// Loads everything at once when the folder holds a marker file (a name beginning
// with "wc" and ending in ".lng"); otherwise remembers the folder for later loads.
void LoadStringFiles(const GPathName& inFolder, const GString& inPrefix, int32 inMinimum, int32 inMaximum,
                     int32 inDigits);
int32 LoadLanguageStringFiles(const GString& inLanguage);

// The languages of the string files in the remembered folder (duplicates stay).
void GetAvailableLanguages(GTable<GString>& outLanguages);
// "zhCN" -> "zh-Hans", "zhTW" -> "zh-Hant", "jaJA" -> "ja-JP", else "-" after two characters.
GString MapLanguageCode(const GString& inCode);
// The best available language code for tags in order of preference; false when none matches.
bool FindBestLanguage(const GTable<GString>& inWanted, GString& outLanguage);

// Who knows the language of a string file: the catalogue of string files installs
// itself here while it exists; without it the loader parses the file.
using GStringFileLanguageLookup = GString (*)(const GPathName& inFile);
void SetStringFileLanguageLookup(GStringFileLanguageLookup inLookup);
