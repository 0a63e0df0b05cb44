/*
 * Decodes and encodes the encoded words of mail headers. Decoding removes all CR and LF, then cuts
 * each word at its second '?', third '?' and closing "?="; DecodeWord splits it into charset, Q or
 * B marker and text, decodes the text (Q through DecodeQ, B through base64) and reads the bytes in
 * the charset. Any word that fails there sends the whole input back undecoded, and space-only
 * stretches between words are dropped. The text search matches candidate words with a regular
 * expression and hands each to the byte decoder. Encoding fills B words of at most 40 bytes, one
 * UTF-16 unit at a time.
 */
#include "helper/text/EncodedWords.h"

#include "foundation/core/GHexBuffer.h"

#include <QRegularExpression>
#include <QTextCodec>

namespace {

// Payload bytes per encoded word before base64: 40 bytes become 56 base64 characters.
constexpr int kMaxWordBytes = 40;

// Only the plain space counts as a space here; a tab or any other character makes the text worth
// keeping.
bool HasNonSpace(const QString& inText)
{
    for (QChar c : inText)
        if (c != QLatin1Char(' '))
            return true;
    return false;
}

// Drops empty text and runs of spaces, such as the gaps between adjacent encoded words.
void AppendUnlessOnlySpaces(QString& ioResult, const QString& inText)
{
    if (HasNonSpace(inText))
        ioResult += inText;
}

// Q encoding: "=XX" is a byte and "_" a space; a "=" without two hexadecimal digits is malformed.
bool DecodeQ(const QByteArray& inText, QByteArray& outBytes)
{
    outBytes.clear();
    for (int i = 0; i < inText.size(); ++i) {
        const char c = inText[i];
        if (c == '=') {
            // i + 2 >= size means fewer than two characters follow the '='; in "a=4x" the 'x' is
            // not a hex digit, so the whole word is malformed.
            if (i + 2 >= inText.size() || !IsHexDigit(uint8(inText[i + 1]))
                || !IsHexDigit(uint8(inText[i + 2])))
                return false;
            outBytes += char(HexDigitsToByte(uint8(inText[i + 1]), uint8(inText[i + 2])));
            i += 2;
        } else {
            // Every other byte is copied as it stands, zero bytes included.
            outBytes += c == '_' ? ' ' : c;
        }
    }
    return true;
}

enum class Encoding { kNone, kQ, kB };

// The position of the encoding marker in the word, Q markers first.
int FindMarker(const QByteArray& inWord, Encoding& outEncoding)
{
    // Q markers are searched before B, so a word holding both "?Q?" and "?B?" is read as Q.
    for (const char* marker : {"?Q?", "?q?"}) {
        const int at = inWord.indexOf(marker);
        if (at >= 0) {
            outEncoding = Encoding::kQ;
            return at;
        }
    }
    for (const char* marker : {"?B?", "?b?"}) {
        const int at = inWord.indexOf(marker);
        if (at >= 0) {
            outEncoding = Encoding::kB;
            return at;
        }
    }
    outEncoding = Encoding::kNone;
    return -1;
}

// One whole encoded word as text; false when it is malformed.
bool DecodeWord(const QByteArray& inWord, QString& outText)
{
    Encoding encoding;
    const int marker = FindMarker(inWord, encoding);
    // At least one byte must follow the three-byte marker, or there is no text part at all.
    if (encoding == Encoding::kNone || inWord.size() - marker < 4)
        return false;
    const QByteArray charset = inWord.mid(2, marker - 2);
    const int textStart = marker + 3;
    // The text runs from after the marker to before the closing "?="; qMax keeps the length from
    // going negative.
    const QByteArray text = inWord.mid(textStart, qMax(0, inWord.size() - 2 - textStart));
    QByteArray bytes;
    if (encoding == Encoding::kB)
        bytes = QByteArray::fromBase64(text);
    else if (!DecodeQ(text, bytes))
        return false;
    if (charset.isEmpty())
        return false;
    QTextCodec* codec = QTextCodec::codecForName(charset);
    // An unknown charset, or any charset name containing "ascii", reads the bytes as Latin-1, so
    // "=E9" still gives an accented letter under US-ASCII.
    if (!codec || QString::fromLatin1(charset).contains(QLatin1String("ascii"), Qt::CaseInsensitive))
        outText = QString::fromLatin1(bytes);
    else
        outText = codec->toUnicode(bytes);
    return true;
}

}  // namespace

