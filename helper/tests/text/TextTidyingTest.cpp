/*
 * Runs each file-name and path cleaner on text and compares the result through one parameterized
 * suite, since all of them take and return a QString. The cases show what each cleaner replaces
 * with "_" and what it keeps, and that SanitizeFileName turns composed letters into their
 * decomposed form. A separate test covers the UTF-8 bytes of a cleaned name and the in-place
 * control-character replacement.
 */
#include "helper/text/TextTidying.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

using Clean = QString (*)(const QString&);

// clean is the function under test, so cases for different cleaners share one suite.
struct Tidying {
    const char* name;
    Clean clean;
    QString text;
    QString result;
};

// Parameters show as their case names.
void PrintTo(const Tidying& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class FileNameCleanUp : public ::testing::TestWithParam<Tidying> {};

// Adapts the in-place ReplaceWindowsReservedCharacters to the Clean signature by working on a
// copy.
QString Reserved(const QString& inText)
{
    QString text = inText;
    ReplaceWindowsReservedCharacters(text);
    return text;
}

// Both spell the same word, the first with a precomposed accented letter and the second with a
// combining accent; SanitizeFileName must turn the first into the second.
const QString kComposed = QString::fromUtf8("caf\xC3\xA9");
const QString kDecomposed = QString::fromUtf8("cafe\xCC\x81");

TEST_P(FileNameCleanUp, Cleans)
{
    EXPECT_EQ(GetParam().clean(GetParam().text), GetParam().result);
}

// Only the Mac and Windows cleaners replace colons and slashes; the Windows path cleaner keeps the
// drive colon and both separators, and a leading "\\?\" keeps its question mark.
INSTANTIATE_TEST_SUITE_P(
    Forms, FileNameCleanUp,
    ::testing::Values(
        Tidying{"TabAndDelete", SanitizeFileName, QString("a\tb\x7F"), "a_b_"},
        Tidying{"ReplacementCharacters", SanitizeFileName, QString("a") + QChar(0xFFFD) + QChar(0xFFFC),
                "a__"},
        Tidying{"FormD", SanitizeFileName, kComposed, kDecomposed},
        Tidying{"KeepsColonAndSlash", SanitizeFileName, "a:b/c", "a:b/c"},
        Tidying{"MacColonAndSlash", SanitizeMacFileName, "a:b/c", "a_b_c"},
        Tidying{"WindowsName", SanitizeWindowsFileName, "a*b?c\"d<e>f|g:h/i\\j", "a_b_c_d_e_f_g_h_i_j"},
        Tidying{"WindowsPathKeepsSeparators", SanitizeWindowsPath, "C:\\dir/a?b", "C:\\dir/a_b"},
        Tidying{"LongPathPrefixKeepsItsQuestionMark", Reserved, "\\\\?\\C:\\a?b", "\\\\?\\C:\\a_b"},
        Tidying{"QuestionMarksWithoutPrefix", Reserved, "?a?", "_a_"},
        Tidying{"Unhide", UnhidePathComponents, "./../.x/a.b//", "_/_./_x/a.b//"}),
    [](const ::testing::TestParamInfo<Tidying>& inInfo) { return std::string(inInfo.param.name); });

TEST(FileNameCleanUpBytes, Utf8OfTheCleanName)
{
    // The bytes are the UTF-8 of the decomposed form, not of the text as given.
    EXPECT_EQ(SanitizeFileNameUtf8(kComposed), QByteArray("cafe\xCC\x81"));
    QString text("x\ny");
    ReplaceControlCharacters(text);
    EXPECT_EQ(text, "x_y");
}

}  // namespace
