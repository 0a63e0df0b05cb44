/*
 * Tests string table lookups, language switching and on-demand loading through
 * StringTablesFixture. Tables come from Register, from AddStringTable rows, or from string files
 * the loader finds. Lookups with fallback try the neutral table first, then the current language,
 * then English; per-language lookups do not fall back. The English failure texts registered in
 * SetUp are the basis for the checks on lists, counts and the English fallback.
 */
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GStringTables.h"
#include "foundation/tests/TestStrings.h"
#include "foundation/tests/core/StringTablesFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using foundationtest::UTF8;

namespace {

using StringTables = StringTablesFixture;

// Converts each text to UTF-8 so that a whole table compares with one vector.
std::vector<std::string> UTF8OfEach(const GTable<GString>& inTexts)
{
    std::vector<std::string> texts;
    for (const GString& text : inTexts)
        texts.push_back(UTF8(text));
    return texts;
}

TEST_F(StringTables, FallBackFromNeutralThroughCurrentToEnglish)
{
    Register("enUS", 1, "english one");
    Register("enUS", 2, "english two");
    Register("frFR", 2, "french two");
    Register("frFR", 3, "french three");
    Register("Neutral", 1, "neutral one");
    ASSERT_TRUE(SetCurrentLanguage(GString("frFR")));

    struct Case {
        int32 id;
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {1, "neutral one", true},  // neutral wins over every language
        {2, "french two", true},   // current language before English
        {3, "french three", true},
        {GErrorID::kNotFound, "File or directory not found or incomplete path name",
         true},           // missing in French
        {99, "", false},  // missing everywhere
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UTF8(GetLocalizedString(c.id)), c.text) << c.id;
        // Starting from "stale" checks that TryGetLocalizedString overwrites its output even when
        // it fails, leaving it empty.
        GString text("stale");
        EXPECT_EQ(TryGetLocalizedString(c.id, text), c.found) << c.id;
        EXPECT_EQ(UTF8(text), c.text) << c.id;
    }
    // A text missing everywhere is the shared GString::Empty object itself, not a copy of it.
    EXPECT_EQ(&GetLocalizedString(99), &GString::Empty);
    EXPECT_EQ(LocalizedStdString(2), "french two");
}

TEST_F(StringTables, PerLanguageLookupsDoNotFallBack)
{
    Register("frFR", 2, "french two");
    GString text;
    EXPECT_TRUE(FindLocalizedString(GString("frFR"), 2, text));
    EXPECT_EQ(UTF8(text), "french two");
    // A failed per-language lookup empties the output. The English error text is only in enUS, so
    // frFR lacks it, and deDE, which has no table, gives an empty text.
    EXPECT_FALSE(FindLocalizedString(GString("frFR"), GErrorID::kNotFound, text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(UTF8(GetLanguageString(GString("enUS"), GErrorID::kNotFound)),
              "File or directory not found or incomplete path name");
    EXPECT_TRUE(GetLanguageString(GString("deDE"), GErrorID::kNotFound).IsEmpty());
}

TEST_F(StringTables, MissingLanguageFallsBackToEnglishAndIsLookedForOnce)
{
    WriteStringFile(1, "frFR", 5, "cinq");
    // Setting a language that has neither a table nor a matching string file fails and keeps enUS
    // current.
    EXPECT_FALSE(SetCurrentLanguage(GString("deDE")));
    EXPECT_EQ(UTF8(GetCurrentLanguage()), "enUS");
    WriteStringFile(2, "deDE", 5, "fuenf");  // too late: German was looked for already
    EXPECT_FALSE(SetCurrentLanguage(GString("deDE")));
    // No table is created for the failed language, while frFR still loads from its file when asked
    // for.
    EXPECT_EQ(FindLanguageTable(GString("deDE")), nullptr);
    EXPECT_EQ(UTF8(GetLanguageString(GString("frFR"), 5)), "cinq");
}

TEST_F(StringTables, LanguagesLoadFromTheirStringFilesWhenFirstAskedFor)
{
    WriteStringFile(1, "esES", 5, "loaded");
    EXPECT_TRUE(SetCurrentLanguage(GString("esES")));
    EXPECT_EQ(UTF8(GetLocalizedString(5)), "loaded");
    // The current language is also available as UTF-8 bytes, compared here by their length.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(GetCurrentLanguageUTF8().GetData()),
                          size_t(GetCurrentLanguageUTF8().GetLength())),
              "esES");
}

