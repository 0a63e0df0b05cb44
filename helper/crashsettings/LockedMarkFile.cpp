/*
 * Creates a mark file that was not there before and locks it with flock. It then checks that the
 * locked descriptor is still the file under that name, and tries again when a sweep removed or
 * replaced the file between its creation and its lock.
 */
#include "helper/crashsettings/LockedMarkFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool IsNamed(int inFile, int inFolder, const char* inName)
{
    struct stat opened = {};
    struct stat named = {};
    // Compares the device and inode of the open file with those of the name, without following a
    // link. A file removed or replaced under that name fails this check.
    return fstat(inFile, &opened) == 0 && fstatat(inFolder, inName, &named, AT_SYMLINK_NOFOLLOW) == 0
           && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

int CreateLockedMarkFile(int inFolder, const char* inName)
{
    // A sweep takes an unlocked file once per reporter's turn: a few tries do.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int file = openat(inFolder, inName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0)
            return -1;
        if (flock(file, LOCK_EX) != 0) {
            // errno is saved before the unlink and the close, so the caller sees the error from
            // flock.
            const int error = errno;
            unlinkat(inFolder, inName, 0);
            close(file);
            errno = error;
            return -1;
        }
        if (IsNamed(file, inFolder, inName))
            return file;
        close(file);
    }
    errno = EAGAIN;
    return -1;
}
