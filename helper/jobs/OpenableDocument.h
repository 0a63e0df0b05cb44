#pragma once

#include <QString>

// Downloaded files are opened only when they are documents. Empty when the file may be opened;
// otherwise why not: it has an execute permission bit; its name is that of a program, script or
// shortcut of Windows or of an interpreter (named by the suffix); the type a desktop gives it (by its
// name where that names a type, else by its content) is a program, a launcher or a script (JSON and
// its kinds are data); the application the desktop would start for it runs it (an interpreter or a
// launcher), or is a Windows loader and its name is that of a document Windows acts on (".reg"); or it
// is an ELF or PE program under a document's name.
QString NotADocumentReason(const QString& path);
