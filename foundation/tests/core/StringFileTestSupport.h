/*
 * Gives string-file tests a gtest fixture. SetUp prepares, in order, line-end handling, the string
 * file loader, the string tables and the date-time texts. TearDown clears the loader's scan
 * settings before ending the loader and freeing the tables. Write puts bytes into a file in the
 * fixture's temporary folder and returns its path, which PathOf turns into a GPathName. Text and
 * TextIn return a looked-up text as UTF-8.
 */
#pragma once

#include "foundation/core/GBufferUtilities.h"
#include "foundation/core/GDateTime.h"
#include "foundation/core/GStringFileLoader.h"
#include "foundation/core/GStringTables.h"

#include "foundation/tests/TestFiles.h"
#include "foundation/tests/core/TextTestSupport.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

// String tables as library start leaves them, a temporary folder for string
// files, and the loader's settings cleared afterwards.
class StringFileFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        GSetLineEnd(true, false);
        InitStringFileLoader();
        InitStringTables();
        GDateTime::RegisterStrings();
    }

    void TearDown() override
    {
        SetStringFileScanSettings(GPathName(), GString(), 0, 0, 0);
        TerminateStringFileLoader();
        FreeStringTables();
    }

    std::string Write(const std::string& inName, const std::string& inBytes)
    {
        const std::string path = mFolder.File(inName);
        foundationtest::WriteFile(path, inBytes);
        return path;
    }

    GPathName PathOf(const std::string& inPath) const { return GPathName(inPath.c_str()); }

    static std::string Text(int32 inID) { return texttest::UTF8(GetLocalizedString(inID)); }

    static std::string TextIn(const char* inLanguage, int32 inID)
    {
        return texttest::UTF8(GetLanguageString(GString(inLanguage), inID));
    }

    travok::testing::TemporaryFolder mFolder{"string-files"};
};
