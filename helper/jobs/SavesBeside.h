#pragma once

#include <QString>
#include <QStringList>

// Saves that an application wrote beside an edited file instead of into it: an office suite that
// opens "report.doc" and saves in its own format writes "report.odt" into the same folder.
namespace SavesBeside {

// The names of the other regular files in the file's folder that are saves (every one but the file and
// the programs' own files, ProgramsOwnFiles::IsOwnFile: a pipe or a folder is none), sorted; the bytes of a
// name that are no UTF-8 text shown as \xNN. The job folder held the downloaded file alone, so any of them
// came later.
QStringList Of(const QString& file);

// "a", "a and b", "a, b and c".
QString NamesInText(const QStringList& names);

}  // namespace SavesBeside
