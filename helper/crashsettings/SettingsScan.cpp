#include "helper/crashsettings/SettingsScan.h"

#include "base/EscapedText.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsQtBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// A line of the file as Qt divides it: [start, end), its "=" outside quotes (-1: none), and where a
// line break inside quotes took it on (-1: none).
struct QtLine {
    int start = 0;
    int end = 0;
    int equals = -1;
    int quotedBreak = -1;
    bool quotedAtTheEnd = false;
};

// The next line from ioAt up to limit, as Qt takes it: blanks, empty lines and comment lines before it
// skipped; it ends at a line break or at a ";" outside quotes, where the next one starts. False when
// only blanks and comments were left.
bool NextQtLine(const QByteArray& inBytes, int inLimit, int& ioAt, QtLine& outLine)
{
    outLine = QtLine();
    bool quoted = false;
    int start = ioAt;
    while (start < inLimit && IsQtBlank(inBytes[start]))
        ++start;
    int i = start;
    while (i < inLimit) {
        const char c = inBytes[i++];
        if (c == '=') {
            if (!quoted && outLine.equals < 0)
                outLine.equals = i - 1;
        } else if (IsLineBreak(c)) {
            if (i == start + 1) {
                ++start;
            } else if (!quoted) {
                --i;
                break;
            } else if (outLine.quotedBreak < 0) {
                outLine.quotedBreak = i - 1;
            }
        } else if (c == '\\') {
            // The escaped character is passed over; a line break escaped so takes its pair along.
            if (i < inLimit) {
                const char escaped = inBytes[i++];
                if (i < inLimit && IsLineBreak(escaped) && IsLineBreak(inBytes[i]) && inBytes[i] != escaped)
                    ++i;
            }
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < inLimit && !IsLineBreak(inBytes[i]))
                    ++i;
                while (i < inLimit && IsQtBlank(inBytes[i]))
                    ++i;
                start = i;
            } else if (!quoted) {
                --i;
                break;
            }
        }
    }
    ioAt = i;
    outLine.quotedAtTheEnd = quoted && i >= inLimit;
    outLine.start = start;
    outLine.end = i;
    return i > start;
}

