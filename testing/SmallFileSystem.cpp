#include "testing/SmallFileSystem.h"

#include "testing/TemporaryFolder.h"

#include <sched.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

namespace travok::testing {

namespace {

// False when the process may not mount (no CAP_SYS_ADMIN): the caller skips the test.
bool MountStep(bool inDone, const std::string& inWhat, std::string& outDenied)
{
    if (inDone)
        return true;
    const std::string reason = inWhat + ": " + std::strerror(errno);
    if (errno != EPERM && errno != EACCES)
        throw std::runtime_error(reason);
    outDenied = reason + " (mounting needs CAP_SYS_ADMIN, as root has)";
    return false;
}

// On the calling thread only: a mount namespace of its own whose mounts reach no other namespace.
bool UnsharePrivately(std::string& outDenied)
{
    return MountStep(unshare(CLONE_NEWNS) == 0, "unshare(CLONE_NEWNS)", outDenied)
           && MountStep(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "making / private",
                        outDenied);
}

// Runs inMount and then inWork on a thread with a private mount namespace; skips the running test
// when inMount says that mounting is denied.
void RunInPrivateMounts(const std::function<bool(std::string&)>& inMount, const std::function<void()>& inWork)
{
    std::exception_ptr failure;
    std::string denied;
    std::thread runner([&] {
        try {
            if (UnsharePrivately(denied) && inMount(denied))
                inWork();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    runner.join();
    if (failure)
        std::rethrow_exception(failure);
    if (!denied.empty())
        GTEST_SKIP() << denied;
}

}  // namespace

void RunOnSmallFileSystem(std::size_t inBytes, const std::function<void(const std::string&)>& inWork)
{
    const TemporaryFolder mountPoint("small-fs");
    const std::string options = "size=" + std::to_string(inBytes) + ",mode=0700";
    RunInPrivateMounts(
        [&](std::string& outDenied) {
            return MountStep(
                mount("tmpfs", mountPoint.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str())
                    == 0,
                "mounting a tmpfs on " + mountPoint.Path(), outDenied);
        },
        [&] { inWork(mountPoint.Path()); });
}

void RunWithReadOnlyMount(const std::string& inPath, const std::function<void()>& inWork)
{
    RunInPrivateMounts(
        [&](std::string& outDenied) {
            // A bind mount takes the read-only flag only when it is mounted again.
            return MountStep(mount(inPath.c_str(), inPath.c_str(), nullptr, MS_BIND, nullptr) == 0,
                             "binding " + inPath, outDenied)
                   && MountStep(
                       mount(nullptr, inPath.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr)
                           == 0,
                       "making " + inPath + " read-only", outDenied);
        },
        inWork);
}

}  // namespace travok::testing
