#pragma once

#include <QString>

// Downloaded files are opened only when they are documents. Empty when the file may be opened;
// otherwise why not: it has an execute permission bit, its name is a Windows program's or script's
// (named by the suffix), the type a desktop gives it (by its name where that names a type, else by its
// content) is a program, a launcher or a script (a type wine registers only for a script that its
// hosts run), or it is an ELF or PE program under a document's name.
QString NotADocumentReason(const QString& path);
