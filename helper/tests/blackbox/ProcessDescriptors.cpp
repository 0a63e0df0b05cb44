/*
 * Lists a process's open descriptors from /proc/<pid>/fd and keeps those above 2 whose fdinfo
 * flags lack close-on-exec, naming each by its link target. InheritableDescriptors walks
 * OpenDescriptors' ascending list and asks HasCloseOnExec about each one.
 */
#include "helper/tests/blackbox/ProcessDescriptors.h"

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace helpertest {

namespace {

namespace fs = std::filesystem;

std::string ProcessFolder(pid_t pid)
{
    return "/proc/" + std::to_string(pid);
}

// The "flags:" line of /proc/<pid>/fdinfo/<fd>: the open flags in octal.
bool HasCloseOnExec(pid_t pid, int fd)
{
    std::ifstream info(ProcessFolder(pid) + "/fdinfo/" + std::to_string(fd));
    // substr(6) drops "flags:", and stoul skips the whitespace before the octal digits; when no
    // such line is read, the descriptor counts as closed.
    for (std::string line; std::getline(info, line);)
        if (line.rfind("flags:", 0) == 0)
            return (std::stoul(line.substr(6), nullptr, 8) & O_CLOEXEC) != 0;
    // Closed meanwhile: nothing to inherit.
    return true;
}

}  // namespace

std::vector<int> OpenDescriptors(pid_t pid)
{
    std::vector<int> descriptors;
    std::error_code error;
    // If the folder cannot be opened, the error_code form yields an empty range, so an exited
    // process gives an empty list.
    for (const auto& entry : fs::directory_iterator(ProcessFolder(pid) + "/fd", error))
        descriptors.push_back(std::stoi(entry.path().filename().string()));
    std::sort(descriptors.begin(), descriptors.end());
    return descriptors;
}

std::vector<std::string> InheritableDescriptors(pid_t pid)
{
    std::vector<std::string> inheritable;
    for (const int fd : OpenDescriptors(pid)) {
        if (fd <= 2 || HasCloseOnExec(pid, fd))
            continue;
        std::error_code error;
        // A link that cannot be read leaves the path empty, so the entry still appears as "<n> ->
        // ".
        const fs::path target = fs::read_symlink(ProcessFolder(pid) + "/fd/" + std::to_string(fd), error);
        inheritable.push_back(std::to_string(fd) + " -> " + target.string());
    }
    return inheritable;
}

}  // namespace helpertest