TEST_F(StringTables, RegistrationKeepsTheFirstTextAndSetReplacesIt)
{
    // A second row for an existing id keeps the first text, whereas Set on the table overwrites
    // it.
    Register("enUS", 7, "first");
    Register("enUS", 7, "second");
    EXPECT_EQ(UTF8(GetLocalizedString(7)), "first");
    FindOrCreateLanguageTable(GString("enUS"))->Set(7, GStringTableEntry{GString("from a file"), nullptr});
    EXPECT_EQ(UTF8(GetLocalizedString(7)), "from a file");
}

TEST_F(StringTables, RowsWithoutIDFollowThePreviousRow)
{
    // A row id of -1 takes the previous id plus one, starting at 0, and an explicit 10 restarts
    // the count. 0xFFFFFFFF, given as a long long, behaves the same way as -1, so "twelve" lands
    // on 12.
    const GStringTableRow rows[] = {
        {-1, "zero"}, {-1, "one"}, {10, "ten"}, {-1, "eleven"}, {0xFFFFFFFFll, "twelve"}};
    AddStringTable(GBuffer("frFR"), "WinAnsiEncoding", rows, 5, false);
    GTable<GString> french;
    for (int32 id : {0, 1, 10, 11, 12})
        french.Append(GetLanguageString(GString("frFR"), id));
    EXPECT_EQ(UTF8OfEach(french), (std::vector<std::string>{"zero", "one", "ten", "eleven", "twelve"}));
}

TEST_F(StringTables, HexadecimalRowsAreDecoded)
{
    const GStringTableRow rows[] = {{20, "48692c"}, {21, "e9"}, {22, "615c7462"}};
    // With the hex flag true, each row text is hex-decoded into bytes of the table's encoding.
    AddStringTable(GBuffer("frFR"), "WinAnsiEncoding", rows, 3, true);
    EXPECT_EQ(UTF8(GetLanguageString(GString("frFR"), 20)), "Hi,");
    EXPECT_EQ(UTF8(GetLanguageString(GString("frFR"), 21)), "\xC3\xA9");  // WinAnsi 0xE9
    EXPECT_EQ(UTF8(GetLanguageString(GString("frFR"), 22)), "a\tb");      // a decoded "\t" is a tab
}

TEST_F(StringTables, ListsOfTexts)
{
    // GetLocalizedStringList returns a group of texts for a list id: 15 for kGeneral, none for id
    // 1. The overload that fills a table replaces the table's old content.
    EXPECT_EQ(GetLocalizedStringList(GErrorID::kGeneral).GetCount(), 15);
    EXPECT_EQ(UTF8(GetLocalizedStringList(GErrorID::kGeneral)[14]), "Could not write data to file");
    EXPECT_TRUE(GetLocalizedStringList(1).IsEmpty());
    GTable<GString> texts;
    texts.Append(GString("old"));
    GetLocalizedStringList(GErrorID::kUNIXSystemError, texts);
    EXPECT_EQ(UTF8OfEach(texts),
              (std::vector<std::string>{"A UNIX System Error has occurred", "Moving %1 to %2",
                                        "Copying %1 to %2", "Copying permissions from %1 to %2",
                                        "Creating Alias %1 to %2", "Opening %1 in the application %2"}));
}

TEST_F(StringTables, GuardRestoresTheLanguageAlsoOnException)
{
    Register("frFR", 1, "un");
    try {
        // The guard switches to frFR on construction. When the throw unwinds the try block, its
        // destructor switches back to enUS.
        GCurrentLanguageGuard guard(GString("frFR"));
        EXPECT_TRUE(guard.IsChanged());
        EXPECT_EQ(UTF8(GetCurrentLanguage()), "frFR");
        throw GSimpleException(GErrorID::kGeneral);
    } catch (const GException&) {
    }
    EXPECT_EQ(UTF8(GetCurrentLanguage()), "enUS");
    // Asking for the language that is already current makes no change, so IsChanged is false.
    GCurrentLanguageGuard same(GString("enUS"));
    EXPECT_FALSE(same.IsChanged());
}

