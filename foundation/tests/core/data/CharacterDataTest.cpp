#include "foundation/core/data/GCharacterData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace GCharacterData;

namespace {

int CountGlyphs()
{
    int count = 0;
    while (kGlyphList[count].mName != nullptr)
        ++count;
    return count;
}

int CountPairs()
{
    int count = 0;
    while (kCompatibilityPairs[count][0] != 0 || kCompatibilityPairs[count][1] != 0)
        ++count;
    return count;
}

}  // namespace

TEST(CharacterData, GlyphListHoldsTheStandardListThenTheDingbats)
{
    ASSERT_EQ(CountGlyphs(), 4574);
    std::set<std::string> names;
    for (int i = 0; i < kGlyphListCount; ++i)
        names.insert(kGlyphList[i].mName);
    EXPECT_EQ(names.size(), 4574u);

    for (int i = 1; i < 4200; ++i)
        ASSERT_LT(std::strcmp(kGlyphList[i - 1].mName, kGlyphList[i].mName), 0) << i;

    struct Case {
        int index;
        uint16 unicode;
        const char* name;
    };
    const Case cases[] = {
        {0, 0x0041, "A"},
        {1, 0x00C6, "AE"},
        {2, 0x01FC, "AEacute"},
        {4199, 0x30BA, "zukatakana"},
        {4200, 0x2701, "UPPER BLADE SCISSORS"},
        {4201, 0x2701, "a1"},
        {4202, 0x2702, "BLACK SCISSORS"},
        {4203, 0x2702, "a2"},
        {4204, 0x2703, "LOWER BLADE SCISSORS"},
        {4205, 0x2703, "a202"},
        {4572, 0x27BE, "OPEN-OUTLINED RIGHTWARDS ARROW"},
        {4573, 0x27BE, "a191"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kGlyphList[c.index].mUnicode, c.unicode) << c.index;
        EXPECT_STREQ(kGlyphList[c.index].mName, c.name) << c.index;
    }
}

TEST(CharacterData, CompatibilityPairs)
{
    ASSERT_EQ(CountPairs(), 365);
    struct Case {
        uint16 key;
        uint16 value;
    };
    const Case expected[] = {
        {0x00B5, 0x03BC}, {0x017F, 0x0073}, {0x03D0, 0x03B2}, {0x2002, 0x0020}, {0x2006, 0x0020},
        {0x2008, 0x0020}, {0x200A, 0x0020}, {0x205F, 0x0020}, {0x2024, 0x002E}, {0x2160, 0x0049},
        {0x2F00, 0x4E00}, {0x2FD5, 0x9FA0}, {0x2E9F, 0x6BCD}, {0x2EF3, 0x9F9F}, {0x3131, 0x1100},
        {0xFE49, 0x203E}, {0x00AD, 0x002D}, {0x00A0, 0x0020},
    };
    for (const Case& c : expected) {
        bool found = false;
        for (int i = 0; i < kCompatibilityPairCount; ++i)
            found = found || (kCompatibilityPairs[i][0] == c.key && kCompatibilityPairs[i][1] == c.value);
        EXPECT_TRUE(found) << std::hex << c.key;
    }
}

TEST(CharacterData, LatinAndExpertTables)
{
    EXPECT_STREQ(kLatinCharacters[0].mName, "A");
    EXPECT_STREQ(kLatinCharacters[228].mName, "zero");
    const LatinCharacter& hyphen = kLatinCharacters[229];
    const LatinCharacter& space = kLatinCharacters[230];
    EXPECT_STREQ(hyphen.mName, "hyphen");
    EXPECT_EQ(hyphen.mWinAnsi, 0xAD);
    EXPECT_EQ(hyphen.mStandard | hyphen.mMacRoman | hyphen.mPDFDoc, 0);
    EXPECT_STREQ(space.mName, "space");
    EXPECT_EQ(space.mMacRoman, 0xCA);
    EXPECT_EQ(space.mWinAnsi, 0xA0);

    EXPECT_STREQ(kExpertCharacters[0].mName, "AEsmall");
    EXPECT_STREQ(kExpertCharacters[164].mName, "zerosuperior");
    std::set<int> codes;
    for (const ExpertCharacter& row : kExpertCharacters) {
        EXPECT_NE(row.mMacExpert, 0) << row.mName;
        codes.insert(row.mMacExpert);
    }
    EXPECT_EQ(codes.size(), 165u);
}

TEST(CharacterData, CodeTables)
{
    struct Case {
        const uint16* table;
        const char* table_name;
        int code;
        uint16 unicode;
    };
    const Case cases[] = {
        {kWinAnsiCodeTable, "WinAnsi", 0x95, 0x2022},
        {kWinAnsiCodeTable, "WinAnsi", 0x7F, 0x2022},
        {kWinAnsiCodeTable, "WinAnsi", 0x81, 0x2022},
        {kWinAnsiCodeTable, "WinAnsi", 0x9D, 0x2022},
        {kWinAnsiCodeTable, "WinAnsi", 0xA0, 0x0020},
        {kWinAnsiCodeTable, "WinAnsi", 0xAD, 0x002D},
        {kWinAnsiCodeTable, "WinAnsi", 0x80, 0x20AC},
        {kWinAnsiCodeTable, "WinAnsi", 0x09, 0x0009},
        {kWinAnsiCodeTable, "WinAnsi", 0x0B, 0},
        {kWinAnsiCodeTable, "WinAnsi", 0x00, 0},
        {kMacRomanCodeTable, "MacRoman", 0xDB, 0x00A4},
        {kMacRomanCodeTable, "MacRoman", 0xCA, 0x0020},
        {kMacRomanCodeTable, "MacRoman", 0xF0, 0},
        {kMacRomanCodeTable, "MacRoman", 0xAD, 0},
        {kMacRomanCodeTable, "MacRoman", 0x80, 0x00C4},
        {kMacRomanCodeTable, "MacRoman", 0x01, 0x0001},
        {kMacRomanCodeTable, "MacRoman", 0x7F, 0x007F},
        {kMacRomanCodeTable, "MacRoman", 0x00, 0},
        {kPDFDocCodeTable, "PDFDoc", 0x87, 0x00F7},
        {kPDFDocCodeTable, "PDFDoc", 0x8A, 0x002D},
        {kPDFDocCodeTable, "PDFDoc", 0xA0, 0x20AC},
        {kPDFDocCodeTable, "PDFDoc", 0x18, 0x02D8},
        {kPDFDocCodeTable, "PDFDoc", 0x9E, 0x017E},
        {kPDFDocCodeTable, "PDFDoc", 0x9F, 0},
        {kPDFDocCodeTable, "PDFDoc", 0xAD, 0},
        {kPDFDocCodeTable, "PDFDoc", 0x7F, 0},
        {kPDFDocCodeTable, "PDFDoc", 0xF7, 0x00F7},
        {kASCIICodeTable, "ASCII", 6, 0},
        {kASCIICodeTable, "ASCII", 7, 7},
        {kASCIICodeTable, "ASCII", 127, 127},
        {kASCIICodeTable, "ASCII", 128, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.table[c.code], c.unicode) << c.table_name << " code " << c.code;
}