// A section header's name is the general section's.
bool NamesGeneral(const QByteArray& inBytes, const QtLine& inLine)
{
    const int close = inBytes.indexOf(']', inLine.start);
    const int end = close < 0 || close >= inLine.end ? inLine.end : close;
    return inBytes.mid(inLine.start + 1, end - inLine.start - 1).trimmed().toLower() == "general";
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The escape whose letter is at inAt (after its backslash): its character appended to ioText. Returns
// where reading goes on, or -1 when the value ends inside the escape (Qt drops no blanks then).
int ReadEscape(const QByteArray& inBytes, int inAt, int inTo, QString& ioText)
{
    static const char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                       {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                       {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    if (inAt >= inTo)
        return -1;
    const char letter = inBytes[inAt++];
    const auto* known = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                     [&](const char* pair) { return pair[0] == letter; });
    if (known != std::end(kEscapes)) {
        ioText += QLatin1Char((*known)[1]);
        return inAt;
    }
    const bool hex = letter == 'x';
    if (hex && inAt >= inTo)
        return -1;
    if ((hex && IsHexDigit(inBytes[inAt])) || (letter >= '0' && letter <= '7')) {
        // Every digit that follows counts; the code wraps at 16 bits as Qt's does.
        ushort code = hex ? 0 : ushort(letter - '0');
        const auto isDigit = [&](char c) { return hex ? IsHexDigit(c) : c >= '0' && c <= '7'; };
        for (; inAt < inTo && isDigit(inBytes[inAt]); ++inAt)
            code = ushort(code * (hex ? 16 : 8) + QByteArray(1, inBytes[inAt]).toUShort(nullptr, 16));
        ioText += QChar(code);
        return inAt;
    }
    // A line break's pair goes with it; any other letter is dropped with its backslash.
    if (IsLineBreak(letter) && inAt < inTo && IsLineBreak(inBytes[inAt]) && inBytes[inAt] != letter)
        ++inAt;
    return inAt;
}

// A key's text: "%XX" and "%UXXXX" are the character of that code, a backslash is "/", any other byte
// a Latin-1 character.
QString ReadKey(const QByteArray& inBytes, int inFrom, int inTo)
{
    QString key;
    for (int i = inFrom; i < inTo;) {
        const char c = inBytes[i];
        if (c == '\\') {
            key += QLatin1Char('/');
            ++i;
            continue;
        }
        const int digits = i + 1 < inTo && inBytes[i + 1] == 'U' ? 4 : 2;
        const int first = digits == 4 ? i + 2 : i + 1;
        bool ok = false;
        const ushort code =
            c == '%' && first + digits <= inTo ? inBytes.mid(first, digits).toUShort(&ok, 16) : ushort(0);
        if (!ok) {
            key += QLatin1Char(c);
            ++i;
            continue;
        }
        key += QChar(code);
        i = first + digits;
    }
    return key;
}

// The setting of a line of [General]; the line holds "=".
SettingLine SettingOf(const SettingsText& inText, const QtLine& inLine)
{
    const QByteArray& bytes = inText.bytes;
    int keyEnd = inLine.equals;
    while (keyEnd > inLine.start && (bytes[keyEnd - 1] == ' ' || bytes[keyEnd - 1] == '\t'))
        --keyEnd;
    SettingLine setting;
    setting.key = ReadKey(bytes, inLine.start, keyEnd);
    setting.start = inLine.start;
    setting.valueStart = inLine.equals + 1;
    setting.valueEnd = inLine.end;
    setting.lineEnd = inLine.end;
    while (setting.lineEnd < bytes.size() && !IsLineBreak(bytes[setting.lineEnd]))
        ++setting.lineEnd;
    setting.firstLine = inText.LineAt(inLine.start);
    setting.lastLine = inText.LineAt(std::max(inLine.start, inLine.end - 1));
    if (inLine.quotedBreak >= 0) {
        // The quote that stayed open: the last one before the line break.
        setting.quoteOpenAtLine = inText.LineAt(bytes.lastIndexOf('"', inLine.quotedBreak));
        setting.quoteRunsToTheEnd = inLine.quotedAtTheEnd && inLine.end == bytes.size();
    }
    return setting;
}

// The lines of a part of [General]: the settings, and the lines without "=".
void ScanGeneralPart(SettingsText& ioText, int inFrom, int inTo)
{
    QtLine line;
    for (int at = inFrom; NextQtLine(ioText.bytes, inTo, at, line);) {
        if (line.equals >= 0) {
            ioText.general.push_back(SettingOf(ioText, line));
            continue;
        }
        // The mark of a file that starts with a section is such a line too, of no one's making.
        if (line.start == 0 && ioText.utf8 && line.end == 3)
            continue;
        ioText.unread.push_back(
            {ioText.LineAt(line.start), ioText.bytes.mid(line.start, line.end - line.start)});
    }
}

std::vector<int> LineStarts(const QByteArray& inBytes)
{
    std::vector<int> starts = {0};
    for (int i = 0; i < inBytes.size(); ++i) {
        if (inBytes[i] == '\r' && i + 1 < inBytes.size() && inBytes[i + 1] == '\n')
            ++i;
        if (IsLineBreak(inBytes[i]))
            starts.push_back(i + 1);
    }
    return starts;
}

int AfterLineBreak(const QByteArray& inBytes, int inAt)
{
    while (inAt < inBytes.size() && !IsLineBreak(inBytes[inAt]))
        ++inAt;
    if (inAt < inBytes.size() && inBytes[inAt] == '\r' && inAt + 1 < inBytes.size()
        && inBytes[inAt + 1] == '\n')
        return inAt + 2;
    return inAt < inBytes.size() ? inAt + 1 : inAt;
}

// A line's text as a message shows it: control characters and bytes that are no UTF-8 escaped, cut.
QString Shown(const QByteArray& inText)
{
    constexpr int kShownBytes = 100;
    const QByteArray text = inText.trimmed();
    const std::string shown = travok::text::EscapedText(text.left(kShownBytes).toStdString());
    return QString::fromStdString(shown) + (text.size() > kShownBytes ? QStringLiteral("...") : QString());
}

QString LinesText(const std::vector<int>& inLines)
{
    QStringList numbers;
    for (const int line : inLines)
        numbers << QString::number(line);
    const QString last = numbers.takeLast();
    return QStringLiteral("lines %1 and %2").arg(numbers.join(QStringLiteral(", ")), last);
}

// The keys of [General] set on more than one line: each key's lines.
std::vector<std::pair<QString, std::vector<int>>> KeysSetTwice(const SettingsText& inText)
{
    std::vector<std::pair<QString, std::vector<int>>> keys;
    for (const SettingLine& line : inText.general) {
        const auto listed =
            std::find_if(keys.begin(), keys.end(), [&](const auto& key) { return key.first == line.key; });
        if (listed == keys.end())
            keys.push_back({line.key, {line.firstLine}});
        else
            listed->second.push_back(line.firstLine);
    }
    keys.erase(
        std::remove_if(keys.begin(), keys.end(), [](const auto& key) { return key.second.size() < 2; }),
        keys.end());
    return keys;
}

}  // namespace

const SettingLine* SettingsText::Find(const QString& key) const
{
    const auto found = std::find_if(general.rbegin(), general.rend(),
                                    [&](const SettingLine& line) { return line.key == key; });
    return found == general.rend() ? nullptr : &*found;
}

int SettingsText::LineAt(int offset) const
{
    return int(std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) - lineStarts.begin());
}