TEST_F(StringTables, RemovingLanguages)
{
    Register("frFR", 1, "un");
    ASSERT_TRUE(SetCurrentLanguage(GString("frFR")));
    const GString& kept = GetLocalizedString(1);
    // Removing enUS is ignored and its table stays. Removing the current frFR makes enUS current
    // again.
    RemoveLanguage(GString("enUS"));
    EXPECT_NE(FindLanguageTable(GString("enUS")), nullptr);
    RemoveLanguage(GString("frFR"));
    EXPECT_EQ(UTF8(GetCurrentLanguage()), "enUS");
    EXPECT_EQ(UTF8(kept), "un");                             // texts handed out stay valid
    EXPECT_EQ(FindLanguageTable(GString("frFR")), nullptr);  // forgotten
}

TEST_F(StringTables, LanguageListsLeaveOutNeutral)
{
    Register("frFR", 1, "un");
    Register("Neutral", 1, "neutral");
    WriteStringFile(1, "deDE", 1, "eins");
    WriteStringFile(2, "frFR", 1, "un");
    // Finding Neutral returns the same table that FindOrCreate gives, yet GetAllLanguages leaves
    // Neutral out. Languages from string files are listed too, each only once, after those in
    // memory.
    EXPECT_EQ(FindLanguageTable(GString("Neutral")), FindOrCreateLanguageTable(GString("Neutral")));
    EXPECT_EQ(UTF8OfEach(GetAllLanguages()), (std::vector<std::string>{"enUS", "frFR", "deDE"}));
    Register("jaJA", 1, "ichi");
    EXPECT_EQ(GetAllLanguageCount(), 3);  // built once per start
}

TEST_F(StringTables, TableTextsCanBeCopied)
{
    GHashTable<int32, GString> texts;
    texts.Insert(1, GString("stale"));
    // Copying replaces the target's old content: the stale entry for id 1 is gone, and the count
    // is that of the enUS table alone.
    CopyStringTableTexts(*FindLanguageTable(GString("enUS")), texts);
    EXPECT_EQ(texts.GetCount(), 149);
    EXPECT_EQ(UTF8(*texts.Lookup(GErrorID::kBufferTooLong)), "Buffer too long");
    EXPECT_EQ(texts.Lookup(1), nullptr);
}

TEST_F(StringTables, PreferredLanguageComesFromTheLocale)
{
    struct Case {
        const char* language;
        const char* lang;
        const char* chosen;
    };
    // A set LANGUAGE wins over LANG, and an empty LANGUAGE is passed over in favor of LANG. A
    // language that is not available, or the C locale, falls back to enUS.
    const Case cases[] = {
        {"", "fr_FR.UTF-8", "frFR"},
        {"de_DE:fr_FR", "fr_FR.UTF-8", "deDE"},
        {"", "C", "enUS"},
        {"", "ja_JP.UTF-8", "enUS"},
    };
    // All four locale variables are saved and unset first, so the process's own settings cannot
    // affect the choice. At the end each is put back, or unset again if it was not set before.
    const char* variables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::string> saved;
    std::vector<bool> wasSet;
    for (const char* name : variables) {
        const char* value = std::getenv(name);
        wasSet.push_back(value != nullptr);
        saved.emplace_back(value ? value : "");
        unsetenv(name);
    }
    GTable<GString> available;
    for (const char* code : {"enUS", "frFR", "deDE"})
        available.Append(GString(code));
    for (const Case& c : cases) {
        setenv("LANGUAGE", c.language, 1);
        setenv("LANG", c.lang, 1);
        GString chosen;
        GetPreferredLanguage(available, chosen);
        EXPECT_EQ(UTF8(chosen), c.chosen) << c.language << " / " << c.lang;
    }
    for (size_t i = 0; i < saved.size(); ++i) {
        if (wasSet[i])
            setenv(variables[i], saved[i].c_str(), 1);
        else
            unsetenv(variables[i]);
    }
}

}  // namespace
