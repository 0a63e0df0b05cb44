#pragma once

#include <QByteArray>

#include <time.h>

#include <vector>

// Unnamed files in a folder: what open(O_TMPFILE) makes there, a file without a name until its writer
// links it into the folder (Qt's QSaveFile writes a save so and links it over the document once it is
// whole). No listing of the folder shows one; only the processes that hold it know it, and those of
// this user are looked through in /proc.
namespace UnnamedFiles {

// The modification times of the unnamed files in the folder that this user's other processes hold
// open for writing; none where /proc cannot tell.
std::vector<timespec> HeldForWriting(const QByteArray& folder);

}  // namespace UnnamedFiles
