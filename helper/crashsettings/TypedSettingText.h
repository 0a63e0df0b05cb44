#pragma once

#include <QString>
#include <QVariant>

// Values typed by hand into a Qt settings file (INI). Qt's reading ends an unquoted value at a ";"
// (a comment) and makes a list of one with a ",": "CrashUploadPassword=sec;ret" reads as "sec".
// A text setting is read as it was typed instead: a value with ";" or "," outside double quotes
// and no quotes or backslashes as it stands after "=" (blanks at its ends dropped); every other
// value, quoted or with backslash escapes (the forms Qt writes), as Qt reads it. A value that
// mixes the two cannot be read as text.
struct TypedSettingText {
    QString text;     // the value; the default when the key is absent or the value unreadable
    QString problem;  // which setting could not be read as text, and how to write it; else empty
};

// The value of key as it stands after "=" on its line in the file's [General] section (the last
// such line; blanks at its ends dropped); null when the file has no such line.
QString RawSettingValue(const QString& file, const QString& key);

// The text of key in file from the line's raw value and Qt's reading of it.
TypedSettingText JudgeTypedText(const QString& key, const QString& file, const QString& rawValue,
                                const QVariant& qtValue, const QString& defaultValue);
