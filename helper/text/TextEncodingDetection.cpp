#include "helper/text/TextEncodingDetection.h"

#include <QSysInfo>
#include <QTextCodec>

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

using ScoreTable = std::array<int, 128>;  // scores of the bytes 0x80..0xFF

struct ScoreRun {
    int first;
    int last;
    int score;
};

// Every byte 0x80..0xFF scores 1 (punctuation and symbols) unless a run below says otherwise:
// 0 unassigned, no-break space and soft hyphen; 2 currency and similar signs; 3 upper-case letters;
// 4 lower-case letters.
ScoreTable BuildScores(std::initializer_list<ScoreRun> inRuns)
{
    ScoreTable table;
    table.fill(1);
    for (const ScoreRun& run : inRuns)
        for (int byte = run.first; byte <= run.last; ++byte)
            table[byte - 0x80] = run.score;
    return table;
}

// One line per score.
// clang-format off
const ScoreTable& MacRomanScores()
{
    static const ScoreTable sTable = BuildScores({
        {0xCA, 0xCA, 0}, {0xF0, 0xF0, 0},
        {0xA2, 0xA3, 2}, {0xA8, 0xAA, 2}, {0xB4, 0xB4, 2}, {0xC0, 0xC0, 2}, {0xDB, 0xDB, 2}, {0xE4, 0xE4, 2},
        {0x80, 0x86, 3}, {0xAE, 0xAF, 3}, {0xCB, 0xCE, 3}, {0xD9, 0xD9, 3}, {0xE5, 0xEF, 3}, {0xF1, 0xF4, 3},
        {0x87, 0x9F, 4}, {0xA7, 0xA7, 4}, {0xBE, 0xBF, 4}, {0xCF, 0xCF, 4}, {0xD8, 0xD8, 4},
    });
    return sTable;
}

// Code page 1252.
const ScoreTable& WindowsLatin1Scores()
{
    static const ScoreTable sTable = BuildScores({
        {0x81, 0x81, 0}, {0x8D, 0x8D, 0}, {0x8F, 0x90, 0}, {0x9D, 0x9D, 0}, {0xA0, 0xA0, 0}, {0xAD, 0xAD, 0},
        {0x80, 0x80, 2}, {0x89, 0x89, 2}, {0x99, 0x99, 2}, {0xA2, 0xA3, 2}, {0xA5, 0xA5, 2}, {0xA9, 0xA9, 2},
            {0xAE, 0xAE, 2}, {0xBF, 0xBF, 2},
        {0x8A, 0x8A, 3}, {0x8C, 0x8C, 3}, {0x8E, 0x8E, 3}, {0x9A, 0x9A, 3}, {0x9E, 0x9F, 3}, {0xC0, 0xD6, 3},
            {0xD8, 0xDD, 3},
        {0x9C, 0x9C, 4}, {0xDF, 0xF6, 4}, {0xF8, 0xFD, 4}, {0xFF, 0xFF, 4},
    });
    return sTable;
}
// clang-format on

QString Decode(const char* inCodecName, const char* inBytes, int inLength)
{
    QTextCodec* codec = CodecForName(inCodecName);
    if (!codec)
        return QString();
    QTextCodec::ConverterState state;
    return codec->toUnicode(inBytes, inLength, &state);
}

QString Decode(const char* inCodecName, const QByteArray& inData)
{
    return Decode(inCodecName, inData.constData(), inData.size());
}

QByteArray Encode(const char* inCodecName, const QString& inText)
{
    QTextCodec* codec = CodecForName(inCodecName);
    if (!codec)
        return QByteArray();
    QTextCodec::ConverterState state;
    return codec->fromUnicode(inText.constData(), inText.size(), &state);
}

// Qt decodes the Unicode encodings itself and counts what is invalid; it takes every other codec
// from ICU, whose converters put U+FFFD in place of invalid bytes without counting them.
bool CountsInvalidCharacters(const QTextCodec& inCodec)
{
    // UTF-8, UTF-16BE, UTF-16LE, UTF-16, UTF-32, UTF-32BE, UTF-32LE.
    static const std::array<int, 7> sQtsOwn = {106, 1013, 1014, 1015, 1017, 1018, 1019};
    return std::find(sQtsOwn.begin(), sQtsOwn.end(), inCodec.mibEnum()) != sQtsOwn.end();
}

