#pragma once

#include <QString>

// The media type of a file-name extension (compared exactly: "PDF" is not "pdf"), or defaultType
// when the table has no entry for it.
QString GetMimeType(const QString& suffix, const QString& defaultType);
