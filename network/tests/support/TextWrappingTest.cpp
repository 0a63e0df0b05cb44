/*
 * Tests the text clean-up in NormalizeAndWrapText, which turns every line end into a line feed,
 * trims whitespace at both ends and breaks lines that grow too long, and the IsBreakCharacter test
 * that the wrapping uses.
 */
#include "network/support/TextWrapping.h"

#include <gtest/gtest.h>

TEST(TextWrapping, LineEndsBecomeLineFeedsAndEndsAreTrimmed)
{
    EXPECT_EQ(NormalizeAndWrapText("  a\r\nb\rc\nd \t"), "a\nb\nc\nd");
}

TEST(TextWrapping, LongLinesBreakAtSpaceOrAfterPunctuation)
{
    // Eighty x's before a space force a break there, seventy-nine do not; the break replaces the
    // space, tab or no-break space, follows punctuation, is skipped in a word with no break point,
    // and a line feed restarts the count.
    const QString word79(79, QLatin1Char('x'));
    const QString word80(80, QLatin1Char('x'));
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {word79 + " word", word79 + " word"},
        {word80 + " word", word80 + "\nword"},
        {word80 + "y,z", word80 + "y,\nz"},
        {word80 + "/z", word80 + "/\nz"},
        {QString(100, QLatin1Char('x')), QString(100, QLatin1Char('x'))},
        {word80 + "\n" + word79 + " z", word80 + "\n" + word79 + " z"},
        {word80 + "\tz", word80 + "\nz"},
        {word80 + QChar(0xA0) + "z", word80 + "\nz"},
        {word80 + "\r\n" + word79 + " z", word80 + "\n" + word79 + " z"},
        {word80 + "xy z", word80 + "xy\nz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeAndWrapText(c.text), c.expected) << c.text.toStdString();
}

TEST(TextWrapping, BreakCharacters)
{
    // Space is not a break character; it is handled apart from punctuation.
    for (QChar c : {QChar('.'), QChar(','), QChar('\\'), QChar('/'), QChar('!')})
        EXPECT_TRUE(IsBreakCharacter(c)) << c.toLatin1();
    for (QChar c : {QChar('a'), QChar(' '), QChar('7')})
        EXPECT_FALSE(IsBreakCharacter(c)) << c.toLatin1();
}
