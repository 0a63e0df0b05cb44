#pragma once

#include <QString>

// Downloaded files are opened only when they are documents. Empty when the file may be opened;
// otherwise why not: it has an execute permission bit, or its name or content makes it a program,
// a launcher or a script.
QString NotADocumentReason(const QString& path);
