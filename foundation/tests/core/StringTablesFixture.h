#pragma once

#include "foundation/core/GException.h"
#include "foundation/core/GStringFileLoader.h"
#include "foundation/core/GStringTables.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

// Each test gets the string tables as library start leaves them: "enUS" current,
// holding the library's English failure texts, and a folder for string files
// that the tables load from on demand.
class StringTablesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitStringTables();
        GException::RegisterStrings();
    }

    void TearDown() override
    {
        SetStringFileScanSettings(GPathName(), GString(), 0, 0, 0);
        TerminateStringFileLoader();
        FreeStringTables();
    }

    // Adds a string table for the language that holds the one text.
    static void Register(const char* inLanguage, int32 inID, const char* inText);

    // Writes a string file "APP<number><language>.lng" holding one text, and has the
    // tables look for string files of the prefix "APP" in the folder.
    void WriteStringFile(int inNumber, const char* inLanguage, int32 inID, const char* inText);

    travok::testing::TemporaryFolder mFolder{"string-tables"};
};
