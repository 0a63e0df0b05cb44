#pragma once

#include <QString>

// Numbers of JSON texts that a double cannot hold: Qt's JSON reader refuses a whole text for one
// ("1e400", "-1e400", "1e-400"), though JSON sets no bounds to its numbers. A reader that reads them
// as the nearest that a double holds keeps the rest of the text; one that must know such a number
// reads it from the text as written (JsonTopNumberText).

// The text with each number beyond what a double holds (beyond +-1.7976931348623157e308) written as
// the largest of its sign, and each one that is not zero but nearer to zero than any that a double
// holds (below 4.9406564584124654e-324) as the least of its sign: the sign and whether it is zero stay
// as written. Everything else, texts in strings and what is no JSON included, stays as it is.
QString JsonWithNumbersADoubleHolds(const QString& inJSON);

// Whether the character may stand in a JSON number: a digit, a sign, a point or an exponent's "e".
bool IsJsonNumberCharacter(char16_t inCharacter);
