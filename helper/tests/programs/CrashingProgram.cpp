// Arms the crash handler as Travok_Helper does and then crashes as told:
//   CrashingProgram segv|abort|trap
//   CrashingProgram threads         (four threads: two wait, one faults in FaultInWorker called
//                                     from StartFaultingWork, the main thread waits for it)
//   CrashingProgram deep-threads    (sixteen threads wait deep in their stacks, so that a dump of
//                                     every thread is many times that of the main thread, which faults)
//   CrashingProgram pool-overflow   (a stack overflow in a task on a worker of the server's pool;
//                                     first the ids of the pool's two workers go into
//                                     "pool-workers.txt" beside the program, and those of every
//                                     thread of the process, a sanitizer's own among them, into
//                                     "threads-before-overflow.txt")
//   CrashingProgram callback <folder length> <id length>   (runs the crash callback directly and
//                                                            waits for the reporter it starts)
//   CrashingProgram beside-a-thread-that-does-not-stop <fifo>
//                                   (a thread waits for a program it starts, whose start waits to
//                                    open the FIFO for reading: a wait no signal but a kill ends, so
//                                    the dump waits for that thread as long as it waits for any; first
//                                    the process id goes into "program-pid.txt" beside the program)
// Before a crash it prints "fault <CLOCK_MONOTONIC nanoseconds>" on standard output.
// It leaves a few descriptors open without close-on-exec, which the reporter must not inherit.

#include "helper/crash/CrashHandler.h"
#include "httpserver/server/ThreadPool.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

volatile uintptr_t gBadAddress = 0x10;
volatile int gDepth = 0;

__attribute__((noinline)) void FaultInWorker()
{
    *reinterpret_cast<volatile int*>(gBadAddress) = 1;
}

// A frame of its own under the fault: a backtrace must go through FaultInWorker to here.
__attribute__((noinline)) void StartFaultingWork()
{
    FaultInWorker();
    ++gDepth;
}

void CrashAmongFourThreads()
{
    int gate[2];
    if (pipe(gate) != 0)
        return;
    auto wait = [&gate] {
        char byte;
        if (read(gate[0], &byte, 1) < 0)
            return;
    };
    std::thread first(wait);
    std::thread second(wait);
    std::thread(StartFaultingWork).join();
}

constexpr int kDeepThreads = 16;
std::atomic<int> gWaitingDeep{0};

// Waits below frames that fill more than the 64 KiB of a thread's stack that a dump holds.
__attribute__((noinline)) void WaitDeep(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth > 0) {
        WaitDeep(depth - 1);
        gDepth = frame[0];
        return;
    }
    ++gWaitingDeep;
    while (gWaitingDeep > 0)
        pause();
}

void CrashAmongDeepThreads()
{
    for (int i = 0; i < kDeepThreads; ++i)
        std::thread([] { WaitDeep(80); }).detach();
    while (gWaitingDeep < kDeepThreads)
        std::this_thread::yield();
    *reinterpret_cast<volatile int*>(gBadAddress) = 1;
}

// Deeper than any stack.
__attribute__((noinline)) int OverflowTheStack(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth > 1 << 30)
        return frame[0];
    return OverflowTheStack(depth + 1) + frame[0];
}

// One thread id a line.
void WriteThreadIds(const std::string& path, const std::vector<std::string>& ids)
{
    FILE* file = fopen(path.c_str(), "w");
    if (!file)
        exit(4);
    for (const std::string& id : ids)
        fprintf(file, "%s\n", id.c_str());
    if (fclose(file) != 0)
        exit(4);
}

std::vector<std::string> ProcessThreadIds()
{
    std::vector<std::string> ids;
    DIR* threads = opendir("/proc/self/task");
    if (!threads)
        exit(4);
    while (dirent* entry = readdir(threads))
        if (entry->d_name[0] != '.')
            ids.push_back(entry->d_name);
    closedir(threads);
    return ids;
}

