/*
 * Lists a folder with opendir and readdir, skips "." and "..", and sorts the names by byte value
 * so the order does not depend on the file system.
 */
#include "testing/FolderNames.h"

#include <dirent.h>

#include <algorithm>

namespace travok::testing {

std::vector<std::string> RawNames(const std::string& inFolder)
{
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(inFolder.c_str())) {
        while (const struct dirent* entry = ::readdir(folder))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        ::closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace travok::testing
