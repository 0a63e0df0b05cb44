/*
 * Defines the two helpers StringTablesFixture gives its tests. Register adds a one-row WinAnsi
 * table for a language, with its text taken as plain rather than hex. WriteStringFile writes a
 * one-string file into the fixture folder and points the loader's scan at that folder.
 */
#include "foundation/tests/core/StringTablesFixture.h"

#include <cstdio>
#include <fstream>

void StringTablesFixture::Register(const char* inLanguage, int32 inID, const char* inText)
{
    const GStringTableRow rows[] = {{inID, inText}};
    AddStringTable(GBuffer(inLanguage), "WinAnsiEncoding", rows, 1, false);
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
