#include "platform/ipworks/KitLocalFiles.h"

#include <stdlib.h>

#include <fcntl.h>

#include <fstream>
#include <vector>

namespace IPWorksKit {

std::string FolderOfPath(const std::string& inPath)
{
    const std::size_t slash = inPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : inPath.substr(0, slash);
}

int CreateFileBeside(const std::string& inTarget, std::string& outPath)
{
    const std::size_t slash = inTarget.rfind('/');
    const std::string name = slash == std::string::npos ? inTarget : inTarget.substr(slash + 1);
    const std::string pattern = FolderOfPath(inTarget) + "/." + name + ".XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int file = mkostemp(path.data(), O_CLOEXEC);
    if (file >= 0)
        outPath = path.data();
    return file;
}

mode_t NewFileMode()
{
    // Read without changing it: umask() would change it for every thread for a moment.
    std::ifstream status("/proc/self/status");
    mode_t mask = 022;
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "Umask:") == 0)
            mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 0666 & ~mask;
}

}  // namespace IPWorksKit
