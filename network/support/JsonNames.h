#pragma once

#include <QString>

#include <optional>

// The first name that an object of the JSON text holds twice (the empty name too); none when there
// is none. Names are read as Qt's JSON reader reads them, also where it is lenient (control
// characters in strings, halves of characters), and to the end of the text: a string is a name where
// it stands in an object before a ":".
std::optional<QString> JsonNameRepeatedInAnObject(const QString& inJSON);
