/*
 * Trims text and soft-wraps it in one pass over the trimmed copy. The pass counts columns per line
 * and rewrites line ends and break points in place.
 */
#include "network/support/TextWrapping.h"

namespace {

constexpr int kWrapColumn = 80;

}  // namespace

bool IsBreakCharacter(QChar character)
{
    return character.isPunct() || character == QLatin1Char('\\') || character == QLatin1Char('/');
}

QString NormalizeAndWrapText(const QString& text)
{
    QString result = text.trimmed();
    int column = 0;
    // size() is read again on every pass because the loop removes and inserts characters as it
    // goes.
    for (int i = 0; i < result.size(); ++i) {
        const QChar character = result.at(i);
        if (character == QLatin1Char('\r')) {
            // For CR LF the CR is removed, leaving the LF at i to end the line. The loop's ++i
            // then steps past that LF.
            if (i + 1 < result.size() && result.at(i + 1) == QLatin1Char('\n'))
                result.remove(i, 1);
            else
                result[i] = QLatin1Char('\n');
            column = 0;
        } else if (character == QLatin1Char('\n')) {
            column = 0;
        } else if (column < kWrapColumn) {
            // Only the first 80 characters of a line are counted here. From the 81st character on,
            // the loop looks for a place to break.
            ++column;
        } else if (character.isSpace()) {
            result[i] = QLatin1Char('\n');
            column = 0;
        } else if (IsBreakCharacter(character)) {
            // The pre-increment moves i onto the inserted LF, so the loop resumes after it. For
            // "a/b" where '/' is past column 80, the slash stays on the line and "b" starts the
            // next one.
            result.insert(++i, QLatin1Char('\n'));
            column = 0;
        } else {
            ++column;
        }
    }
    return result;
}
