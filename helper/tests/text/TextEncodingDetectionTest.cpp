/*
 * Checks the order in which DecodeDetected picks a reading (UTF-16 mark, then UTF-8 mark or valid
 * UTF-8, then the Mac Roman score, else Latin-1), the byte-order-mark tests, and IsValidInCodec
 * across many codecs. The validity cases probe the gaps IsValidInCodec closes beyond Qt's own
 * count of invalid characters: bytes cut off at the end, unpaired surrogates, UTF-32 units beyond
 * Unicode, and unassigned Windows bytes. The last test runs the fixed-codec decoders and encoders,
 * including what an unknown codec name gives.
 */
#include "helper/text/TextEncodingDetection.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

// A case: the bytes, whether LooksLikeMacRoman must accept them, and the text DecodeDetected must
// return.
struct Detection {
    const char* name;
    QByteArray bytes;
    bool macRoman;
    QString text;
};

// Parameters show as their case names.
void PrintTo(const Detection& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class TextDetection : public ::testing::TestWithParam<Detection> {};

TEST_P(TextDetection, ScoresAndDecodes)
{
    EXPECT_EQ(LooksLikeMacRoman(GetParam().bytes), GetParam().macRoman);
    EXPECT_EQ(DecodeDetected(GetParam().bytes), GetParam().text);
    // The pointer overload gets the size explicitly, so the zero bytes in the UTF-16 cases are
    // kept rather than ending the data as a negative length would.
    EXPECT_EQ(DecodeDetected(GetParam().bytes.constData(), GetParam().bytes.size()), GetParam().text);
}

// LooksLikeMacRoman is asked even where an earlier rule decides the reading: for the Utf8 case C3
// scores 1 - 3 and A9 scores 2 - 2, a sum of -2. Empty data is valid UTF-8 and decodes to an empty
// string; a UTF-16 mark with nothing after it decodes to empty text, and the UTF-8 mark is not
// kept in the text.
INSTANTIATE_TEST_SUITE_P(
    MacRomanAgainstWindows1252, TextDetection,
    ::testing::Values(
        // Mac Roman é è (4 + 4) against Windows Ž and an unassigned byte (3 + 0): sum 5.
        Detection{"MacRomanAccents", QByteArray("\x8E\x8F"), true, QString::fromUtf8("\xC3\xA9\xC3\xA8")},
        // Mac Roman È (3) against Windows é (4): sum -1, read as Latin-1.
        Detection{"WindowsAccent", QByteArray("\xE9"), false, QString::fromUtf8("\xC3\xA9")},
        // Mac Roman Ä (3) against the euro sign (2): a sum of 1 is not enough.
        Detection{"SumOfOne", QByteArray("\x80"), false, QString(QChar(0x80))},
        Detection{"SumOfTwo", QByteArray("\x80\x80"), true, QString::fromUtf8("\xC3\x84\xC3\x84")},
        Detection{"Empty", QByteArray(), false, QString()},
        Detection{"Utf8", QByteArray("caf\xC3\xA9"), false, QString::fromUtf8("caf\xC3\xA9")},
        Detection{"Utf8Mark", QByteArray("\xEF\xBB\xBFok"), false, QStringLiteral("ok")},
        Detection{"Utf16BigEndian", QByteArray("\xFE\xFF\x00\x41", 4), false, QStringLiteral("A")},
        Detection{"Utf16LittleEndian", QByteArray("\xFF\xFE\x41\x00", 4), false, QStringLiteral("A")},
        Detection{"LoneUtf16Mark", QByteArray("\xFF\xFE"), false, QString()}),
    [](const ::testing::TestParamInfo<Detection>& inInfo) { return std::string(inInfo.param.name); });

TEST(TextEncoding, MarksAndValidity)
{
    // A mark needs all its bytes: one byte of the UTF-16 mark or two of the UTF-8 mark is not one.
    EXPECT_TRUE(HasUtf16ByteOrderMark("\xFE\xFF"));
    EXPECT_FALSE(HasUtf16ByteOrderMark("\xFE"));
    EXPECT_TRUE(HasUtf8ByteOrderMark("\xEF\xBB\xBF"));
    EXPECT_FALSE(HasUtf8ByteOrderMark("\xEF\xBB"));
    // Empty data has nothing invalid in it, so it counts as valid UTF-8.
    EXPECT_TRUE(IsValidUtf8(QByteArray()));
    EXPECT_FALSE(IsValidUtf8("\xE9t\xE9"));
    // An unknown codec name makes IsValidInCodec answer false, just as CodecForName answers null.
    EXPECT_FALSE(IsValidInCodec("no-such-codec", "x"));
    EXPECT_EQ(CodecForName("no-such-codec"), nullptr);
}

// A case: the codec name, the bytes, and whether IsValidInCodec must accept them in that codec.
struct Validity {
    const char* name;
    QByteArray codec;
    QByteArray bytes;
    bool valid;
};

void PrintTo(const Validity& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class CodecValidity : public ::testing::TestWithParam<Validity> {};

TEST_P(CodecValidity, JudgesByWhatTheCodecMakesOfTheBytes)
{
    // Checked first because IsValidInCodec answers false for an unknown codec; without this, a
    // missing codec would pass every case that expects false.
    ASSERT_NE(CodecForName(GetParam().codec.constData()), nullptr) << GetParam().codec.constData();
    EXPECT_EQ(IsValidInCodec(GetParam().codec, GetParam().bytes), GetParam().valid);
}

// Qt takes every codec but the Unicode encodings from ICU, whose converters count nothing invalid.
INSTANTIATE_TEST_SUITE_P(
    Codecs, CodecValidity,
    ::testing::Values(
        Validity{"ShiftJisInvalidLeadBytes", "Shift-JIS", QByteArray("\xFF\xFF"), false},
        Validity{"ShiftJisCutOffAtTheEnd", "Shift-JIS", QByteArray("a\x82"), false},
        Validity{"ShiftJisHiragana", "Shift-JIS", QByteArray("\x82\xA0"), true},
        // Two byte pairs for one character: the encoder writes the other pair, yet both are valid.
        Validity{"ShiftJisSecondPairOfOneCharacter", "Shift-JIS", QByteArray("\x87\x90"), true},
        Validity{"ShiftJisEmpty", "Shift-JIS", QByteArray(), true},
        Validity{"EucJpInvalid", "EUC-JP", QByteArray("\xFF\xFE\xFD"), false},
        Validity{"EucJpCutOffAtTheEnd", "EUC-JP", QByteArray("\xA4"), false},
        Validity{"EucJpHiragana", "EUC-JP", QByteArray("\xA4\xA2"), true},
        Validity{"Iso8859_8Unassigned", "ISO-8859-8", QByteArray("\xBF"), false},
        Validity{"Iso8859_8Alef", "ISO-8859-8", QByteArray("\xE0"), true},
        Validity{"Windows1255Unassigned", "windows-1255", QByteArray("\xFF"), false},
        Validity{"Iso2022JpCutOffInTwoByteMode", "ISO-2022-JP", QByteArray("\x1B$B\x30"), false},
        Validity{"Iso2022JpKanji", "ISO-2022-JP", QByteArray("\x1B$B\x30\x21\x1B(B"), true},
        Validity{"Gb18030Invalid", "GB18030", QByteArray("\xFF\xFF"), false},
        Validity{"Gb18030ReplacementCharacterItself", "GB18030", QByteArray("\x84\x31\xA4\x37"), true},
        Validity{"Gb18030ReplacementCharacterAndAnInvalidByte", "GB18030", QByteArray("\x84\x31\xA4\x37\xFF"),
                 false},
        Validity{"AppleRomanEveryByte", "Apple Roman", QByteArray("\xFF\x80"), true},
        Validity{"Utf8Invalid", "UTF-8", QByteArray("\xE9t\xE9"), false},
        Validity{"Utf8CutOffAtTheEnd", "UTF-8", QByteArray("caf\xC3"), false},
        Validity{"Utf8ReplacementCharacterItself", "UTF-8", QByteArray("\xEF\xBF\xBD"), true},
        Validity{"Utf16BigEndianReplacementCharacterItself", "UTF-16",
                 QByteArray("\xFE\xFF\x00\x41\xFF\xFD", 6), true},
        Validity{"Utf16CutOffAtTheEnd", "UTF-16LE", QByteArray("A\x00B", 3), false},
        Validity{"Utf16LittleEndianPair", "UTF-16LE", QByteArray("\x3D\xD8\x00\xDE", 4), true},
        Validity{"Utf16LittleEndianUnpairedHighSurrogate", "UTF-16LE", QByteArray("\x00\xD8\x41\x00", 4),
                 false},
        Validity{"Utf16BigEndianUnpairedLowSurrogate", "UTF-16BE", QByteArray("\x00\x41\xDC\x00", 4), false},
        Validity{"Utf16BigEndianSurrogatesInTheWrongOrder", "UTF-16BE", QByteArray("\xDE\x00\xD8\x3D", 4),
                 false},
        Validity{"Utf16HighSurrogateCutOffAtTheEnd", "UTF-16", QByteArray("\xFF\xFE\x41\x00\x3D\xD8", 6),
                 false},
        Validity{"Utf32LargestCharacter", "UTF-32BE", QByteArray("\x00\x10\xFF\xFF", 4), true},
        Validity{"Utf32BeyondUnicode", "UTF-32BE", QByteArray("\x00\x11\x00\x00", 4), false},
        Validity{"Utf32LittleEndianBeyondUnicode", "UTF-32LE", QByteArray("\x00\x00\x11\x00", 4), false},
        Validity{"Utf32WithMarkBeyondUnicode", "UTF-32", QByteArray("\x00\x00\xFE\xFF\x00\x11\x00\x00", 8),
                 false},
        // Qt reads the pair of surrogate units as the one character they would make in UTF-16.
        Validity{"Utf32SurrogateUnits", "UTF-32BE", QByteArray("\x00\x00\xD8\x3D\x00\x00\xDE\x00", 8), false},
        // 0x04010000 wraps around into the surrogates of U+10000 in Qt's decoder.
        Validity{"Utf32FarBeyondUnicode", "UTF-32BE", QByteArray("\x04\x01\x00\x00", 4), false},
        Validity{"Windows1253Unassigned", "windows-1253", QByteArray("\xAA"), false},
        Validity{"Windows1253UnassignedAmongLetters", "windows-1253", QByteArray("\xE1\xD2\xE2"), false},
        Validity{"Windows1253AlphaWithTonos", "windows-1253", QByteArray("\xA2\xDC"), true},
        Validity{"Windows1252UnassignedControlPosition", "windows-1252", QByteArray("\x81"), false},
        Validity{"Windows1252EuroSign", "windows-1252", QByteArray("\x80"), true}),
    [](const ::testing::TestParamInfo<Validity>& inInfo) { return std::string(inInfo.param.name); });

TEST(TextEncoding, DecodersAndEncoders)
{
    const QString cafe = QString::fromUtf8("caf\xC3\xA9");
    // With the flag, EF BB BF goes before the UTF-8 bytes; without it, the bytes are the plain
    // UTF-8.
    EXPECT_EQ(EncodeUtf8(cafe, true), QByteArray("\xEF\xBB\xBF"
                                                 "caf\xC3\xA9"));
    EXPECT_EQ(EncodeUtf8(cafe, false), QByteArray("caf\xC3\xA9"));
    // EncodeUtf16 writes the machine's byte order after its mark, so these expected bytes are
    // those of a little-endian machine.
    EXPECT_EQ(EncodeUtf16(QStringLiteral("A")), QByteArray("\xFF\xFE\x41\x00", 4));
    EXPECT_EQ(DecodeUtf16OrUtf8(EncodeUtf16(cafe)), cafe);
    // A length of -1 reads up to the terminating zero byte; with no UTF-16 mark the bytes are read
    // as UTF-8.
    EXPECT_EQ(DecodeUtf16OrUtf8("caf\xC3\xA9", -1), cafe);
    EXPECT_EQ(DecodeMacRoman(EncodeMacRoman(cafe)), cafe);
    // The accented letter is the single byte 0x8E in Mac Roman, the same byte the score table
    // counts as a lower-case letter.
    EXPECT_EQ(EncodeMacRoman(cafe), QByteArray("caf\x8E"));
    const QString japanese = QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC");
    // The text must come back unchanged after a round trip through Shift-JIS.
    EXPECT_EQ(DecodeShiftJis(EncodeShiftJis(japanese)), japanese);
    EXPECT_EQ(DecodeWithCodec("ISO-8859-1", "caf\xE9", 4), cafe);
    EXPECT_EQ(EncodeWithCodec("ISO-8859-1", cafe), QByteArray("caf\xE9"));
    // An unknown codec gives empty results both ways rather than failing.
    EXPECT_EQ(EncodeWithCodec("no-such-codec", cafe), QByteArray());
    EXPECT_EQ(DecodeWithCodec("no-such-codec", "x", 1), QString());
}

}  // namespace
