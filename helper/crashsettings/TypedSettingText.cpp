#include "helper/crashsettings/TypedSettingText.h"
#include "helper/crashsettings/SettingsScan.h"

#include "base/EscapedText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <functional>
#include <optional>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The end of a typed value in [from, to): before a ";" outside quotes that starts the value or follows
// a blank, which starts a comment as Qt reads it (one inside a word, "sec;ret", stays), and without the
// blanks before it.
int TypedValueEnd(const QByteArray& inBytes, int inFrom, int inTo)
{
    bool quoted = false;
    int end = inTo;
    for (int i = inFrom; i < inTo; ++i) {
        const char c = inBytes[i];
        if (c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted && (i == inFrom || IsBlank(inBytes[i - 1]))) {
            end = i;
            break;
        }
    }
    while (end > inFrom && IsBlank(inBytes[end - 1]))
        --end;
    return end;
}

// The bytes with each backslash before a line break dropped with the break (and its pair), as Qt joins
// the lines there.
QByteArray Joined(const QByteArray& inBytes)
{
    const auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    QByteArray joined;
    for (int i = 0; i < inBytes.size(); ++i) {
        if (inBytes[i] == '\\' && i + 1 < inBytes.size() && isBreak(inBytes[i + 1])) {
            ++i;
            if (i + 1 < inBytes.size() && isBreak(inBytes[i + 1]) && inBytes[i + 1] != inBytes[i])
                ++i;
            continue;
        }
        joined += inBytes[i];
        if (inBytes[i] == '\\' && i + 1 < inBytes.size())
            joined += inBytes[++i];
    }
    return joined;
}

QString ProblemText(const QString& inKey, const QString& inFile, const QString& inWhy)
{
    return QStringLiteral("the setting \"%1\" in %2 could not be read as text: %3").arg(inKey, inFile, inWhy);
}

// The character an escape of Qt's stands for, its letter at ioAt (moved past the escape); none for an
// escape Qt does not write.
std::optional<QString> ReadEscape(const QString& inValue, int inEnd, int& ioAt)
{
    static const QString kLetters = QStringLiteral("\\\"'?abfnrtv");
    static const QString kCharacters = QStringLiteral("\\\"'?\a\b\f\n\r\t\v");
    const int letter = kLetters.indexOf(inValue[ioAt]);
    if (letter >= 0) {
        ++ioAt;
        return QString(kCharacters[letter]);
    }
    // \x<hex digits> or \<octal digits>: Qt reads every digit that follows, and escapes a digit after
    // such an escape in turn.
    const bool octal = inValue[ioAt] >= QLatin1Char('0') && inValue[ioAt] <= QLatin1Char('7');
    if (inValue[ioAt] != QLatin1Char('x') && !octal)
        return std::nullopt;
    const QString digits = octal ? QStringLiteral("01234567") : QStringLiteral("0123456789abcdefABCDEF");
    uint code = 0;
    const int first = octal ? ioAt : ++ioAt;
    for (; ioAt < inEnd && digits.contains(inValue[ioAt]); ++ioAt) {
        code = code * (octal ? 8 : 16) + uint(QString(inValue[ioAt]).toUInt(nullptr, 16));
        if (code > 0xFFFF)
            return std::nullopt;
    }
    if (ioAt == first)
        return std::nullopt;
    return QString(QChar(ushort(code)));
}

// A value in the form Qt writes; none when it is no such value.
std::optional<QString> ReadQtForm(const QString& inValue)
{
    const bool quoted = inValue.startsWith(QLatin1Char('"'));
    if (quoted && (inValue.size() < 2 || !inValue.endsWith(QLatin1Char('"'))))
        return std::nullopt;
    const int end = quoted ? inValue.size() - 1 : inValue.size();
    QString text;
    for (int at = quoted ? 1 : 0; at < end;) {
        const QChar c = inValue[at];
        if (c == QLatin1Char('"') || (!quoted && (c == QLatin1Char(';') || c == QLatin1Char(','))))
            return std::nullopt;
        if (c != QLatin1Char('\\')) {
            text += c;
            ++at;
            continue;
        }
        if (++at >= end)
            return std::nullopt;
        const std::optional<QString> escaped = ReadEscape(inValue, end, at);
        if (!escaped)
            return std::nullopt;
        text += *escaped;
    }
    return text;
}

