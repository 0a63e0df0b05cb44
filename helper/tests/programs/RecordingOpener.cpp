// Stands in for the desktop's xdg-open: writes how it was started into "opener-<pid>.txt" in the
// folder named by RECORDING_OPENER_FOLDER, one line "arg <text>" per argument and one line
// "fd <n> <target>" for each of its standard descriptors, then stays running as an opened
// application would, until a file "release" appears in that folder or the folder goes (or a minute
// has passed, so that a failed test leaves nothing behind for long).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* folder = std::getenv("RECORDING_OPENER_FOLDER");
    if (!folder)
        return 1;
    std::string record;
    for (int i = 0; i < argc; ++i)
        record += std::string("arg ") + argv[i] + "\n";
    for (int fd = 0; fd < 3; ++fd) {
        char target[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        record +=
            "fd " + std::to_string(fd) + " " + (length > 0 ? std::string(target, length) : "closed") + "\n";
    }
    const std::string name = std::string(folder) + "/opener-" + std::to_string(getpid()) + ".txt";
    // Written under another name first, so that a reader never sees half a record.
    FILE* file = std::fopen((name + ".part").c_str(), "w");
    if (!file)
        return 1;
    std::fputs(record.c_str(), file);
    if (std::fclose(file) != 0 || std::rename((name + ".part").c_str(), name.c_str()) != 0)
        return 1;
    const std::string release = std::string(folder) + "/release";
    for (int wait = 0; wait < 6000 && access(folder, F_OK) == 0 && access(release.c_str(), F_OK) != 0; ++wait)
        usleep(10000);
    return 0;
}
