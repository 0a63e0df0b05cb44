/*
 * Helpers for tests that mount file systems. Each privileged step goes through MountStep, which
 * turns a permission error into a reason to skip and any other error into an exception.
 * RunInPrivateMounts does its work on a new thread because unshare(CLONE_NEWNS) changes only the
 * calling thread, so the test's own thread keeps the original mounts. Programs that StartQuietly
 * and RunQuietly spawn from that thread run in its namespace.
 */
#include "testing/PrivateMounts.h"

#include "testing/Descriptor.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace travok::testing {

namespace {

// On the calling thread only: a mount namespace of its own whose mounts reach no other namespace.
bool UnsharePrivately(std::string& outDenied)
{
    // Making / recursively private after unshare stops mounts made here from spreading to shared
    // peers. The && chain stops at the first step that is denied.
    return MountStep(unshare(CLONE_NEWNS) == 0, "unshare(CLONE_NEWNS)", outDenied)
           && MountStep(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "making / private",
                        outDenied);
}

}  // namespace

bool MountStep(bool inDone, const std::string& inWhat, std::string& outDenied)
{
    if (inDone)
        return true;
    const std::string reason = inWhat + ": " + std::strerror(errno);
    // Only EPERM and EACCES count as denied; ENOENT, for example, throws with the reason.
    if (errno != EPERM && errno != EACCES)
        throw std::runtime_error(reason);
    outDenied = reason + " (mounting needs CAP_SYS_ADMIN, as root has)";
    return false;
}

void RunInPrivateMounts(const std::function<bool(std::string&)>& inMount, const std::function<void()>& inWork)
{
    std::exception_ptr failure;
    std::string denied;
    // Work and cleanup run on this thread, so the namespace change stays off the caller's thread.
    // Any exception is caught here because letting it escape the thread would terminate the
    // process.
    std::thread runner([&] {
        try {
            if (UnsharePrivately(denied) && inMount(denied))
                inWork();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The thread is joined before failure or denied is read, so only that thread ever writes them.
    runner.join();
    if (failure)
        std::rethrow_exception(failure);
    // GTEST_SKIP returns from this function and marks the running test as skipped.
    if (!denied.empty())
        GTEST_SKIP() << denied;
}

int AttachLoopDevice(const std::string& inImage, std::string& outDevice, std::string& outDenied)
{
    const Descriptor control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    // A system without /dev/loop-control is treated as a reason to skip, not an error.
    if (control.Get() < 0 && errno == ENOENT) {
        outDenied = "no loop devices (/dev/loop-control)";
        return -1;
    }
    if (!MountStep(control.Get() >= 0, "opening /dev/loop-control", outDenied))
        return -1;
    const Descriptor image(::open(inImage.c_str(), O_RDWR | O_CLOEXEC));
    if (image.Get() < 0)
        throw SystemError("opening " + inImage);
    // Another process may take the free device first: then the next one is asked for.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // LOOP_CTL_GET_FREE only names a free device, and another process can configure it first.
        // EBUSY then sends the loop round for a new number, up to ten tries.
        const int number = ::ioctl(control.Get(), LOOP_CTL_GET_FREE);
        if (!MountStep(number >= 0, "asking for a free loop device", outDenied))
            return -1;
        outDevice = "/dev/loop" + std::to_string(number);
        Descriptor loop(::open(outDevice.c_str(), O_RDWR | O_CLOEXEC));
        if (!MountStep(loop.Get() >= 0, "opening " + outDevice, outDenied))
            return -1;
        loop_config config = {};
        config.fd = static_cast<__u32>(image.Get());
        // LO_FLAGS_AUTOCLEAR detaches the image once the last holder of the device lets go of it.
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        const bool attached = ::ioctl(loop.Get(), LOOP_CONFIGURE, &config) == 0;
        if (!attached && errno == EBUSY)
            continue;
        if (!MountStep(attached, "attaching " + inImage + " to " + outDevice, outDenied))
            return -1;
        // Release hands the open device descriptor to the caller, who must close it.
        return loop.Release();
    }
    throw std::runtime_error("no free loop device for " + inImage);
}

pid_t StartQuietly(const std::vector<std::string>& inCommand)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output and error go to /dev/null, while standard input is inherited.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> arguments;
    for (const std::string& argument : inCommand)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t child = -1;
    // posix_spawn does not search PATH, so the first element must be a path. It returns its error
    // number instead of setting errno.
    const int failed = posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot start " + inCommand[0] + ": " + std::strerror(failed));
    return child;
}

int RunQuietly(const std::vector<std::string>& inCommand)
{
    const pid_t child = StartQuietly(inCommand);
    int status = 0;
    // The wait is retried after EINTR. A program ended by a signal gives -1.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            throw SystemError("waiting for " + inCommand[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace travok::testing
