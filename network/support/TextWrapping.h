#pragma once

#include <QChar>
#include <QString>

// Punctuation (as Qt classifies it), backslash and slash: a soft line break may follow them.
bool IsBreakCharacter(QChar character);

// Trims the text, turns CR LF and lone CR into LF, and once a line holds 80 characters ends it at
// its next white space (which becomes LF) or right after its next break character.
QString NormalizeAndWrapText(const QString& text);
