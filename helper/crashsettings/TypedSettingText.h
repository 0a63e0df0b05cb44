#pragma once

#include <QByteArray>
#include <QString>

// Values typed by hand into a Qt settings file (INI). Qt's reading ends an unquoted value at a ";" (a
// comment), makes a list of one with a ",", reads bytes beyond ASCII as Latin-1 and drops a backslash
// it does not know: "CrashUploadPassword=sec;ret" reads as "sec". A text setting is read from the line
// Qt reads for its key (SettingsScan.h), as UTF-8, instead:
// - a ";" outside quotes at the value's start or after a blank starts a comment, as for Qt
//   ("ReporterBehavior=Never ; site policy" is "Never");
// - the rest, a value without a double quote or a backslash, as it stands after "=" (blanks at its
//   ends dropped), ";" and "," included;
// - any other value in the form Qt writes: the value, or the whole value in double quotes (which keep
//   ";", "," and blanks at its ends), with the escapes \\ \" \' \? \a \b \f \n \r \t \v, \x<hex digits>
//   and \<octal digits> (a character by its code);
// - either way "@@" at the start stands for "@", "@String(...)" for the text in the brackets, and a
//   value in Qt's form of another type ("@ByteArray(...)", "@Invalid()", ...) is no text.
// A value that is none of these cannot be read: bytes that are no UTF-8, a quote that does not close
// at the value's end (or on its line), another escape ("\;"), a backslash at the end (after a ";"
// outside quotes, where Qt joins no line), a ";" or "," outside quotes in a value with escapes.
struct TypedSettingText {
    QString text;     // the value; the default when the key is absent or the value unreadable
    QString problem;  // which setting could not be read as text, and how to write it; else empty
};

// The bytes of key's typed value on the line Qt reads for it in the file's [General] section (the
// last such line), from after "=" up to a comment, blanks at its ends dropped; null when the file has
// no such line. A backslash before a line break joins the lines, as Qt reads them.
QByteArray RawSettingValue(const QString& file, const QString& key);

// The text of key in file from the bytes of its line's value.
TypedSettingText JudgeTypedText(const QString& key, const QString& file, const QByteArray& rawValue,
                                const QString& defaultValue);

// Where the value that a new one replaces ends: as a typed text is read (a ";" after a blank starts a
// comment), or as Qt reads it (any ";" outside quotes does), for a setting read as Qt reads it.
enum class ValueEnd { kTypedText, kQt };

// Writes text as the value of key into file, so that it reads back whole: as it stands where that
// reads back as the text, else in double quotes. Only the key's value on the line read changes (a
// comment after it stays); a key without one gets a line at the top of [General]. Every other byte of
// the file stays, and the file is replaced whole (written under a temporary name and renamed, keeping
// its permissions) under Qt's lock of the file, which QSettings takes to write it too. Empty when
// stored, else why not.
// Where the key's line holds a quote that runs on over the lines below (Qt reads them into the value),
// nothing is written, and the text says so, naming the line: a new value would take those lines along.
QString StoreTypedText(const QString& file, const QString& key, const QString& text,
                       ValueEnd end = ValueEnd::kTypedText);

// Adds entry to the list that key's value holds (as Qt reads it, up to a ";" outside quotes), after
// its last entry, so that the entries there keep their bytes: after a blank, or after ", " behind a
// quote. A key without a line gets one. Written, or refused, as StoreTypedText is.
QString AddListEntry(const QString& file, const QString& key, const QByteArray& entry);
