/*
 * Crash tests for the exception handler. Each test runs in a child process that installs a handler
 * writing into a temporary folder and then crashes in a chosen way. The done callback WriteReport
 * sends the folder, id and success as three lines through the child's report descriptor, and
 * RunChild parses them into an Outcome together with the child's wait status. The parent then
 * opens the dump with the test reader and checks its header, threads, stacks, memory ranges,
 * modules and comment. Further tests cover a refusing filter, a sandbox without clone, a full
 * disk, the thread cap, installation rules and a callback that crashes.
 */
#include "platform/minidump/ExceptionHandler.h"

#include "testing/ChildProcess.h"
#include "testing/ElfBuildId.h"
#include "testing/MinidumpReader.h"
#include "testing/SmallFileSystem.h"
#include "testing/TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using google_breakpad::ExceptionHandler;
using travok::testing::ChildProcess;
using travok::testing::Minidump;
using travok::testing::MinidumpThread;
using travok::testing::ReadMinidump;
using travok::testing::TemporaryFolder;

// The store in WriteToBadAddress is expected to fault here; the SIGSEGV cases check that the
// dump's exception address equals this value.
constexpr uintptr_t kFaultAddress = 0x10;

// What the callback saw, sent to the parent through a pipe.
struct Report {
    bool called = false;
    std::string folder;
    std::string id;
    bool succeeded = false;
};

// This is set in the child before the handler is installed; WriteReport runs in the crashed child
// and writes to it.
int gReportFd = -1;

// Writes three newline-separated fields. A failed write ends the child with code 90, so the parent
// sees an exit status rather than a signal.
bool WriteReport(const char* folder, const char* id, void*, bool succeeded)
{
    char line[2048];
    int n = snprintf(line, sizeof line, "%s\n%s\n%d\n", folder, id, succeeded ? 1 : 0);
    if (write(gReportFd, line, static_cast<size_t>(n)) < 0)
        _exit(90);
    return true;
}

// A filter that refuses every crash; the test using it expects no callback and an empty folder.
bool RefuseAll(void*)
{
    return false;
}

// Because the pointer is a volatile global, the compiler cannot treat the address as a constant
// and fold the faulting store away.
volatile uintptr_t gFaultAddress = kFaultAddress;

__attribute__((noinline)) void WriteToBadAddress()
{
    *reinterpret_cast<volatile int*>(gFaultAddress) = 1;
}

// Deeper than any stack: ends in a stack overflow.
__attribute__((noinline)) int Recurse(int depth)
{
    // Each call holds a 512-byte volatile frame, so the stack runs out quickly.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth > 1 << 30)
        return frame[0];
    // The addition after the call keeps it from becoming a tail call, so every level keeps its
    // frame until the stack overflows.
    return Recurse(depth + 1) + frame[0];
}

struct Outcome {
    pid_t child = 0;
    int status = 0;
    Report report;
};

// Runs crash in a child process with a handler writing into folder.
Outcome RunChild(const std::string& folder, const std::function<void()>& crash,
                 ExceptionHandler::FilterCallback filter = nullptr)
{
    // Runs in the child. The handler is never deleted, so it stays installed until the crash. Exit
    // 91 means installation failed, and 92 means the crash returned without ending the process.
    ChildProcess child([&](ChildProcess::Side& ioChild) {
        gReportFd = ioChild.ReportDescriptor();
        auto* handler = new ExceptionHandler(folder, filter, WriteReport, nullptr, true);
        if (!handler->IsInstalled())
            return 91;
        crash();
        return 92;
    });
    EXPECT_TRUE(child.Started());
    child.Wait();
    const std::string& text = child.Report();
    Outcome outcome;
    outcome.child = child.Pid();
    outcome.status = child.WaitStatus();
    // Empty text means the callback never ran. For example, "/tmp/x\nabc\n1\n" gives a=6 and b=10,
    // so folder is "/tmp/x", id is "abc" and succeeded is true.
    if (!text.empty()) {
        outcome.report.called = true;
        size_t a = text.find('\n');
        size_t b = text.find('\n', a + 1);
        outcome.report.folder = text.substr(0, a);
        outcome.report.id = text.substr(a + 1, b - a - 1);
        outcome.report.succeeded = text.substr(b + 1, 1) == "1";
    }
    return outcome;
}

