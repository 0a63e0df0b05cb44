// Stands in for VelmoraCrashReporter: writes what it was started with into
// "reporter-<pid>.txt" beside its own executable and ends. Lines: "start <CLOCK_MONOTONIC
// nanoseconds>", then "arg <text>" per argument, "env <text>" per environment entry and
// "fd <number>" per open descriptor.

#include <dirent.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

int main(int argc, char** argv)
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::string record = "start " + std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec) + "\n";
    for (int i = 0; i < argc; ++i)
        record += std::string("arg ") + argv[i] + "\n";
    for (char** entry = environ; *entry; ++entry)
        record += std::string("env ") + *entry + "\n";
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(fds)) {
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != dirfd(fds))
                record += std::string("fd ") + entry->d_name + "\n";
        }
        closedir(fds);
    }

    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 1;
    std::string folder(self);
    folder.erase(folder.rfind('/'));
    std::string name = folder + "/reporter-" + std::to_string(getpid()) + ".txt";
    // Written under another name first, so that a reader never sees half a record.
    FILE* file = fopen((name + ".part").c_str(), "w");
    if (!file)
        return 1;
    fputs(record.c_str(), file);
    if (fclose(file) != 0 || rename((name + ".part").c_str(), name.c_str()) != 0)
        return 1;
    return 0;
}
