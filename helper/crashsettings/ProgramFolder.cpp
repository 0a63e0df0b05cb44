/*
 * Reads the executable's path from /proc/self/exe and cuts it at its last slash to get the folder.
 */
#include "helper/crashsettings/ProgramFolder.h"

#include <limits.h>
#include <unistd.h>

std::string OwnExecutablePath()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || size_t(length) >= sizeof path)
        return std::string();
    return std::string(path, size_t(length));
}

std::string OwnProgramFolder()
{
    std::string folder = OwnExecutablePath();
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // A slash at the very start is kept: "/prog" gives "/", not an empty string.
    folder.erase(slash == 0 ? 1 : slash);
    return folder;
}
