#pragma once

#include <sys/types.h>
#include <string>

namespace travok::testing {

// Kills the child process (SIGKILL) as soon as a regular file in the folder or a folder below it has
// grown to a part (a 64th) of inFullSize but not yet to all of it: a kill in the middle of writing it. False
// when the child ended first or no such file showed within a minute. The caller still reaps the child.
bool KillWhileAFileGrows(pid_t inChild, const std::string& inFolder, off_t inFullSize);

// A file of inSize bytes of data, without holes: a copy has to write each of them, which takes a while.
void MakeLargeFile(const std::string& inPath, off_t inSize);

}  // namespace travok::testing
