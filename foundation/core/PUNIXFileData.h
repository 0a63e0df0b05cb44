#pragma once

#include <sys/stat.h>
#include <sys/types.h>

// Copies the data of the open regular file inFrom, whose status (fstat) inStatus is, into the new,
// empty file inTo: only the regions that hold data (SEEK_DATA / SEEK_HOLE), so that a sparse file stays
// sparse and fits where its data fits, and the copy ends where the source ended as the copy found it (a file
// that grows meanwhile gives the bytes it held, never a zero tail). A file whose size says nothing of what it
// gives (the kernel's own files in /proc and /sys, any file that says it is empty) and one on a file system
// that cannot tell its holes are read to their end; a file whose blocks hold every byte of it has no hole
// and is copied in one region without looking for any. The copy's size is set only where it ends in a
// hole (some file systems refuse every truncate). In the kernel where the file systems allow it, by reading
// and writing otherwise; signals (EINTR) and short copies are gone on with. False with errno set when
// the data could not be copied whole.
bool PUNIXCopyFileData(int inFrom, const struct stat& inStatus, int inTo);
