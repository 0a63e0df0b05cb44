/*
 * Rewrites JSON numbers that Qt's reader cannot hold as doubles, so that it accepts the text.
 * JsonWithNumbersADoubleHolds walks the text once and skips strings. It takes each run of number
 * characters outside them, checks it with IsJsonNumber and asks NearestHeld for a replacement.
 * Only the stretches between replacements are copied.
 */
#include "network/support/JsonNumbers.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace {

// Whether the text is one number as JSON writes them.
bool IsJsonNumber(const QString& inText)
{
    // Strict JSON grammar: runs such as "01", "1.", ".5" or "+1" fail here and stay as written.
    static const QRegularExpression kNumber(
        QStringLiteral(R"(^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?$)"));
    return kNumber.match(inText).hasMatch();
}

// The nearest number that a double holds to a JSON number beyond its range; empty for one that it holds.
QString NearestHeld(const QString& inNumber)
{
    bool held = false;
    // Where the conversion fails, an infinite value marks a number too large, such as "1e400"; any
    // other failure, such as "1e-400", is taken as too near zero.
    const double value = inNumber.toLatin1().toDouble(&held);
    if (held)
        return QString();
    const QString sign = inNumber.startsWith(QLatin1Char('-')) ? QStringLiteral("-") : QString();
    return sign
           + (std::isinf(value) ? QStringLiteral("1.7976931348623157e308")
                                : QStringLiteral("4.9406564584124654e-324"));
}

}  // namespace

bool IsJsonNumberCharacter(char16_t inCharacter)
{
    // NUL is excluded because strchr would match the literal's own terminator.
    return inCharacter < 128 && inCharacter != 0
           && std::strchr("+-.0123456789eE", char(inCharacter)) != nullptr;
}

QString JsonWithNumbersADoubleHolds(const QString& inJSON)
{
    QString result;
    int copied = 0;
    bool inString = false;
    for (int at = 0; at < inJSON.size();) {
        const QChar character = inJSON[at];
        if (inString) {
            inString = character != QLatin1Char('"');
            // A backslash skips the escaped character too, so \" does not end the string.
            at += character == QLatin1Char('\\') ? 2 : 1;
            continue;
        }
        if (character == QLatin1Char('"') || !IsJsonNumberCharacter(character.unicode())) {
            inString = character == QLatin1Char('"');
            ++at;
            continue;
        }
        int end = at;
        while (end < inJSON.size() && IsJsonNumberCharacter(inJSON[end].unicode()))
            ++end;
        const QString number = inJSON.mid(at, end - at);
        const QString held = IsJsonNumber(number) ? NearestHeld(number) : QString();
        if (!held.isEmpty()) {
            result += inJSON.midRef(copied, at - copied);
            result += held;
            copied = end;
        }
        at = end;
    }
    // Nothing was replaced, so the input is returned as it is.
    if (copied == 0)
        return inJSON;
    result += inJSON.midRef(copied);
    return result;
}
