#pragma once

#include <QString>

// Downloaded files are opened only when they are documents. Empty when the file may be opened;
// otherwise why not: it has an execute permission bit, its name is that of a Windows file type that
// runs code (as mail programs block them, or a script of an interpreter registered through wine;
// named by the suffix; a certificate only under a type wine registered), the type a desktop gives it
// (by its name where that names a type, else by its content) is a program, a launcher or a script
// (JSON and its kinds are data), or it is an ELF or PE program under a document's name.
QString NotADocumentReason(const QString& path);
