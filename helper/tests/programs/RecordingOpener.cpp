// Stands in for the desktop's xdg-open: writes how it was started into "opener-<pid>.txt" in the
// folder named by RECORDING_OPENER_FOLDER, one line "arg <text>" per argument, then stays running
// as an opened application would, until a file "release" appears in that folder or the folder
// goes (or a minute has passed, so that a failed test leaves nothing behind for long).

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