QString DecodeEncodedWords(const QByteArray& inBytes, bool inLocal8Bit)
{
    // Without "=?" nothing can be an encoded word, so the bytes are only read as text.
    if (inBytes.isEmpty() || !inBytes.contains("=?"))
        return inLocal8Bit ? QString::fromLocal8Bit(inBytes) : QString::fromUtf8(inBytes);
    // Kept for the failure returns, and always read as UTF-8, even when inLocal8Bit is set.
    const QString undecoded = QString::fromUtf8(inBytes);
    QByteArray work = inBytes;
    // Removing every CR and LF joins folded lines; the fold's leading space then lies between two
    // words and is dropped.
    work.replace('\n', QByteArray()).replace('\r', QByteArray());
    QString result;
    for (;;) {
        const int start = work.indexOf("=?");
        if (start < 0) {
            AppendUnlessOnlySpaces(result, QString::fromUtf8(work));
            return result;
        }
        AppendUnlessOnlySpaces(result, QString::fromUtf8(work.left(start)));
        work.remove(0, start);
        // The second '?' is searched from index 2, past the "=?"; if it, the third '?' or the
        // closing "?=" is missing, the input is treated as malformed.
        const int charsetEnd = work.indexOf('?', 2);
        const int encodingEnd = charsetEnd < 0 ? -1 : work.indexOf('?', charsetEnd + 1);
        const int end = encodingEnd < 0 ? -1 : work.indexOf("?=", encodingEnd + 1);
        if (end < 0)
            return undecoded;
        const QByteArray word = work.left(end + 2);
        QString text;
        if (!DecodeWord(word, text))
            return undecoded;
        result += text;
        work.remove(0, word.size());
    }
}

QString DecodeEncodedWordsInText(const QString& inText)
{
    static const QRegularExpression sWord(QStringLiteral("=\\?.+?(\\?|\\*).+?\\?.+?\\?="),
                                          QRegularExpression::MultilineOption);
    QString result;
    int done = 0;
    bool found = false;
    QRegularExpressionMatchIterator matches = sWord.globalMatch(inText);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        found = true;
        AppendUnlessOnlySpaces(result, inText.mid(done, match.capturedStart() - done));
        // Each match goes through the byte decoder as UTF-8, so a match that fails to decode comes
        // back as its own text.
        result += DecodeEncodedWords(match.captured().toUtf8(), false);
        done = match.capturedEnd();
    }
    // Without a match the text is returned untouched, space runs included.
    if (!found)
        return inText;
    AppendUnlessOnlySpaces(result, inText.mid(done));
    return result;
}

QByteArray EncodeEncodedWords(const QString& inText, const QByteArray& inCharset)
{
    if (inText.isEmpty())
        return QByteArray();
    // Only the exact lower-case "utf-8" takes this path; any other spelling goes through
    // QTextCodec.
    const bool utf8 = inCharset == "utf-8";
    QTextCodec* codec = utf8 ? nullptr : QTextCodec::codecForName(inCharset);
    QByteArray result;
    QByteArray pending;
    // Words after the first are preceded by CR LF and a space, which folds the header line.
    auto closeWord = [&] {
        if (!result.isEmpty())
            result += "\r\n ";
        result += "=?" + inCharset + "?B?" + pending.toBase64() + "?=";
    };
    // Each UTF-16 unit's bytes go wholly into one word, so no word ends in the middle of a
    // character's bytes.
    for (const QChar unit : inText) {
        QByteArray bytes;
        if (utf8) {
            bytes = QString(unit).toUtf8();
        } else if (codec) {
            // A fresh state for each unit, so nothing carries over from the previous unit's
            // conversion.
            QTextCodec::ConverterState state;
            bytes = codec->fromUnicode(&unit, 1, &state);
        }
        // With 50 'a' the 41st byte overflows: the first 40 are closed into a word and it starts
        // the next one, which ends with 10.
        if (pending.size() + bytes.size() > kMaxWordBytes) {
            closeWord();
            pending = bytes;
        } else {
            pending += bytes;
        }
    }
    // The last, partly filled word is closed here; the text is not empty, so there is always at
    // least one word.
    closeWord();
    return result;
}
