// Preloaded into a program (LD_PRELOAD), it makes steps of the program slow, so that a test can stop or
// kill the program in the middle of one. TRAVOK_SLOW_CALL names the step: "rename", "unlink"
// ("unlinked": after the file is gone), "open" (as a file on a stalled file system would; "opened":
// after it), "flock" (of an open file, before it is locked) or "execv" of a path that ends with
// TRAVOK_SLOW_PATH_END (the first such call only), or
// "start": the load of a program whose file is named TRAVOK_SLOW_PROGRAM, before its main, or "end": the
// end of a program whose path ends with TRAVOK_SLOW_PATH_END, as its exit handlers run. The step
// waits TRAVOK_SLOW_SECONDS (a decimal number), after it has created the file TRAVOK_SLOW_NOTE (so the
// test knows it waits). Several steps: each of the four variables holds a list, its values separated
// by "|", the step of each position made of the values at that position.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr size_t kMostSteps = 4;
std::atomic<bool> sSlowedOnce[kMostSteps];

// A value of a list setting, without allocating (the calls slowed here are made everywhere).
struct Value {
    char text[4096] = {};
};

// The value at a position of the list in the variable; empty past the list's end.
Value ValueAt(const char* inName, size_t inPosition)
{
    Value value;
    const char* list = std::getenv(inName);
    for (size_t position = 0; list && position < inPosition; ++position) {
        list = std::strchr(list, '|');
        list = list ? list + 1 : nullptr;
    }
    if (list) {
        const size_t length = std::min(std::strcspn(list, "|"), sizeof value.text - 1);
        std::memcpy(value.text, list, length);
    }
    return value;
}

bool EndsWith(const char* inText, const char* inEnd)
{
    const size_t length = std::strlen(inText);
    const size_t endLength = std::strlen(inEnd);
    return endLength > 0 && length >= endLength && std::strcmp(inText + length - endLength, inEnd) == 0;
}

void WaitNoted(size_t inStep)
{
    const int note = open(ValueAt("TRAVOK_SLOW_NOTE", inStep).text, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (note >= 0)
        close(note);
    const double seconds = std::atof(ValueAt("TRAVOK_SLOW_SECONDS", inStep).text);
    const long whole = long(seconds);
    timespec rest = {whole, long((seconds - double(whole)) * 1e9)};
    while (nanosleep(&rest, &rest) != 0) {
    }
}

// The first call of a step for a path with the end asked for waits.
void SlowFirst(const char* inCall, const char* inPath)
{
    for (size_t step = 0; step < kMostSteps; ++step)
        if (std::strcmp(ValueAt("TRAVOK_SLOW_CALL", step).text, inCall) == 0
            && EndsWith(inPath, ValueAt("TRAVOK_SLOW_PATH_END", step).text)
            && !sSlowedOnce[step].exchange(true))
            WaitNoted(step);
}

template <class Function>
Function Next(const char* inName)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, inName));
}

std::string OwnProgramPath()
{
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

__attribute__((constructor)) void SlowStart()
{
    const std::string program = OwnProgramPath();
    const char* named = std::getenv("TRAVOK_SLOW_PROGRAM");
    if (std::strcmp(ValueAt("TRAVOK_SLOW_CALL", 0).text, "start") == 0 && !program.empty() && named
        && program.substr(program.rfind('/') + 1) == named)
        WaitNoted(0);
}

// After main returned (or exit was called), not on _Exit.
__attribute__((destructor)) void SlowEnd()
{
    const std::string program = OwnProgramPath();
    if (!program.empty())
        SlowFirst("end", program.c_str());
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

// Also inside a signal handler (the crash handler locks its marks): nothing is allocated.
extern "C" int flock(int descriptor, int operation)
{
    char link[32] = "/proc/self/fd/";
    const size_t prefix = std::strlen(link);
    *std::to_chars(link + prefix, link + sizeof link - 1, descriptor).ptr = '\0';
    char path[4096] = {};
    if (readlink(link, path, sizeof path - 1) > 0)
        SlowFirst("flock", path);
    return Next<int (*)(int, int)>("flock")(descriptor, operation);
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
