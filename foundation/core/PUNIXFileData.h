#pragma once

// Copies the data of the open regular file inFrom into the new, empty file inTo: only the regions
// that hold data (SEEK_DATA / SEEK_HOLE), so that a sparse file stays sparse and fits where its data
// fits, then the copy takes the source's size. In the kernel where the file systems allow it, by
// reading and writing otherwise; signals (EINTR) and short copies are gone on with. False with errno
// set when the data could not be copied whole.
bool PUNIXCopyFileData(int inFrom, int inTo);
