#include "foundation/tests/core/StringTablesFixture.h"

#include "foundation/core/GStdString.h"
#include "foundation/core/GUTF8Encoding.h"

#include <cstdio>
#include <fstream>

std::string Utf8(const GString& inText)
{
    return GStringToStdString(inText, GUTF8Encoding::GetDefault());
}

void StringTablesFixture::WriteStringFile(int inNumber, const char* inLanguage, int32 inID,
                                          const char* inText)
{
    char name[64];
    std::snprintf(name, sizeof name, "APP%03d%s.lng", inNumber, inLanguage);
    std::ofstream(mFolder.File(name), std::ios::binary)
        << "StringTable " << inLanguage << " WinAnsiEncoding\nString " << inID << ", \"" << inText
        << "\"\nEndStringTable\n";
    SetStringFileScanSettings(GPathName(mFolder.Path().c_str()), GString("APP"), 0, 999, 3);
}