void OverflowOnAPoolWorker(const std::string& programPath)
{
    const std::string folder = programPath.substr(0, programPath.rfind('/') + 1);
    ThreadPool pool(2, 16);
    pool.Start();
    // Two tasks that wait for each other run on both workers at once.
    std::atomic<int> arrived{0};
    std::mutex workersMutex;
    std::vector<std::string> workers;
    for (int i = 0; i < 2; ++i)
        pool.Enqueue([&] {
            {
                std::lock_guard<std::mutex> lock(workersMutex);
                workers.push_back(std::to_string(gettid()));
            }
            ++arrived;
            while (arrived < 2)
                std::this_thread::yield();
        });
    while (arrived < 2)
        std::this_thread::yield();
    {
        std::lock_guard<std::mutex> lock(workersMutex);
        WriteThreadIds(folder + "pool-workers.txt", workers);
    }
    WriteThreadIds(folder + "threads-before-overflow.txt", ProcessThreadIds());
    pool.Enqueue([] { gDepth = OverflowTheStack(0); });
    for (;;)
        pause();
}

// The state letter of the thread in /proc ('D': a wait that signals do not end).
char ThreadState(pid_t thread)
{
    FILE* file = fopen(("/proc/self/task/" + std::to_string(thread) + "/stat").c_str(), "r");
    if (!file)
        return '?';
    char text[512] = {};
    const size_t length = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    const char* end = strrchr(text, ')');
    return end && end + 2 < text + length ? end[2] : '?';
}

void CrashBesideAThreadThatDoesNotStop(const std::string& programPath, const char* fifo)
{
    FILE* pidFile =
        fopen((programPath.substr(0, programPath.rfind('/') + 1) + "program-pid.txt").c_str(), "w");
    if (!pidFile || fprintf(pidFile, "%d\n", getpid()) < 0 || fclose(pidFile) != 0)
        exit(4);
    std::atomic<pid_t> starter{0};
    std::thread([&starter, fifo] {
        starter = gettid();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, fifo, O_RDONLY, 0);
        char program[] = "/bin/true";
        char* arguments[] = {program, nullptr};
        pid_t child = 0;
        posix_spawn(&child, program, &actions, nullptr, arguments, environ);
    }).detach();
    // Ten seconds at most: a C library that starts programs otherwise crashes beside a thread that stops.
    for (int i = 0; i < 10000 && (starter == 0 || ThreadState(starter) != 'D'); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    *reinterpret_cast<volatile int*>(gBadAddress) = 1;
}

void PrintFaultTime()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    printf("fault %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    CrashHandler::Instance().Init(QString::fromUtf8(argv[0]), QStringLiteral("1502809"),
                                  QStringLiteral("04 update 6 Build 1502809"));
    int pipeFds[2];
    if (open("/dev/null", O_RDONLY) < 0 || pipe(pipeFds) != 0 || dup2(pipeFds[0], 40) < 0)
        return 2;

    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "callback" && argc == 4) {
        std::string folder = "/" + std::string(std::strtoul(argv[2], nullptr, 10) - 1, 'f');
        std::string id(std::strtoul(argv[3], nullptr, 10), 'i');
        CrashHandler::OnMinidumpWritten(folder.c_str(), id.c_str(), &CrashHandler::Instance(), true);
        // With SIGCHLD ignored, wait returns once every child has ended.
        wait(nullptr);
        return 0;
    }
    PrintFaultTime();
    if (mode == "segv")
        *reinterpret_cast<volatile int*>(gBadAddress) = 1;
    else if (mode == "abort")
        abort();
    else if (mode == "trap")
        __builtin_trap();
    else if (mode == "threads")
        CrashAmongFourThreads();
    else if (mode == "deep-threads")
        CrashAmongDeepThreads();
    else if (mode == "pool-overflow")
        OverflowOnAPoolWorker(argv[0]);
    else if (mode == "beside-a-thread-that-does-not-stop" && argc == 3)
        CrashBesideAThreadThatDoesNotStop(argv[0], argv[2]);
    return 3;
}