QByteArray SettingsText::LineBreak() const
{
    const int end = lineStarts.size() > 1 ? lineStarts[1] : 0;
    if (end >= 2 && bytes.mid(end - 2, 2) == "\r\n")
        return "\r\n";
    return end >= 1 && bytes[end - 1] == '\r' ? "\r" : "\n";
}

SettingsText ScanSettingsText(const QByteArray& bytes)
{
    SettingsText text;
    text.bytes = bytes;
    text.lineStarts = LineStarts(bytes);
    text.utf8 = bytes.startsWith("\xEF\xBB\xBF");
    // The sections are found first, then each part of [General] is read from its start, as Qt reads
    // them: the first part from the file's first byte, the mark included.
    bool inGeneral = true;
    int partStart = 0;
    int at = text.utf8 ? 3 : 0;
    QtLine line;
    while (NextQtLine(bytes, bytes.size(), at, line)) {
        if (bytes[line.start] != '[')
            continue;
        if (inGeneral)
            ScanGeneralPart(text, partStart, line.start);
        inGeneral = NamesGeneral(bytes, line);
        if (inGeneral && text.generalHeaderEnd < 0)
            text.generalHeaderEnd = AfterLineBreak(bytes, line.end);
        partStart = at;
    }
    if (inGeneral)
        ScanGeneralPart(text, partStart, bytes.size());
    return text;
}

QString QuoteRunningOn(const SettingLine& line)
{
    const QString start = QStringLiteral("a quote in the value of \"%1\" ").arg(Shown(line.key.toUtf8()));
    if (line.quoteRunsToTheEnd)
        return start + QStringLiteral("never closes, so Qt reads the rest of the file as that value");
    return start
           + QStringLiteral("does not close on its line, so Qt reads lines %1 to %2 as that value")
                 .arg(line.quoteOpenAtLine)
                 .arg(line.lastLine);
}

namespace {

// Why a file of this kind is not read.
QString KindNotRead(mode_t inMode)
{
    const QString kind = S_ISDIR(inMode)                      ? QStringLiteral("a folder")
                         : S_ISFIFO(inMode)                   ? QStringLiteral("a FIFO")
                         : S_ISSOCK(inMode)                   ? QStringLiteral("a socket")
                         : S_ISCHR(inMode) || S_ISBLK(inMode) ? QStringLiteral("a device")
                                                              : QStringLiteral("no file");
    return QStringLiteral("it is %1, no regular file").arg(kind);
}

// The bytes of a regular file; else why it was not read. Opened without waiting, and judged again by
// what was opened, so that a FIFO put in the file's place meanwhile holds nothing up.
QString ReadRegularFile(const QByteArray& inName, QByteArray& outBytes)
{
    struct stat info {};
    if (::stat(inName.constData(), &info) != 0)
        return qt_error_string(errno);
    if (!S_ISREG(info.st_mode))
        return KindNotRead(info.st_mode);
    const int descriptor = ::open(inName.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return qt_error_string(errno);
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        const QString why = S_ISREG(info.st_mode) ? qt_error_string(errno) : KindNotRead(info.st_mode);
        ::close(descriptor);
        return why;
    }
    QFile reading;
    reading.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    outBytes = reading.readAll();
    return reading.error() == QFileDevice::NoError ? QString() : reading.errorString();
}

}  // namespace

SettingsFile ReadSettingsFile(const QString& path)
{
    SettingsFile file;
    file.path = path;
    const QByteArray name = QFile::encodeName(path);
    QByteArray bytes;
    const QString why = ReadRegularFile(name, bytes);
    // Qt reads nothing of a file it cannot open or read, and nothing is there where nothing is.
    file.text = ScanSettingsText(why.isEmpty() ? bytes : QByteArray());
    if (!why.isEmpty() && !(::access(name.constData(), F_OK) != 0 && errno == ENOENT))
        file.unreadable = why;
    return file;
}

namespace {

constexpr ushort kOddByteBase = 0xDC00;

bool IsOddByte(QChar c)
{
    return c.unicode() >= kOddByteBase + 0x80 && c.unicode() <= kOddByteBase + 0xFF;
}

// UTF-8 bytes as text, each byte that is no UTF-8 as the character U+DC00 + its value.
QString Utf8KeepingOddBytes(const char* inRun, int inSize)
{
    const std::string bytes(inRun, std::size_t(inSize));
    QString text;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = travok::text::Utf8SequenceLength(bytes, at);
        if (length == 0) {
            text += QChar(ushort(kOddByteBase + static_cast<unsigned char>(bytes[at])));
            ++at;
            continue;
        }
        text += QString::fromUtf8(bytes.data() + at, int(length));
        at += length;
    }
    return text;
}

}  // namespace

