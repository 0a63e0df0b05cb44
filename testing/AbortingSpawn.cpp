// Preloaded into a program (LD_PRELOAD), it stands in for the C library's posix_spawn: starting the
// crash reporter aborts (or, with TRAVOK_SPAWN_FAULT=segv, makes a segmentation fault), as a C library
// that fails inside a crash handler would; every other program starts as usual.

#include <dlfcn.h>
#include <spawn.h>

#include <cstdlib>
#include <cstring>

extern "C" int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                           const posix_spawnattr_t* attributes, char* const argv[], char* const envp[])
{
    const char* const reporter = "/VelmoraCrashReporter";
    const size_t length = std::strlen(path);
    if (length >= std::strlen(reporter)
        && std::strcmp(path + length - std::strlen(reporter), reporter) == 0) {
        const char* fault = std::getenv("TRAVOK_SPAWN_FAULT");
        if (fault && std::strcmp(fault, "segv") == 0)
            *static_cast<volatile int*>(nullptr) = 1;
        std::abort();
    }
    using Spawn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                          char* const[], char* const[]);
    static const auto next = reinterpret_cast<Spawn>(dlsym(RTLD_NEXT, "posix_spawn"));
    return next(pid, path, actions, attributes, argv, envp);
}
