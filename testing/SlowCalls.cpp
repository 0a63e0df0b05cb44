// Preloaded into a program (LD_PRELOAD), it makes one step of the program slow, so that a test can
// stop or kill the program in the middle of it. TRAVOK_SLOW_CALL names the step: "rename", "unlink"
// ("unlinked": after the file is gone), "open" ("opened": after it),
// "open" (as a file on a stalled file system would) or "execv" of a path that ends with TRAVOK_SLOW_PATH_END
// (the first such call only), or "start": the load of a program whose file is named TRAVOK_SLOW_PROGRAM,
// before its main. The step waits TRAVOK_SLOW_SECONDS, after it has created the file TRAVOK_SLOW_NOTE (so the
// test knows it waits).

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

std::atomic<bool> sSlowedOnce{false};

const char* Setting(const char* inName)
{
    const char* value = std::getenv(inName);
    return value ? value : "";
}

bool EndsWith(const char* inText, const char* inEnd)
{
    const size_t length = std::strlen(inText);
    const size_t endLength = std::strlen(inEnd);
    return endLength > 0 && length >= endLength && std::strcmp(inText + length - endLength, inEnd) == 0;
}

void WaitNoted()
{
    const int note = open(Setting("TRAVOK_SLOW_NOTE"), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (note >= 0)
        close(note);
    timespec rest = {std::atoi(Setting("TRAVOK_SLOW_SECONDS")), 0};
    while (nanosleep(&rest, &rest) != 0) {
    }
}

// The first call of the step for a path with the end asked for waits.
void SlowFirst(const char* inCall, const char* inPath)
{
    if (std::strcmp(Setting("TRAVOK_SLOW_CALL"), inCall) == 0
        && EndsWith(inPath, Setting("TRAVOK_SLOW_PATH_END")) && !sSlowedOnce.exchange(true))
        WaitNoted();
}

template <class Function>
Function Next(const char* inName)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, inName));
}

__attribute__((constructor)) void SlowStart()
{
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string program = length > 0 ? std::string(path, size_t(length)) : std::string();
    if (std::strcmp(Setting("TRAVOK_SLOW_CALL"), "start") == 0 && !program.empty()
        && program.substr(program.rfind('/') + 1) == Setting("TRAVOK_SLOW_PROGRAM"))
        WaitNoted();
}

}  // namespace

extern "C" int rename(const char* from, const char* to)
{
    SlowFirst("rename", from);
    return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

// "unlinked" waits after the file is gone, before the call returns.
extern "C" int unlink(const char* path)
{
    SlowFirst("unlink", path);
    const int result = Next<int (*)(const char*)>("unlink")(path);
    SlowFirst("unlinked", path);
    return result;
}

extern "C" int execv(const char* path, char* const argv[])
{
    SlowFirst("execv", path);
    return Next<int (*)(const char*, char* const[])>("execv")(path, argv);
}

namespace {

template <class Open>
int OpenSlowly(const char* inName, const char* path, int flags, va_list& modes)
{
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(modes, int)) : 0;
    SlowFirst("open", path);
    const int descriptor = Next<Open>(inName)(path, flags, mode);
    SlowFirst("opened", path);
    return descriptor;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...)
{
    va_list modes;
    va_start(modes, flags);
    const int descriptor = OpenSlowly<int (*)(const char*, int, ...)>("open", path, flags, modes);
    va_end(modes);
    return descriptor;
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list modes;
    va_start(modes, flags);
    const int descriptor = OpenSlowly<int (*)(const char*, int, ...)>("open64", path, flags, modes);
    va_end(modes);
    return descriptor;
}
