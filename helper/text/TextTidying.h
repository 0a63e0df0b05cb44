#pragma once

#include "network/support/TextWrapping.h"

#include <QByteArray>
#include <QString>

// Making texts safe as file names and paths. "Form D" is Unicode canonical decomposition in Qt's
// latest Unicode version. The wrapper NormalizeAndWrapText and IsBreakCharacter come with the
// network library's TextWrapping.

// U+0000..U+001F and U+007F become '_'.
void ReplaceControlCharacters(QString& ioText);
// Control characters, U+FFFD and U+FFFC become '_'; nothing else changes.
QString ReplaceUnsafeFileNameCharacters(const QString& inText);
// Control characters, U+FFFD and U+FFFC become '_'; then form D.
QString SanitizeFileName(const QString& inText);
QByteArray SanitizeFileNameUtf8(const QString& inText);
// As SanitizeFileName, and ':' and '/' become '_' too.
QString SanitizeMacFileName(const QString& inText);
// '*', '"', '<', '>', '|' and '?' become '_'; the '?' of a leading "\\?\" long-path prefix stays.
void ReplaceWindowsReservedCharacters(QString& ioText);
// As SanitizeFileName, and the Windows reserved characters, ':', '/' and '\' become '_' too.
QString SanitizeWindowsFileName(const QString& inText);
// As SanitizeFileName, and the Windows reserved characters become '_'; separators and ':' stay.
QString SanitizeWindowsPath(const QString& inText);
// Every path component that begins with '.' gets '_' in place of that '.'.
QString UnhidePathComponents(const QString& inPath);