// A U+FFFD in the text stands for replaced bytes unless the data spells it in the codec's own
// bytes, which only codecs of all Unicode (such as GB18030) can.
bool HasReplacedBytes(const QTextCodec& inCodec, const QString& inText, const QByteArray& inData)
{
    const int replacements = inText.count(QChar::ReplacementCharacter);
    if (replacements == 0)
        return false;
    const QChar replacement(QChar::ReplacementCharacter);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QByteArray spelled = inCodec.fromUnicode(&replacement, 1, &state);
    return inCodec.toUnicode(spelled) != QString(replacement) || inData.count(spelled) < replacements;
}

// Qt's UTF-16 decoder passes unpaired surrogates on, and its UTF-32 decoder cuts a unit beyond
// U+10FFFF into surrogates that pair with nothing.
bool HasUnpairedSurrogate(const QString& inText)
{
    for (int i = 0; i < inText.size(); ++i) {
        if (inText[i].isHighSurrogate() && i + 1 < inText.size() && inText[i + 1].isLowSurrogate())
            ++i;
        else if (inText[i].isSurrogate())
            return true;
    }
    return false;
}

// A UTF-32 unit beyond U+10FFFF or in the surrogates' range names no character, even where Qt's
// decoder makes a pair of surrogates of it. "UTF-32" without a byte-order mark is read in the
// machine's byte order, as Qt reads it.
bool HasUnitBeyondUnicode(const QTextCodec& inCodec, const QByteArray& inData)
{
    constexpr int kUtf32 = 1017;
    constexpr int kUtf32BigEndian = 1018;
    constexpr int kUtf32LittleEndian = 1019;
    const int mib = inCodec.mibEnum();
    if (mib != kUtf32 && mib != kUtf32BigEndian && mib != kUtf32LittleEndian)
        return false;
    bool bigEndian = mib == kUtf32BigEndian;
    if (mib == kUtf32)
        bigEndian = inData.startsWith(QByteArray("\x00\x00\xFE\xFF", 4))
                    || (!inData.startsWith(QByteArray("\xFF\xFE\x00\x00", 4))
                        && QSysInfo::ByteOrder == QSysInfo::BigEndian);
    for (int at = 0; at + 4 <= inData.size(); at += 4) {
        uint32_t unit = 0;
        for (int k = 0; k < 4; ++k)
            unit |= uint32_t(static_cast<unsigned char>(inData[at + k])) << (bigEndian ? 24 - 8 * k : 8 * k);
        if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF))
            return true;
    }
    return false;
}

// ICU's converters for the Windows code pages 1250 to 1258 decode the bytes these code pages leave
// unassigned (as C1 controls, 0xAA of windows-1253 as U+00AA); glibc's converters follow the code
// pages as published and refuse them. Where glibc has no such converter, ICU's reading stands.
bool HasUnassignedWindowsByte(const QTextCodec& inCodec, const QByteArray& inData)
{
    const int mib = inCodec.mibEnum();
    if (mib < 2250 || mib > 2258)
        return false;
    const QByteArray name = "WINDOWS-" + QByteArray::number(mib - 2250 + 1250);
    iconv_t converter = iconv_open("UTF-8", name.constData());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    std::array<bool, 128> checked{};
    bool unassigned = false;
    for (int i = 0; i < inData.size() && !unassigned; ++i) {
        const unsigned char byte = static_cast<unsigned char>(inData[i]);
        if (byte < 0x80 || checked[byte - 0x80])
            continue;
        checked[byte - 0x80] = true;
        char in = static_cast<char>(byte);
        char out[8];
        char* input = &in;
        char* output = out;
        std::size_t inputLeft = 1;
        std::size_t outputLeft = sizeof out;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        unassigned =
            iconv(converter, &input, &inputLeft, &output, &outputLeft) == static_cast<std::size_t>(-1);
    }
    iconv_close(converter);
    return unassigned;
}

// A negative length means "up to the terminating zero byte".
QByteArray BytesOf(const char* inBytes, int inLength)
{
    if (!inBytes)
        return QByteArray();
    return QByteArray(inBytes, inLength < 0 ? int(std::strlen(inBytes)) : inLength);
}

}  // namespace