bool HoldsOddBytes(const QString& text)
{
    return std::any_of(text.begin(), text.end(), IsOddByte);
}

QByteArray OddBytesKept(const QString& text)
{
    QByteArray bytes;
    for (int at = 0; at < text.size();) {
        int end = at;
        while (end < text.size() && !IsOddByte(text[end]))
            ++end;
        bytes += text.mid(at, end - at).toUtf8();
        for (at = end; at < text.size() && IsOddByte(text[at]); ++at)
            bytes += char(text[at].unicode() - kOddByteBase);
    }
    return bytes;
}

QtSettingValue ReadQtSettingValue(const QByteArray& bytes, int from, int to, bool utf8, bool keepOddBytes)
{
    QtSettingValue value;
    QString text;
    bool quoted = false;
    bool wasQuoted = false;  // the current text had quotes: its blanks at the end stay
    bool cutShort = false;   // it ended inside an escape: its blanks at the end stay
    int keepUpTo = 0;        // blanks at the end are dropped only after this length
    const auto skipBlanks = [&](int i) {
        while (i < to && (bytes[i] == ' ' || bytes[i] == '\t'))
            ++i;
        keepUpTo = text.size();
        return i;
    };
    const auto dropEndBlanks = [&] {
        int end = text.size();
        while (end > keepUpTo && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t')))
            --end;
        text.truncate(end);
    };
    int i = skipBlanks(from);
    while (i < to) {
        const char c = bytes[i];
        if (c == '\\') {
            i = ReadEscape(bytes, i + 1, to, text);
            cutShort = i < 0;
            if (cutShort)
                break;
            keepUpTo = text.size();
        } else if (c == '"') {
            ++i;
            wasQuoted = true;
            quoted = !quoted;
            if (!quoted)
                i = skipBlanks(i);
        } else if (c == ',' && !quoted) {
            if (!wasQuoted)
                dropEndBlanks();
            value.isList = true;
            value.texts << text;
            text.clear();
            wasQuoted = false;
            i = skipBlanks(i + 1);
        } else {
            int end = i + 1;
            while (end < to && bytes[end] != '\\' && bytes[end] != '"' && bytes[end] != ',')
                ++end;
            // By length: a NUL byte is a character too.
            const char* run = bytes.constData() + i;
            text += !utf8          ? QString::fromLatin1(run, end - i)
                    : keepOddBytes ? Utf8KeepingOddBytes(run, end - i)
                                   : QString::fromUtf8(run, end - i);
            i = end;
        }
    }
    if (!wasQuoted && !cutShort)
        dropEndBlanks();
    value.texts << text;
    return value;
}

QStringList UnreadSettings(const SettingsFile& file)
{
    if (!file.unreadable.isEmpty())
        return {QStringLiteral("%1 cannot be read (%2): none of its settings are used")
                    .arg(file.path, file.unreadable)};
    QStringList problems;
    const SettingsText& text = file.text;
    // Qt reads a byte order mark as three Latin-1 characters of the first key.
    static const QString kMark = QStringLiteral("\u00EF\u00BB\u00BF");
    if (!text.general.empty() && text.general.front().start == 0
        && text.general.front().key.startsWith(kMark))
        problems << QStringLiteral(
                        "%1, line 1: Qt reads the byte order mark at the start as part of the key "
                        "\"%2\", which is so no setting of the programs; put a [General] line first")
                        .arg(file.path, Shown(text.general.front().key.mid(kMark.size()).toUtf8()));
    for (const UnreadSettingLine& line : text.unread)
        problems << QStringLiteral("%1, line %2: \"%3\" is no setting (key=value) and is not read")
                        .arg(file.path)
                        .arg(line.line)
                        .arg(Shown(line.text));
    for (const SettingLine& line : text.general)
        if (line.quoteOpenAtLine > 0)
            problems << QStringLiteral("%1, line %2: %3; close it, writing a quote in the value as \\\"")
                            .arg(file.path)
                            .arg(line.quoteOpenAtLine)
                            .arg(QuoteRunningOn(line));
    for (const auto& key : KeysSetTwice(text))
        problems << QStringLiteral("%1: \"%2\" is set on %3, and Qt reads line %4 only")
                        .arg(file.path, Shown(key.first.toUtf8()), LinesText(key.second))
                        .arg(key.second.back());
    return problems;
}
