#include "helper/desktop/DetachedProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

// The end of a program, as its waiting thread saw it.
struct ProgramEnd {
    std::mutex mutex;
    std::condition_variable ended;
    bool known = false;
    ProgramOutcome outcome;
};

// The program's own standard descriptors: a pipe of whoever started the helper stays open for as
// long as any program holds it, and a program needs nothing from the helper's.
bool SetUpDescriptors(posix_spawn_file_actions_t& actions)
{
    return posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0
           && posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0
           && posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0
           && posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
}

// No signal blocked or ignored because the helper has it so.
void SetUpSignals(posix_spawnattr_t& attributes)
{
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

int Spawn(std::vector<std::string> texts, pid_t& outPid)
{
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    SetUpSignals(attributes);
    int error = SetUpDescriptors(actions) ? 0 : EINVAL;
    if (error == 0)
        error = posix_spawnp(&outPid, argv.front(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

// Waits for the program on a thread of its own, which outlives the caller's wait.
std::shared_ptr<ProgramEnd> WatchForEnd(pid_t pid)
{
    auto end = std::make_shared<ProgramEnd>();
    std::thread([pid, end] {
        int status = 0;
        pid_t waited = -1;
        do
            waited = waitpid(pid, &status, 0);
        while (waited < 0 && errno == EINTR);
        std::lock_guard<std::mutex> lock(end->mutex);
        // A status nobody could read (the program was reaped elsewhere) tells nothing: it counts
        // as still running.
        if (waited == pid) {
            end->known = true;
            end->outcome.state = ProgramOutcome::State::kEnded;
            end->outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            end->outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            end->ended.notify_all();
        }
    }).detach();
    return end;
}

}  // namespace

ProgramOutcome StartDetachedProgram(const std::vector<std::string>& arguments, std::chrono::milliseconds wait)
{
    ProgramOutcome outcome;
    if (arguments.empty()) {
        outcome.startError = EINVAL;
        return outcome;
    }
    pid_t pid = 0;
    outcome.startError = Spawn(arguments, pid);
    if (outcome.startError != 0)
        return outcome;
    const std::shared_ptr<ProgramEnd> end = WatchForEnd(pid);
    std::unique_lock<std::mutex> lock(end->mutex);
    if (end->ended.wait_for(lock, wait, [&end] { return end->known; }))
        return end->outcome;
    outcome.state = ProgramOutcome::State::kRunning;
    return outcome;
}