bool HasUtf16ByteOrderMark(const QByteArray& inData)
{
    return inData.size() >= 2 && (inData.startsWith("\xFF\xFE") || inData.startsWith("\xFE\xFF"));
}

bool HasUtf8ByteOrderMark(const QByteArray& inData)
{
    return inData.size() >= 3 && inData.startsWith("\xEF\xBB\xBF");
}

bool IsValidInCodec(const QByteArray& inCodecName, const QByteArray& inData)
{
    QTextCodec* codec = QTextCodec::codecForName(inCodecName);
    if (!codec)
        return false;
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(inData.constData(), inData.size(), &state);
    // A sequence cut off at the end counts too: read as valid, a Latin-1 text ending in an accented
    // letter would lose that letter.
    if (state.invalidChars != 0 || state.remainingChars != 0)
        return false;
    if (HasUnpairedSurrogate(text) || HasUnitBeyondUnicode(*codec, inData))
        return false;
    if (CountsInvalidCharacters(*codec))
        return true;
    // ICU keeps a cut-off sequence to itself; a line feed after it shows it as invalid.
    const QString afterTheEnd = codec->toUnicode("\n", 1, &state);
    return !afterTheEnd.contains(QChar::ReplacementCharacter) && !HasReplacedBytes(*codec, text, inData)
           && !HasUnassignedWindowsByte(*codec, inData);
}

bool IsValidUtf8(const QByteArray& inData)
{
    return IsValidInCodec("UTF-8", inData);
}

bool LooksLikeMacRoman(const QByteArray& inData)
{
    const ScoreTable& mac = MacRomanScores();
    const ScoreTable& windows = WindowsLatin1Scores();
    int sum = 0;
    for (char c : inData) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            sum += mac[byte - 0x80] - windows[byte - 0x80];
    }
    return sum > 1;
}

QTextCodec* CodecForName(const char* inName)
{
    return QTextCodec::codecForName(inName);
}

QString DecodeDetected(const QByteArray& inData)
{
    if (HasUtf16ByteOrderMark(inData))
        return Decode("UTF-16", inData);
    if (HasUtf8ByteOrderMark(inData) || IsValidUtf8(inData))
        return Decode("UTF-8", inData);
    if (LooksLikeMacRoman(inData))
        return Decode("Apple Roman", inData);
    return QString::fromLatin1(inData);
}

QString DecodeDetected(const char* inBytes, int inLength)
{
    return DecodeDetected(BytesOf(inBytes, inLength));
}

QString DecodeUtf16OrUtf8(const QByteArray& inData)
{
    return Decode(HasUtf16ByteOrderMark(inData) ? "UTF-16" : "UTF-8", inData);
}

QString DecodeUtf16OrUtf8(const char* inBytes, int inLength)
{
    return DecodeUtf16OrUtf8(BytesOf(inBytes, inLength));
}

QString DecodeMacRoman(const QByteArray& inData)
{
    return Decode("Apple Roman", inData);
}

QString DecodeMacRoman(const char* inBytes, int inLength)
{
    return Decode("Apple Roman", inBytes, inLength);
}

QString DecodeShiftJis(const QByteArray& inData)
{
    return Decode("Shift-JIS", inData);
}

QString DecodeShiftJis(const char* inBytes, int inLength)
{
    return Decode("Shift-JIS", inBytes, inLength);
}

QString DecodeWithCodec(const QByteArray& inCodecName, const char* inBytes, int inLength)
{
    return Decode(inCodecName.constData(), inBytes, inLength);
}

QByteArray EncodeUtf8(const QString& inText, bool inWithByteOrderMark)
{
    const QByteArray bytes = inText.toUtf8();
    return inWithByteOrderMark ? QByteArray("\xEF\xBB\xBF") + bytes : bytes;
}

QByteArray EncodeUtf16(const QString& inText)
{
    // Qt's UTF-16 encoder writes the mark and the machine's byte order.
    return Encode("UTF-16", inText);
}

QByteArray EncodeMacRoman(const QString& inText)
{
    return Encode("Apple Roman", inText);
}

QByteArray EncodeShiftJis(const QString& inText)
{
    return Encode("Shift-JIS", inText);
}

QByteArray EncodeWithCodec(const QByteArray& inCodecName, const QString& inText)
{
    return Encode(inCodecName.constData(), inText);
}
