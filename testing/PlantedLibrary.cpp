// A library planted where a program must not load one of its own from: once loaded, its
// constructor has run, and it leaves the file named by TRAVOK_PLANTED_LIBRARY_MARK to say so.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void LeaveThePlantedLibrarysMark()
{
    if (const char* mark = std::getenv("TRAVOK_PLANTED_LIBRARY_MARK")) {
        const int file = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (file >= 0)
            close(file);
    }
}

}  // namespace