std::string SelfPath()
{
    char path[4096] = {};
    // readlink adds no terminating zero; the zero-filled buffer and the size-1 limit leave one in
    // place.
    EXPECT_GT(readlink("/proc/self/exe", path, sizeof path - 1), 0);
    return path;
}

// Each thread's stack holds its stack pointer and is named in the memory list; each module carries
// the build id of its file.
void ExpectStacksAndBuildIds(const Minidump& dump)
{
    // Each stack must contain its pointer (stackStart <= sp < stackStart + size), be at most 64
    // KiB and appear as the exact (start, size) pair in the memory list.
    for (const MinidumpThread& thread : dump.threads) {
        ASSERT_FALSE(thread.stack.empty()) << "thread " << thread.id;
        EXPECT_LE(thread.stackStart, thread.stackPointer) << "thread " << thread.id;
        EXPECT_GT(thread.stackStart + thread.stack.size(), thread.stackPointer) << "thread " << thread.id;
        EXPECT_LE(thread.stack.size(), 64u * 1024u);
        const std::pair<uint64_t, uint32_t> range(thread.stackStart, uint32_t(thread.stack.size()));
        EXPECT_NE(std::find(dump.memoryRanges.begin(), dump.memoryRanges.end(), range),
                  dump.memoryRanges.end())
            << "thread " << thread.id;
    }
    // There is one memory range per thread, so the memory list holds the thread stacks and nothing
    // else.
    EXPECT_EQ(dump.memoryRanges.size(), dump.threads.size());
    for (const auto& module : dump.modules) {
        EXPECT_FALSE(module.buildId.empty()) << module.name;
        // Each module's build id must equal the one read from its file on disk.
        EXPECT_EQ(module.buildId, travok::testing::ReadElfBuildId(module.name)) << module.name;
    }
}

struct CrashCase {
    const char* name;
    int signal;
    std::function<void()> crash;
};