// Qt's marks of types at a value's start: "@@" stands for "@", "@String(...)" for the text in the
// brackets, another "@Name(...)" for no text.
std::optional<QString> WithoutTypeMark(const QString& inText)
{
    if (inText.startsWith(QLatin1String("@@")))
        return inText.mid(1);
    static const QRegularExpression kType(QStringLiteral("^@([A-Za-z]+)\\((.*)\\)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch type = kType.match(inText);
    if (type.hasMatch() && type.captured(1) == QLatin1String("String"))
        return type.captured(2);
    if (type.hasMatch())
        return std::nullopt;
    return inText;
}

// The form StoreTypedText writes: the text as it stands where the plain reading gives it back, and
// where Qt would read it whole too; else in quotes with Qt's escapes.
QByteArray WrittenForm(const QString& inText)
{
    static const QRegularExpression kNeedsQuotes(QStringLiteral("[\"\\\\;,\\x00-\\x1F\\x7F]|^@|^\\s|\\s$"));
    if (!kNeedsQuotes.match(inText).hasMatch())
        return inText.toUtf8();
    const QString text = inText.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + inText : inText;
    QString written = QStringLiteral("\"");
    bool afterCode = false;
    for (const QChar c : text) {
        const bool hexDigit = QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            written += QLatin1Char('\\') + c;
            afterCode = false;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F || (afterCode && hexDigit)) {
            written += QStringLiteral("\\x") + QString::number(c.unicode(), 16);
            afterCode = true;
        } else {
            written += c;
            afterCode = false;
        }
    }
    return (written + QLatin1Char('"')).toUtf8();
}

// The file's text as a new line of [General] can go into it: Qt takes a byte order mark for part of
// the first line's key until a section comes between them.
SettingsText Prepared(const SettingsText& inText)
{
    if (inText.generalHeaderEnd >= 0 || !inText.utf8)
        return inText;
    return ScanSettingsText(QByteArray(inText.bytes).insert(3, "[General]" + inText.LineBreak()));
}

// The bytes with a new line at the top of [General].
QByteArray WithNewLine(const SettingsText& inText, const QByteArray& inLine)
{
    QByteArray bytes = inText.bytes;
    const QByteArray lineBreak = inText.LineBreak();
    if (inText.generalHeaderEnd < 0)
        return bytes.insert(inText.utf8 ? 3 : 0, "[General]" + lineBreak + inLine + lineBreak);
    // A header on the file's last line gets its line break.
    const bool endsWithHeader =
        inText.generalHeaderEnd == bytes.size() && !bytes.endsWith('\n') && !bytes.endsWith('\r');
    return bytes.insert(inText.generalHeaderEnd, endsWithHeader ? lineBreak + inLine : inLine + lineBreak);
}

// The key's line set to key=value: the line Qt reads, up to the end of its value read as inEnd says (a
// comment after it stays), or a new line at the top of [General].
QByteArray WithKeyLine(const SettingsText& inText, const QString& inKey, const QByteArray& inValue,
                       ValueEnd inEnd)
{
    const QByteArray keyLine = inKey.toUtf8() + '=' + inValue;
    const SettingLine* line = inText.Find(inKey);
    if (line == nullptr)
        return WithNewLine(inText, keyLine);
    QByteArray bytes = inText.bytes;
    const int valueTo = inEnd == ValueEnd::kQt ? line->valueEnd : line->lineEnd;
    return bytes.replace(line->start, TypedValueEnd(bytes, line->valueStart, valueTo) - line->start, keyLine);
}

// The entry put after the key's value as it stands, before a comment: after a blank, or after ", " where
// the value ends in a quote (Qt joins a text after a quote to the quoted one).
QByteArray WithEntryAdded(const SettingsText& inText, const QString& inKey, const QByteArray& inEntry)
{
    const SettingLine* line = inText.Find(inKey);
    if (line == nullptr)
        return WithNewLine(inText, inKey.toUtf8() + '=' + inEntry);
    QByteArray bytes = inText.bytes;
    const int end = TypedValueEnd(bytes, line->valueStart, line->valueEnd);
    int start = line->valueStart;
    while (start < end && IsBlank(bytes[start]))
        ++start;
    if (start == end)
        return bytes.insert(start, inEntry);
    return bytes.insert(end, (bytes[end - 1] == '"' ? ", " : " ") + inEntry);
}

QString WhyNotLocked(QLockFile::LockError inError)
{
    if (inError == QLockFile::LockFailedError)
        return QStringLiteral("another program holds its lock");
    if (inError == QLockFile::PermissionError)
        return QStringLiteral("its folder cannot be written");
    return QStringLiteral("its lock file cannot be made");
}

}  // namespace

