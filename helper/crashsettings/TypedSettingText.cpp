#include "helper/crashsettings/TypedSettingText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <optional>

namespace {

// A settings file's lines, and where a key's line and the [General] header are (-1: none). A key's
// line may go on over the lines below it (keyEnd: its last one), as Qt reads a line ending with a
// backslash; keyText is the key's line as Qt reads it, joined and without blanks at its ends.
struct SettingLines {
    QList<QByteArray> lines;
    int keyLine = -1;
    int keyEnd = -1;
    QByteArray keyText;
    int generalHeader = -1;
};

// Whether Qt reads the line below as part of this one: the line ends (before its CR) with a backslash
// that escapes nothing else, and no ";" outside quotes made the rest of it a comment. ioQuoted: whether
// a quote is open at the line's start, and at its end.
bool GoesOn(const QByteArray& inLine, bool& ioQuoted)
{
    const int end = inLine.endsWith('\r') ? inLine.size() - 1 : inLine.size();
    for (int i = 0; i < end; ++i) {
        if (inLine[i] == '\\') {
            if (++i == end)
                return true;
        } else if (inLine[i] == '"') {
            ioQuoted = !ioQuoted;
        } else if (inLine[i] == ';' && !ioQuoted) {
            return false;
        }
    }
    return false;
}

// The line at ioAt with the lines it goes on over, each backslash and line break between them
// dropped; ioAt moves to its last line.
QByteArray JoinedLine(const QList<QByteArray>& inLines, int& ioAt)
{
    bool quoted = false;
    QByteArray joined;
    for (QByteArray line = inLines[ioAt];; line = inLines[++ioAt]) {
        if (!GoesOn(line, quoted))
            return joined + line;
        line.chop(line.endsWith('\r') ? 2 : 1);
        joined += line;
        if (ioAt + 1 == inLines.size())
            return joined;
    }
}

SettingLines ScanSettingLines(const QByteArray& inBytes, const QString& inKey)
{
    SettingLines scan;
    scan.lines = inBytes.split('\n');
    const QByteArray key = inKey.toUtf8();
    bool inGeneral = true;  // lines before any section belong to [General]
    for (int i = 0; i < scan.lines.size(); ++i) {
        const int first = i;
        const QByteArray line = JoinedLine(scan.lines, i).trimmed();
        if (line.startsWith('[')) {
            inGeneral = line.toLower() == "[general]";
            if (inGeneral && scan.generalHeader < 0)
                scan.generalHeader = first;
            continue;
        }
        const int equals = line.indexOf('=');
        if (inGeneral && equals > 0 && line.left(equals).trimmed() == key) {
            scan.keyLine = first;
            scan.keyEnd = i;
            scan.keyText = line;
        }
    }
    return scan;
}

QString ProblemText(const QString& inKey, const QString& inFile, const QString& inWhy)
{
    return QStringLiteral("the setting \"%1\" in %2 could not be read as text: %3").arg(inKey, inFile, inWhy);
}

// The character an escape of Qt's stands for, its letter at ioAt (moved past the escape); none for an
// escape Qt does not write.
std::optional<QString> ReadEscape(const QString& inValue, int inEnd, int& ioAt)
{
    static const QString kLetters = QStringLiteral("\\\"abfnrtv");
    static const QString kCharacters = QStringLiteral("\\\"\a\b\f\n\r\t\v");
    const int letter = kLetters.indexOf(inValue[ioAt]);
    if (letter >= 0) {
        ++ioAt;
        return QString(kCharacters[letter]);
    }
    if (inValue[ioAt] != QLatin1Char('x'))
        return std::nullopt;
    // Qt reads every hex digit that follows, and escapes a digit after such an escape in turn.
    uint code = 0;
    const int first = ++ioAt;
    for (; ioAt < inEnd && QStringLiteral("0123456789abcdefABCDEF").contains(inValue[ioAt]); ++ioAt) {
        code = code * 16 + uint(QString(inValue[ioAt]).toUInt(nullptr, 16));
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

// Qt's marks of other types at a value's start: "@@" stands for "@", "@Name(...)" for no text.
std::optional<QString> WithoutTypeMark(const QString& inText)
{
    if (inText.startsWith(QLatin1String("@@")))
        return inText.mid(1);
    static const QRegularExpression kOtherType(QStringLiteral("^@[A-Za-z]+\\(.*\\)$"));
    if (kOtherType.match(inText).hasMatch())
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

// The byte order mark of UTF-8, which Qt passes over at a file's start.
const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

// The file's bytes with key's line set to line (added at the top of [General] when it has none). A
// byte order mark stays in front of everything.
QByteArray WithKeyLine(const QByteArray& inBytes, const QString& inKey, const QByteArray& inLine)
{
    if (inBytes.startsWith(kByteOrderMark))
        return kByteOrderMark + WithKeyLine(inBytes.mid(kByteOrderMark.size()), inKey, inLine);
    SettingLines scan = ScanSettingLines(inBytes, inKey);
    if (scan.keyLine >= 0) {
        // A line that ended with CR LF keeps its CR; the lines it went on over go with it.
        scan.lines[scan.keyLine] = inLine + (scan.lines[scan.keyEnd].endsWith('\r') ? "\r" : "");
        for (int i = scan.keyLine + 1; i <= scan.keyEnd; ++i)
            scan.lines.removeAt(scan.keyLine + 1);
    } else if (scan.generalHeader >= 0) {
        scan.lines.insert(scan.generalHeader + 1,
                          inLine + (scan.lines[scan.generalHeader].endsWith('\r') ? "\r" : ""));
    } else {
        scan.lines.insert(0, inLine);
        scan.lines.insert(0, "[General]");
    }
    return scan.lines.join('\n');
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
    QFile settings(file);
    if (!settings.open(QIODevice::ReadOnly))
        return QByteArray();
    const SettingLines scan = ScanSettingLines(settings.readAll(), key);
    if (scan.keyLine < 0)
        return QByteArray();
    const QByteArray value = scan.keyText.mid(scan.keyText.indexOf('=') + 1).trimmed();
    // Not null: the line is there, even with an empty value.
    return value.isNull() ? QByteArray("") : value;
}

TypedSettingText JudgeTypedText(const QString& key, const QString& file, const QByteArray& rawValue,
                                const QString& defaultValue)
{
    const QString value = QString::fromUtf8(rawValue);
    if (value.toUtf8() != rawValue)
        return {defaultValue, ProblemText(key, file, QStringLiteral("its bytes are no UTF-8 text"))};
    const bool plain = !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\\'));
    const std::optional<QString> text = plain ? std::optional<QString>(value) : ReadQtForm(value);
    const std::optional<QString> typed = text ? WithoutTypeMark(*text) : std::nullopt;
    if (typed)
        return {*typed, QString()};
    return {defaultValue,
            ProblemText(key, file,
                        QStringLiteral("write a value with \";\" or \",\" in double quotes, a quote in it as "
                                       "\\\" and a backslash as \\\\"))};
}

ValueAndNote SplitNote(const QByteArray& rawValue)
{
    bool quoted = false;
    for (int i = 0; i < rawValue.size(); ++i) {
        if (rawValue[i] == '\\') {
            ++i;
        } else if (rawValue[i] == '"') {
            quoted = !quoted;
        } else if (rawValue[i] == ';' && !quoted) {
            int end = i;
            while (end > 0 && (rawValue[end - 1] == ' ' || rawValue[end - 1] == '\t'))
                --end;
            return {rawValue.left(end), rawValue.mid(end)};
        }
    }
    return {rawValue, QByteArray()};
}

QString StoreTypedText(const QString& file, const QString& key, const QString& text, const QByteArray& note)
{
    const auto failed = [&](const QString& why) {
        return QStringLiteral("the setting \"%1\" could not be stored in %2: %3").arg(key, file, why);
    };
    if (!QDir().mkpath(QFileInfo(file).path()))
        return failed(QStringLiteral("its folder cannot be made"));
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.tryLock(5000))
        return failed(WhyNotLocked(lock.error()));
    QFile current(file);
    QByteArray bytes;
    if (current.exists()) {
        // A file the user made read-only keeps what it holds.
        if (!QFileInfo(file).isWritable())
            return failed(QStringLiteral("it is read-only"));
        if (!current.open(QIODevice::ReadOnly))
            return failed(current.errorString());
        bytes = current.readAll();
    }
    QSaveFile replacement(file);
    if (!replacement.open(QIODevice::WriteOnly))
        return failed(replacement.errorString());
    replacement.write(WithKeyLine(bytes, key, key.toUtf8() + '=' + WrittenForm(text) + note));
    if (!replacement.commit())
        return failed(replacement.errorString());
    return QString();
}
