/*
 * Tests the conversions between Qt strings, byte arrays, string lists and paths and the
 * foundation's GString, GBuffer, GTable, GInternedName and GPathName types, mostly as round trips
 * that must give back the input. Each test covers one concern: characters kept or composed to NFC,
 * line ends and embedded zeros, raw bytes, list order, null versus empty names, path
 * normalisation, and localized lookups through a string table the test adds itself.
 */
#include "network/support/QtConversions.h"

#include "foundation/core/GStringTables.h"

#include <gtest/gtest.h>

namespace {

QString FromUtf16(const char16_t* text, int length)
{
    return QString::fromUtf16(text, length);
}

}  // namespace

TEST(QtConversions, StringRoundTripKeepsEveryCharacter)
{
    // The cases are null, ASCII, two- and three-byte UTF-8, a character outside the BMP, a leading
    // byte order mark and a decomposed e with combining acute; with false as the second argument
    // none of them may change.
    const QString texts[] = {QString(),
                             "plain",
                             QString::fromUtf8("J\xc3\xb6rg \xe2\x82\xac"),
                             FromUtf16(u"clef \U0001D11E", 7),
                             FromUtf16(u"\uFEFFmark", 5),
                             FromUtf16(u"e\u0301", 2)};
    for (const QString& text : texts)
        EXPECT_EQ(GStringToQString(QStringToGString(text, false)), text) << text.toStdString();
}

TEST(QtConversions, KeepComposesToNfc)
{
    const QString decomposed = FromUtf16(u"e\u0301", 2);
    // With true the two units e plus U+0301 come back as the single precomposed é.
    EXPECT_EQ(GStringToQString(QStringToGString(decomposed, true)), FromUtf16(u"\u00e9", 1));
}

TEST(QtConversions, TextBackToQtHasLineFeedsAndEndsAtZero)
{
    // Each \r\n, lone \r and lone \n becomes one line feed, so "d\r\r\n" gives two: one for the
    // lone \r, one for the pair.
    const QString lines = "a\r\nb\rc\nd\r\r\n";
    const QString expected = "a\nb\nc\nd\n\n";
    EXPECT_EQ(GStringToQString(QStringToGString(lines, false)), expected);
    EXPECT_EQ(GBufferToQString(QByteArrayToGBuffer(lines.toUtf8())), expected);

    // Text coming back to Qt ends at the first zero, both from a GString and from a GBuffer.
    const QString withZero = FromUtf16(u"ab\u0000cd", 5);
    EXPECT_EQ(GStringToQString(QStringToGString(withZero, false)), "ab");
    EXPECT_EQ(GBufferToQString(QByteArrayToGBuffer(QByteArray("ab\0cd", 5))), "ab");
}

TEST(QtConversions, BuffersKeepOrCutBytes)
{
    const QString withZero = FromUtf16(u"\u00e9b\u0000cd", 5);
    EXPECT_EQ(QStringToGBuffer(withZero).GetLength(), 3);  // two UTF-8 bytes for é, then b
    // The buffer keeps all five bytes, the zero, the invalid 0xff and the \r\n included, so
    // converting back to bytes gives raw unchanged.
    const QByteArray raw("a\0\xff\r\n", 5);
    const GBuffer copy = QByteArrayToGBuffer(raw);
    EXPECT_EQ(copy.GetLength(), 5);
    EXPECT_EQ(GBufferToQByteArray(copy), raw);
    EXPECT_EQ(GBufferToQString(QStringToGBuffer(QString::fromUtf8("J\xc3\xb6rg"))),
              QString::fromUtf8("J\xc3\xb6rg"));
}

TEST(QtConversions, ListsKeepOrder)
{
    // The empty entry in the middle checks that empty strings are neither dropped nor moved.
    const QStringList list{"first", "", "dritte \xc3\xbc"};
    const GTable<GString> table = QStringListToGStringTable(list);
    ASSERT_EQ(table.GetCount(), 3);
    EXPECT_EQ(GStringTableToQStringList(table), list);
    EXPECT_TRUE(GStringTableToQStringList(GTable<GString>()).isEmpty());
}

TEST(QtConversions, InternedNamesTellNullFromEmpty)
{
    const GInternedName none = QStringToInternedName(QString());
    const GInternedName empty = QStringToInternedName(QString(""));
    EXPECT_EQ(none.record, nullptr);
    ASSERT_NE(empty.record, nullptr);
    EXPECT_EQ(empty.record->name.GetLength(), 0);
    // The same text built two ways must give equal interned names.
    EXPECT_EQ(QStringToInternedName("Name"), QStringToInternedName(QString("Na") + "me"));
    EXPECT_TRUE(InternedNameToQString(none).isNull());
    EXPECT_FALSE(InternedNameToQString(empty).isNull());
    EXPECT_TRUE(InternedNameToQString(empty).isEmpty());
    EXPECT_EQ(InternedNameToQString(QStringToInternedName("Name")), "Name");
}

TEST(QtConversions, PathsAreNormalisedAndComeBackAsPlatformText)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {{"/tmp/a/./b/", "/tmp/a/b"},
                 {"/Users/J\xc3\xb6rg/file.txt", "/Users/J\xc3\xb6rg/file.txt"},
                 {"relative/../x", "x"}};
    // Normalising drops "." segments and the trailing slash, and ".." removes the segment before
    // it, so "relative/../x" becomes "x"; non-ASCII names come back unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(GPathNameToQString(QStringToGPathName(QString::fromUtf8(c.text), true)),
                  QString::fromUtf8(c.expected))
            << c.text;
    const QStringList paths{"/a", "/b/c"};
    const GTable<GPathName> table = QStringListToGPathNameTable(paths);
    ASSERT_EQ(table.GetCount(), 2);
    EXPECT_EQ(GPathNameTableToQStringList(table), paths);
}

// The test program runs with the foundation library started, string tables included.
TEST(QtConversions, LocalizedTextsComeFromTheStringTables)
{
    // The rows with -1 follow the row before them: 930002 finds "Second", and the list from 930001
    // holds all three rows.
    const GStringTableRow rows[] = {{930001, "First line"}, {-1, "Second"}, {-1, "Third"}};
    AddStringTable(GBuffer("enUS"), "ASCII", rows, 3, false);
    EXPECT_EQ(GetLocalizedQString(930001), "First line");
    EXPECT_EQ(GetLocalizedQStringList(930001), (QStringList{"First line", "Second", "Third"}));
    EXPECT_EQ(GetLocalizedWrappedQString(930002), "Second");
    // An id with no row gives an empty string.
    EXPECT_TRUE(GetLocalizedQString(939999).isEmpty());
}
