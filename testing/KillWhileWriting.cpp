#include "testing/KillWhileWriting.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace travok::testing {

namespace {

// Folders below are looked into too (links are not followed): a folder copy grows its files there.
bool AFileIsGrowing(const std::string& inFolder, off_t inFullSize)
{
    DIR* folder = ::opendir(inFolder.c_str());
    if (!folder)
        return false;
    bool growing = false;
    while (const struct dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        struct stat status;
        const std::string path = inFolder + "/" + name;
        if (name == "." || name == ".." || ::lstat(path.c_str(), &status) != 0)
            continue;
        // A part of the size tells a file being written from small ones standing there.
        if (S_ISREG(status.st_mode) && status.st_size >= inFullSize / 64 && status.st_size < inFullSize)
            growing = true;
        else if (S_ISDIR(status.st_mode) && AFileIsGrowing(path, inFullSize))
            growing = true;
    }
    ::closedir(folder);
    return growing;
}

}  // namespace

bool KillWhileAFileGrows(pid_t inChild, const std::string& inFolder, off_t inFullSize)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (AFileIsGrowing(inFolder, inFullSize))
            return ::kill(inChild, SIGKILL) == 0;
        ::usleep(100);  // a short look now and then, not a loop that holds a core
        siginfo_t ended = {};
        if (::waitid(P_PID, id_t(inChild), &ended, WEXITED | WNOHANG | WNOWAIT) == 0
            && ended.si_pid == inChild)
            return false;
    }
    return false;
}

void MakeLargeFile(const std::string& inPath, off_t inSize)
{
    const int file = ::open(inPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        throw std::runtime_error("cannot make " + inPath);
    const std::vector<char> block(1 << 20, 'x');
    for (off_t left = inSize; left > 0;) {
        const ssize_t written =
            ::write(file, block.data(), size_t(std::min<off_t>(left, off_t(block.size()))));
        if (written <= 0) {
            ::close(file);
            throw std::runtime_error("cannot write " + inPath);
        }
        left -= written;
    }
    ::close(file);
}

}  // namespace travok::testing
