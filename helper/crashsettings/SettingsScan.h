#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// A settings file's text read as Qt's QSettings reads its INI form (IniFormat, the programs' form on
// Linux), so that the programs' own readings (a text as typed, a value as UTF-8, a line's number, the
// line to rewrite) find the lines Qt finds:
// - a line ends at a line break (LF, CR LF or a CR alone) or at a ";" outside double quotes, which
//   starts a comment up to the line break; a backslash takes the line on over the line break after it,
//   and a quote still open at a line break takes it on over the lines below until it closes;
// - a line that starts with "[" starts a section: "[General]" in any letter case and with blanks inside
//   the brackets is the general one; what follows the "]" is ignored, and without a "]" the rest of the
//   line names the section. The lines above the first section belong to [General], and sections of one
//   name are one section;
// - any other line is "key=value" (blanks around the key dropped, a key's "%XX" and "%UXXXX" read as
//   the character of that code, a backslash as "/"); a line without "=" is read as nothing, and of two
//   lines of one key the later one holds;
// - a UTF-8 byte order mark at the start makes the values UTF-8 (else each byte is a Latin-1
//   character), but counts as part of the first line, before any section.
struct SettingLine {
    QString key;
    int firstLine = 0;  // the line it starts on, from 1
    int lastLine = 0;   // the line it ends on
    // Offsets into the file's bytes: the key's first byte, the value's first (after "="), the end of
    // what Qt reads of the value (before a comment's ";" or the line break), and the end of its last
    // line (a comment included, the line break not).
    int start = 0;
    int valueStart = 0;
    int valueEnd = 0;
    int lineEnd = 0;
    int quoteOpenAtLine = 0;         // the line where a quote opened that ran on over a line break; 0: none
    bool quoteRunsToTheEnd = false;  // that quote never closes: Qt reads the rest of the file into it
};

// A line of [General] that Qt reads nothing of: it has no "=".
struct UnreadSettingLine {
    int line = 0;
    QByteArray text;
};

struct SettingsText {
    QByteArray bytes;
    bool utf8 = false;  // the file starts with a UTF-8 byte order mark
    // Where a new line of [General] goes: after the first [General] header's line and its line break
    // (the file's end when it has none); -1 without such a header.
    int generalHeaderEnd = -1;
    std::vector<SettingLine> general;       // the settings of [General], in the file's order
    std::vector<UnreadSettingLine> unread;  // lines of [General] without "="
    std::vector<int> lineStarts;            // the offset where each line starts

    // The line that holds the key, as Qt reads it (the last of the key's lines); null when none.
    const SettingLine* Find(const QString& key) const;
    // The number of the line at the offset, from 1.
    int LineAt(int offset) const;
    // The line break the file uses (that of its first line), LF when it has none.
    QByteArray LineBreak() const;
};

SettingsText ScanSettingsText(const QByteArray& bytes);

// What Qt makes of a line whose quote runs on: "a quote in the value of "<key>" does not close on its
// line, so Qt reads lines <n> to <m> as that value" (or the rest of the file, where it never closes).
QString QuoteRunningOn(const SettingLine& line);

// A settings file: read, absent, or there and unreadable. Only a regular file is read: Qt's reading
// of another kind (a FIFO, a device) would wait for a writer that may never come.
struct SettingsFile {
    QString path;
    SettingsText text;
    QString unreadable;  // why the file could not be read; empty when it was read or is absent
};

SettingsFile ReadSettingsFile(const QString& path);

// What Qt does not read of the file as its author meant, one text each, naming the file and the line:
// the file itself when it cannot be read, a line of [General] without "=", a key set on more than one
// line (the last holds), a quote that runs on over the lines below, a key that a byte order mark
// before it makes another one.
QStringList UnreadSettings(const SettingsFile& file);

// The value at [from, to) as Qt reads it, before it makes other types of a text with "@": a list of
// texts where it holds a "," outside quotes, else one text. Quotes keep blanks, "," and ";"; the
// escapes \a \b \f \n \r \t \v \" \' \? \\, \x<hex digits> and \<octal digits> stand for their
// character, a backslash before a line break joins the lines, and one before another character drops
// both. Runs of other bytes are read as UTF-8 where utf8 is set, else as Latin-1.
struct QtSettingValue {
    QStringList texts;  // one text unless it is a list
    bool isList = false;
};

// With keepOddBytes, a byte of a UTF-8 run that is no UTF-8 is kept as the character U+DC80 + its
// value (Qt reads U+FFFD), so that a message can show that byte (OddBytesKept).
QtSettingValue ReadQtSettingValue(const QByteArray& bytes, int from, int to, bool utf8,
                                  bool keepOddBytes = false);

// Whether the text holds a byte that ReadQtSettingValue kept as no UTF-8.
bool HoldsOddBytes(const QString& text);
// The text's UTF-8 bytes, each odd byte kept by ReadQtSettingValue as it was in the file.
QByteArray OddBytesKept(const QString& text);
