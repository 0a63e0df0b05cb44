/* Preloaded (LD_PRELOAD) by scripts/bench-crash-report.sh into the crashing program, and through
 * its environment into the crash reporter it starts. In VelmoraCrashReporter alone it appends
 * "main <ns>" to the file named by TRAVOK_START_STAMP when main is entered (libraries loaded and
 * static initialisers run) and "end <ns>" when the program exits, both on CLOCK_MONOTONIC. It
 * wraps main through __libc_start_main, which the C library calls with it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef int (*MainFunction)(int, char**, char**);
typedef int (*StartFunction)(MainFunction, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);

static MainFunction sMain;

static void Stamp(const char* what)
{
    const char* path = getenv("TRAVOK_START_STAMP");
    if (!path || strcmp(program_invocation_short_name, "VelmoraCrashReporter") != 0)
        return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    FILE* file = fopen(path, "a");
    if (!file)
        return;
    fprintf(file, "%s %lld\n", what, (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    fclose(file);
}

static void StampEnd(void)
{
    Stamp("end");
}

static int StampedMain(int argc, char** argv, char** environment)
{
    Stamp("main");
    atexit(StampEnd);
    return sMain(argc, argv, environment);
}

int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*loaderFini)(void), void* stackEnd)
{
    StartFunction start = (StartFunction)dlsym(RTLD_NEXT, "__libc_start_main");
    sMain = main;
    return start(StampedMain, argc, argv, init, fini, loaderFini, stackEnd);
}
