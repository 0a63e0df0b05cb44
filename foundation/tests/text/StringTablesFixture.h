#pragma once

#include "foundation/core/GException.h"
#include "foundation/core/GStringTables.h"

#include <gtest/gtest.h>

// Each test gets the string tables as library start leaves them: "enUS" current,
// holding the library's English failure texts.
class StringTablesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitStringTables();
        GException::RegisterStrings();
    }

    void TearDown() override
    {
        SetStringFileHooks(nullptr, nullptr);
        FreeStringTables();
    }
};

// Text of a string in UTF-8, for readable comparisons.
std::string Utf8(const GString& inText);
