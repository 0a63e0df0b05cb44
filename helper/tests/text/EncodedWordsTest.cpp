/*
 * Checks DecodeEncodedWords on words that decode, fall back to Latin-1 or leave the input
 * unchanged, then the search for words inside free text, and last EncodeEncodedWords' folding into
 * words of at most 40 bytes. Each encoded result is decoded back to the original.
 */
#include "helper/text/EncodedWords.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <ostream>

namespace {

struct Decoding {
    const char* name;
    QByteArray bytes;
    QString text;
};

// Parameters show as their case names.
void PrintTo(const Decoding& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class EncodedWordDecoding : public ::testing::TestWithParam<Decoding> {};

// Built from its UTF-8 bytes, so the expectations do not depend on how the source file itself is
// encoded.
const QString kCafe = QString::fromUtf8("caf\xC3\xA9");

TEST_P(EncodedWordDecoding, Decodes)
{
    // False reads the parts outside encoded words as UTF-8 rather than in the local 8-bit
    // encoding.
    EXPECT_EQ(DecodeEncodedWords(GetParam().bytes, false), GetParam().text);
}

// A malformed word anywhere sends the whole input back undecoded, as the BrokenHex, Unclosed,
// NoEncoding and EmptyCharset cases show. In FoldedLines the CR LF is removed first, so the fold's
// lone space sits between two words and is dropped like any other space-only gap.
INSTANTIATE_TEST_SUITE_P(
    Words, EncodedWordDecoding,
    ::testing::Values(
        // An underscore in Q-encoded text is a space.
        Decoding{"QUnderscoreIsSpace", "=?utf-8?Q?a_b?=", "a b"},
        Decoding{"QHexBytes", "=?UTF-8?Q?caf=C3=A9?=", kCafe},
        Decoding{"LowerCaseB", "=?utf-8?b?Y2Fmw6k=?=", kCafe},
        Decoding{"TwoBWordsSeparatedBySpace", "=?utf-8?B?SGVsbG8=?= =?utf-8?B?V29ybGQ=?=", "HelloWorld"},
        Decoding{"WordBetweenKeepsItsSpaces",
                 "=?utf-8?B?SGVsbG8=?= and =?utf-8?B?V29ybGQ=?=", "Hello and World"},
        Decoding{"FoldedLines", "=?utf-8?B?SGVs?=\r\n =?utf-8?B?bG8=?=", "Hello"},
        Decoding{"AsciiCharsetReadsLatin1", "=?US-ASCII?Q?caf=E9?=", kCafe},
        Decoding{"UnknownCharsetReadsLatin1", "=?x-unknown?Q?caf=E9?=", kCafe},
        Decoding{"Latin1Charset", "=?ISO-8859-1?Q?caf=E9?=", kCafe},
        Decoding{"BrokenHexLeftUnchanged", "x =?utf-8?Q?a=4x?=", "x =?utf-8?Q?a=4x?="},
        Decoding{"UnclosedLeftUnchanged", "=?utf-8?Q?abc", "=?utf-8?Q?abc"},
        Decoding{"NoEncodingLeftUnchanged", "=?utf-8?X?abc?=", "=?utf-8?X?abc?="},
        Decoding{"EmptyCharsetLeftUnchanged", "=??Q?abc?=", "=??Q?abc?="},
        Decoding{"PlainText", "plain caf\xC3\xA9", QString("plain ") + kCafe},
        // The walk goes on past a zero byte, which is kept.
        Decoding{"ZeroByteInQText", QByteArray("=?utf-8?Q?a=00b?=", 17), QString("a") + QChar(0) + "b"}),
    [](const ::testing::TestParamInfo<Decoding>& inInfo) { return std::string(inInfo.param.name); });

TEST(EncodedWords, FoundInText)
{
    // Only space-only stretches between matches are dropped; "Subject: " and " now" keep their
    // spaces, and text without a word comes back as it was.
    EXPECT_EQ(DecodeEncodedWordsInText("Subject: =?UTF-8?Q?caf=C3=A9?= now"), "Subject: " + kCafe + " now");
    EXPECT_EQ(DecodeEncodedWordsInText("no words here"), "no words here");
    EXPECT_EQ(DecodeEncodedWordsInText("=?utf-8?B?SGVsbG8=?=   =?utf-8?B?V29ybGQ=?="), "HelloWorld");
}

TEST(EncodedWords, EncodesFoldedAtFortyBytes)
{
    const QByteArray fifty = QByteArray(50, 'a');
    const QByteArray encoded = EncodeEncodedWords(QString(fifty), "utf-8");
    const QList<QByteArray> words = encoded.split('\n');
    ASSERT_EQ(words.size(), 2);
    // Splitting on LF leaves the CR at the end of the first word and the fold's space at the start
    // of the second: 50 bytes become a 40-byte word and a 10-byte one.
    EXPECT_EQ(words[0], "=?utf-8?B?" + QByteArray(40, 'a').toBase64() + "?=\r");
    EXPECT_EQ(words[1], " =?utf-8?B?" + QByteArray(10, 'a').toBase64() + "?=");
    EXPECT_EQ(DecodeEncodedWords(encoded, false), QString(fifty));

    // Two-byte characters are never split: "a" and 19 of them fill 39 bytes, the 20th starts a word.
    const QString mixed = "a" + QString(20, QChar(0xE9));
    const QByteArray folded = EncodeEncodedWords(mixed, "utf-8");
    const QList<QByteArray> parts = folded.split('\n');
    ASSERT_EQ(parts.size(), 2);
    // mid(10, size - 13) skips the 10 bytes of "=?utf-8?B?" and the 3 of "?=\r", leaving the first
    // word's base64 text; it holds 1 + 19 × 2 = 39 bytes, since the 20th two-byte character would
    // have made 41.
    EXPECT_EQ(QByteArray::fromBase64(parts[0].mid(10, parts[0].size() - 13)).size(), 39);
    EXPECT_EQ(DecodeEncodedWords(folded, false), mixed);

    // Any charset but the exact "utf-8" goes through QTextCodec; in ISO-8859-1 the accented letter
    // is one byte, so the single word carries 4 bytes.
    EXPECT_EQ(EncodeEncodedWords(kCafe, "ISO-8859-1"),
              "=?ISO-8859-1?B?" + QByteArray("caf\xE9").toBase64() + "?=");
    // Empty text yields no word at all, not a word with an empty payload.
    EXPECT_EQ(EncodeEncodedWords(QString(), "utf-8"), QByteArray());
}

}  // namespace