QByteArray RawSettingValue(const QString& file, const QString& key)
{
    const SettingsFile settings = ReadSettingsFile(file);
    const SettingLine* line = settings.text.Find(key);
    if (line == nullptr)
        return QByteArray();
    const QByteArray& bytes = settings.text.bytes;
    const int end = TypedValueEnd(bytes, line->valueStart, line->lineEnd);
    const QByteArray value = Joined(bytes.mid(line->valueStart, end - line->valueStart)).trimmed();
    // Not null: the line is there, even with an empty value.
    return value.isNull() ? QByteArray("") : value;
}

TypedSettingText JudgeTypedText(const QString& key, const QString& file, const QByteArray& rawValue,
                                const QString& defaultValue)
{
    const QString value = QString::fromUtf8(rawValue);
    if (value.toUtf8() != rawValue)
        return {defaultValue, ProblemText(key, file, QStringLiteral("its bytes are no UTF-8 text"))};
    // Only a quote that stays open takes a line break into the value.
    if (rawValue.contains('\n') || rawValue.contains('\r'))
        return {
            defaultValue,
            ProblemText(key, file,
                        QStringLiteral("a quote in it does not close on its line, so Qt reads the lines "
                                       "below into it; close the quote, writing one in the text as \\\""))};
    const bool plain = !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\\'));
    const std::optional<QString> text = plain ? std::optional<QString>(value) : ReadQtForm(value);
    const std::optional<QString> typed = text ? WithoutTypeMark(*text) : std::nullopt;
    if (typed)
        return {*typed, QString()};
    if (text)
        return {defaultValue,
                ProblemText(
                    key, file,
                    QStringLiteral("Qt reads \"%1\" as a value of another type, no text; write a text that "
                                   "starts with \"@\" with \"@@\"")
                        .arg(QString::fromStdString(travok::text::EscapedText(text->toStdString()))))};
    return {defaultValue,
            ProblemText(key, file,
                        QStringLiteral("write a value with \";\" or \",\" in double quotes, a quote in it as "
                                       "\\\" and a backslash as \\\\"))};
}

namespace {

// Replaces the file whole with its text as edit makes it, under Qt's lock of the file. Empty when
// stored, else why not.
QString RewriteSetting(const QString& inFile, const QString& inKey,
                       const std::function<QByteArray(const SettingsText&)>& inEdit)
{
    const auto failed = [&](const QString& why) {
        return QStringLiteral("the setting \"%1\" could not be stored in %2: %3").arg(inKey, inFile, why);
    };
    if (!QDir().mkpath(QFileInfo(inFile).path()))
        return failed(QStringLiteral("its folder cannot be made"));
    QLockFile lock(inFile + QStringLiteral(".lock"));
    if (!lock.tryLock(5000))
        return failed(WhyNotLocked(lock.error()));
    const SettingsFile current = ReadSettingsFile(inFile);
    if (!current.unreadable.isEmpty())
        return failed(QStringLiteral("it cannot be read (%1)").arg(current.unreadable));
    // A file the user made read-only keeps what it holds.
    if (QFileInfo::exists(inFile) && !QFileInfo(inFile).isWritable())
        return failed(QStringLiteral("it is read-only"));
    const SettingsText text = Prepared(current.text);
    if (const SettingLine* line = text.Find(inKey); line != nullptr && line->quoteOpenAtLine > 0) {
        // A new value there would take the lines Qt reads into the old one along, other settings among
        // them. The lines are counted in the file as it is, without a header put in for the writing.
        SettingLine typed = *line;
        const int addedLines = int(text.lineStarts.size() - current.text.lineStarts.size());
        typed.quoteOpenAtLine -= addedLines;
        typed.lastLine -= addedLines;
        return failed(QStringLiteral("line %1: %2; close that quote, writing one in the value as \\\"")
                          .arg(typed.quoteOpenAtLine)
                          .arg(QuoteRunningOn(typed)));
    }
    QSaveFile replacement(inFile);
    if (!replacement.open(QIODevice::WriteOnly))
        return failed(replacement.errorString());
    replacement.write(inEdit(text));
    if (!replacement.commit())
        return failed(replacement.errorString());
    return QString();
}

}  // namespace

QString StoreTypedText(const QString& file, const QString& key, const QString& text, ValueEnd end)
{
    return RewriteSetting(file, key, [&](const SettingsText& inText) {
        return WithKeyLine(inText, key, WrittenForm(text), end);
    });
}

QString AddListEntry(const QString& file, const QString& key, const QByteArray& entry)
{
    return RewriteSetting(file, key,
                          [&](const SettingsText& inText) { return WithEntryAdded(inText, key, entry); });
}