// Lets gtest print a case by its name.
void PrintTo(const CrashCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashTest : public ::testing::TestWithParam<CrashCase> {
protected:
    TemporaryFolder folder{"minidump"};
};

TEST_P(CrashTest, WritesADumpAndEndsWithTheSignal)
{
    const CrashCase& c = GetParam();
    Outcome outcome = RunChild(folder.Path(), c.crash);
    // The handler must let the original signal end the child rather than exit on its own.
    ASSERT_TRUE(WIFSIGNALED(outcome.status)) << "status " << outcome.status;
    EXPECT_EQ(WTERMSIG(outcome.status), c.signal);
    ASSERT_TRUE(outcome.report.called);
    EXPECT_TRUE(outcome.report.succeeded);
    EXPECT_EQ(outcome.report.folder, folder.Path());
    EXPECT_EQ(outcome.report.id.size(), 36u);

    std::string path = folder.File(outcome.report.id + ".dmp");
    struct stat info = {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // lstat checks the path itself, which must be a regular file created with mode 0600 exactly.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    Minidump dump = ReadMinidump(path);
    EXPECT_EQ(dump.processorArchitecture, 9);  // x86-64
    EXPECT_EQ(dump.platformId, 0x8201u);
    EXPECT_GE(dump.processorCount, 1);
    EXPECT_EQ(dump.systemDescription.rfind("Linux ", 0), 0u) << dump.systemDescription;
    // The exception code is the signal number.
    EXPECT_EQ(dump.exceptionCode, static_cast<uint32_t>(c.signal));

    const travok::testing::MinidumpThread* thread = dump.Thread(dump.exceptionThreadId);
    ASSERT_NE(thread, nullptr);
    // The crashing thread's stored registers must agree with the exception context.
    EXPECT_EQ(thread->instructionPointer, dump.exceptionContext.instructionPointer);
    EXPECT_EQ(thread->stackPointer, dump.exceptionContext.stackPointer);
    ASSERT_FALSE(thread->stack.empty());
    EXPECT_LE(thread->stackStart, thread->stackPointer);
    EXPECT_GT(thread->stackStart + thread->stack.size(), thread->stackPointer);
    EXPECT_EQ(dump.processId, static_cast<uint32_t>(outcome.child));
    // The main thread's id equals the process id.
    EXPECT_NE(dump.Thread(static_cast<uint32_t>(outcome.child)), nullptr) << "the main thread is missing";
    ExpectStacksAndBuildIds(dump);

    const travok::testing::MinidumpModule* code = dump.ModuleAt(thread->instructionPointer);
    ASSERT_NE(code, nullptr) << "no module holds the instruction pointer";
    bool selfListed = false;
    for (const auto& module : dump.modules)
        selfListed = selfListed || module.name == SelfPath();
    EXPECT_TRUE(selfListed);
    // Only the bad-write cases have a known fault address and a faulting instruction in this
    // program's own code.
    if (c.signal == SIGSEGV) {
        EXPECT_EQ(dump.exceptionAddress, kFaultAddress);
        EXPECT_EQ(code->name, SelfPath());
    }
}

// In OtherThread the fault happens in a second thread while the main thread waits in join, so the
// main thread must still appear. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(Signals, CrashTest,
                         ::testing::Values(CrashCase{"BadWrite", SIGSEGV, WriteToBadAddress},
                                           CrashCase{"Abort", SIGABRT, [] { abort(); }},
                                           CrashCase{"Trap", SIGILL, [] { __builtin_trap(); }},
                                           CrashCase{"FloatingPoint", SIGFPE, [] { raise(SIGFPE); }},
                                           CrashCase{"OtherThread", SIGSEGV,
                                                     [] { std::thread(WriteToBadAddress).join(); }}),
                         [](const ::testing::TestParamInfo<CrashCase>& info) { return info.param.name; });

TEST(ExceptionHandlerTest, ReportsAStackOverflowFromTheAlternateStack)
{
    TemporaryFolder folder("minidump");
    // The thread's own stack is exhausted when the signal arrives, so the handler can only run on
    // an alternate stack.
    Outcome outcome = RunChild(folder.Path(), [] { Recurse(0); });
    ASSERT_TRUE(WIFSIGNALED(outcome.status));
    EXPECT_EQ(WTERMSIG(outcome.status), SIGSEGV);
    ASSERT_TRUE(outcome.report.called);
    EXPECT_TRUE(outcome.report.succeeded);
    Minidump dump = ReadMinidump(folder.File(outcome.report.id + ".dmp"));
    EXPECT_EQ(dump.exceptionCode, static_cast<uint32_t>(SIGSEGV));
}

// Three threads wait in a read while the main thread crashes: all four are in the dump, stopped
// where they were.
TEST(ExceptionHandlerTest, DumpsEveryThreadWithItsRegistersAndStack)
{
    TemporaryFolder folder("minidump");
    const std::string idsPath = folder.File("thread-ids");
    // Three threads record their ids under a mutex and then block reading a pipe that nobody
    // writes. The main thread waits for all three and closes the file before crashing, so the
    // parent reads every id.
    Outcome outcome = RunChild(folder.Path(), [&] {
        int gate[2];
        if (pipe(gate) != 0)
            _exit(93);
        std::atomic<int> started{0};
        std::vector<std::thread> threads;
        std::ofstream ids(idsPath);
        std::mutex idsMutex;
        for (int i = 0; i < 3; ++i) {
            threads.emplace_back([&] {
                {
                    std::lock_guard<std::mutex> lock(idsMutex);
                    ids << gettid() << "\n";
                }
                ++started;
                char byte;
                if (read(gate[0], &byte, 1) < 0)
                    _exit(94);
            });
        }
        while (started < 3)
            std::this_thread::yield();
        ids.close();
        WriteToBadAddress();
    });
    ASSERT_TRUE(WIFSIGNALED(outcome.status));
    ASSERT_TRUE(outcome.report.succeeded);

    // The main thread's id comes first, and it equals the child's pid.
    std::vector<uint32_t> expected = {static_cast<uint32_t>(outcome.child)};
    std::ifstream ids(idsPath);
    for (uint32_t id; ids >> id;)
        expected.push_back(id);
    ASSERT_EQ(expected.size(), 4u);
    Minidump dump = ReadMinidump(folder.File(outcome.report.id + ".dmp"));
    std::vector<uint32_t> found;
    for (const MinidumpThread& thread : dump.threads) {
        found.push_back(thread.id);
        EXPECT_NE(dump.ModuleAt(thread.instructionPointer), nullptr) << "thread " << thread.id;
    }
    // A sanitizer's own threads may come on top.
    EXPECT_THAT(found, ::testing::IsSupersetOf(expected));
    EXPECT_EQ(dump.exceptionThreadId, static_cast<uint32_t>(outcome.child));
    ExpectStacksAndBuildIds(dump);
}

// A sandbox that forbids the clone (the clone system call fails; threads start through clone3):
// the crashing thread writes the dump of itself alone.
TEST(ExceptionHandlerTest, WithoutACloneTheDumpHoldsTheCrashingThread)
{
    TemporaryFolder folder("minidump");
    Outcome outcome = RunChild(folder.Path(), [] {
        // The waiting thread starts before the filter is installed, so it exists when the crash
        // comes.
        std::thread waiting([] { pause(); });
        waiting.detach();
        struct sock_filter refuseClone[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog program = {sizeof refuseClone / sizeof refuseClone[0], refuseClone};
        // NO_NEW_PRIVS must be set before an unprivileged process may install a seccomp filter.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
            || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(95);
        WriteToBadAddress();
    });
    ASSERT_TRUE(WIFSIGNALED(outcome.status)) << "status " << outcome.status;
    EXPECT_EQ(WTERMSIG(outcome.status), SIGSEGV);
    ASSERT_TRUE(outcome.report.called);
    EXPECT_TRUE(outcome.report.succeeded);
    Minidump dump = ReadMinidump(folder.File(outcome.report.id + ".dmp"));
    // Only the crashing thread is in the dump.
    ASSERT_EQ(dump.threads.size(), 1u);
    EXPECT_EQ(dump.threads[0].id, dump.exceptionThreadId);
    ExpectStacksAndBuildIds(dump);
    // The waiting thread and the main one; a sanitizer's own threads may come on top.
    const std::regex counted(R"(^1 of the process's (\d+) threads are in this dump; (\d+) were left out.*)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(dump.comment, match, counted)) << dump.comment;
    EXPECT_GE(std::stoul(match[1]), 2u);
    // Every thread except the one in the dump is counted as left out.
    EXPECT_EQ(std::stoul(match[2]), std::stoul(match[1]) - 1);
}

TEST(ExceptionHandlerTest, AFilterThatRefusesLeavesTheCrashAlone)
{
    TemporaryFolder folder("minidump");
    Outcome outcome = RunChild(folder.Path(), WriteToBadAddress, RefuseAll);
    ASSERT_TRUE(WIFSIGNALED(outcome.status));
    EXPECT_EQ(WTERMSIG(outcome.status), SIGSEGV);
    EXPECT_FALSE(outcome.report.called);
    // rmdir succeeds only on an empty folder, which shows nothing was written; mkdir recreates the
    // folder it removed.
    EXPECT_EQ(rmdir(folder.Path().c_str()), 0) << "the folder is not empty";
    mkdir(folder.Path().c_str(), 0700);
}

// A done callback that crashes after the dump is written.
bool AbortAfterTheDump(const char*, const char*, void*, bool)
{
    abort();
}

// Leaves "<id>.told" beside the dump, as the owner of a crashed callback would tell of it.
void TellTheCallbackCrashed(const char* dumpFolder, const char* minidumpId, void*)
{
    const std::string told = std::string(dumpFolder) + "/" + minidumpId + ".told";
    // Creates an empty marker file and ignores any errors.
    close(open(told.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
}

// The callback crashes in its turn: the process ends at once with the crash it was handling (it
// used to sleep for ever), the dump written before stays, and the callback's owner is told.
TEST(ExceptionHandlerTest, ACrashInTheCallbackEndsTheProcessWithTheFirstSignalAndKeepsTheDump)
{
    TemporaryFolder folder("minidump");
    // A plain fork polled with WNOHANG, up to 2000 tries 10 ms apart (about 20 s), so a hung child
    // is killed and reported rather than blocking the test.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* handler = new ExceptionHandler(folder.Path(), nullptr, AbortAfterTheDump, nullptr, true);
        handler->SetCallbackCrashCallback(TellTheCallbackCrashed);
        if (handler->IsInstalled())
            WriteToBadAddress();
        _exit(91);
    }
    int status = 0;
    pid_t ended = 0;
    for (int waited = 0; waited < 2000 && (ended = waitpid(child, &status, WNOHANG)) == 0; ++waited)
        usleep(10000);
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the crashed process did not end";
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer holds the abort's signal back while a handler runs: the C library's abort
    // then ends the process by itself, before the handler hears of it.
    if (WTERMSIG(status) == SIGABRT)
        return;
#endif
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::vector<std::string> dumps;
    size_t entries = 0;
    // Counts every entry, so that anything besides the dump and its marker shows up.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        ++entries;
        if (entry.path().extension() == ".dmp")
            dumps.push_back(entry.path().string());
    }
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(entries, 2u) << "the dump and what the owner was told, nothing else";
    EXPECT_EQ(ReadMinidump(dumps.front()).exceptionCode, static_cast<uint32_t>(SIGSEGV));
    // The dump's file name without ".dmp" is the id that the marker is named after.
    const std::string id = std::filesystem::path(dumps.front()).stem().string();
    EXPECT_TRUE(std::filesystem::exists(folder.File(id + ".told"))) << "the callback's owner was not told";
}

TEST(ExceptionHandlerTest, InstallsOneHandlerAtATimeAndGivesTheSignalsBack)
{
    TemporaryFolder folder("minidump");
    struct sigaction before = {};
    // Keeps the disposition from before, to compare once both handlers are gone.
    sigaction(SIGSEGV, nullptr, &before);
    {
        ExceptionHandler first(folder.Path(), nullptr, nullptr, nullptr, true);
        ASSERT_TRUE(first.IsInstalled());
        // While the first handler is alive, a second one is not installed.
        ExceptionHandler second(folder.Path(), nullptr, nullptr, nullptr, true);
        EXPECT_FALSE(second.IsInstalled());
        struct sigaction armed = {};
        sigaction(SIGSEGV, nullptr, &armed);
        EXPECT_TRUE(armed.sa_flags & SA_SIGINFO);
        EXPECT_TRUE(armed.sa_flags & SA_ONSTACK);
    }
    struct sigaction after = {};
    sigaction(SIGSEGV, nullptr, &after);
    // Destroying the handlers restores the earlier disposition, and a new handler can then install
    // again.
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    ExceptionHandler again(folder.Path(), nullptr, nullptr, nullptr, true);
    EXPECT_TRUE(again.IsInstalled());
}

TEST(ExceptionHandlerTest, InstallsNothingWithoutAUsableFolder)
{
    TemporaryFolder folder("minidump");
    std::string link = folder.File("link");
    ASSERT_EQ(symlink(folder.Path().c_str(), link.c_str()), 0);
    // A missing path and a symlink to a valid folder are both refused, as is a handler whose
    // install flag is false.
    for (const std::string& path : {folder.File("missing"), link}) {
        ExceptionHandler handler(path, nullptr, nullptr, nullptr, true);
        EXPECT_FALSE(handler.IsInstalled()) << path;
    }
    ExceptionHandler notNow(folder.Path(), nullptr, nullptr, nullptr, false);
    EXPECT_FALSE(notNow.IsInstalled());
}

// The dump folder's disk is full: what could be written of the dump is removed again, and the
// callback learns that no dump was written.
TEST(ExceptionHandlerTest, ADumpThatCannotBeWrittenIsRemovedAndReportedAsFailed)
{
    // Fills a 64 KiB file system with 4 KiB blocks until a write fails, so the dump cannot fit.
    travok::testing::RunOnSmallFileSystem(64 * 1024, [](const std::string& disk) {
        {
            std::ofstream filler(disk + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler.write(block.data(), std::streamsize(block.size())))
                filler.flush();
        }
        Outcome outcome = RunChild(disk, WriteToBadAddress);
        ASSERT_TRUE(WIFSIGNALED(outcome.status)) << "status " << outcome.status;
        EXPECT_EQ(WTERMSIG(outcome.status), SIGSEGV);
        ASSERT_TRUE(outcome.report.called);
        EXPECT_FALSE(outcome.report.succeeded);
        EXPECT_EQ(outcome.report.id.size(), 36u);
        // The partial dump must be gone, although its id was still reported.
        EXPECT_NE(access((disk + "/" + outcome.report.id + ".dmp").c_str(), F_OK), 0) << "the dump stayed";
    });
}

// More threads than a dump holds: it keeps the first 1,024 and says in its comment how many of the
// process's threads were left out.
TEST(ExceptionHandlerTest, ThreadsBeyondTheDumpsCapAreCountedInItsComment)
{
    // 1030 waiting threads exceed the 1024 kept in a dump; 128 KiB stacks keep the memory they
    // need small.
    constexpr int kWaitingThreads = 1030;
    TemporaryFolder folder("minidump");
    Outcome outcome = RunChild(folder.Path(), [] {
        int gate[2];
        if (pipe(gate) != 0)
            _exit(93);
        pthread_attr_t small;
        pthread_attr_init(&small);
        pthread_attr_setstacksize(&small, 128 * 1024);
        // These are static so the captureless lambda, passed to pthread_create as a plain function
        // pointer, can reach them.
        static std::atomic<int> started{0};
        static int gateFd = gate[0];
        for (int i = 0; i < kWaitingThreads; ++i) {
            pthread_t thread;
            auto wait = [](void*) -> void* {
                ++started;
                char byte;
                if (read(gateFd, &byte, 1) < 0)
                    _exit(94);
                return nullptr;
            };
            if (pthread_create(&thread, &small, wait, nullptr) != 0)
                _exit(95);
        }
        while (started < kWaitingThreads)
            std::this_thread::yield();
        WriteToBadAddress();
    });
    ASSERT_TRUE(WIFSIGNALED(outcome.status)) << "status " << outcome.status;
    ASSERT_TRUE(outcome.report.succeeded);
    const Minidump dump = ReadMinidump(folder.File(outcome.report.id + ".dmp"));
    EXPECT_EQ(dump.threads.size(), 1024u);
    EXPECT_NE(dump.Thread(dump.exceptionThreadId), nullptr);
    // The waiting threads and the main thread; a sanitizer's own threads may come on top.
    const std::regex counted(
        R"(^1024 of the process's (\d+) threads are in this dump; (\d+) were left out.*)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(dump.comment, match, counted)) << dump.comment;
    const unsigned long total = std::stoul(match[1]);
    EXPECT_GE(total, kWaitingThreads + 1u);
    // Every thread beyond the 1024 kept is counted as left out.
    EXPECT_EQ(std::stoul(match[2]), total - 1024);
}

TEST(ExceptionHandlerTest, ADumpOfAllThreadsHasNoComment)
{
    TemporaryFolder folder("minidump");
    // With only the main thread and the crashing one, every thread fits, and the comment must be
    // empty.
    Outcome outcome = RunChild(folder.Path(), [] { std::thread(WriteToBadAddress).join(); });
    ASSERT_TRUE(outcome.report.succeeded);
    EXPECT_EQ(ReadMinidump(folder.File(outcome.report.id + ".dmp")).comment, "");
}

}  // namespace
