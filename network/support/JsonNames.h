#pragma once

#include <QString>

// The first name that an object of the JSON text holds twice; empty when there is none. Names are
// read as Qt's JSON reader reads them, also where it is lenient (control characters in strings,
// halves of characters), and to the end of the text: a string is a name where it stands in an
// object before a ":".
QString JsonNameRepeatedInAnObject(const QString& inJSON);
