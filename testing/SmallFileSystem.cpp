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
    outDenied = reason + " (mounting a small file system needs CAP_SYS_ADMIN, as root has)";
    return false;
}

// On the calling thread only: a mount namespace of its own whose mounts reach no other namespace.
bool MountPrivately(std::size_t inBytes, const std::string& inFolder, std::string& outDenied)
{
    const std::string options = "size=" + std::to_string(inBytes) + ",mode=0700";
    return MountStep(unshare(CLONE_NEWNS) == 0, "unshare(CLONE_NEWNS)", outDenied)
           && MountStep(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "making / private",
                        outDenied)
           && MountStep(mount("tmpfs", inFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0,
                        "mounting a tmpfs on " + inFolder, outDenied);
}

}  // namespace

void RunOnSmallFileSystem(std::size_t inBytes, const std::function<void(const std::string&)>& inWork)
{
    const TemporaryFolder mountPoint("small-fs");
    std::exception_ptr failure;
    std::string denied;
    std::thread runner([&] {
        try {
            if (MountPrivately(inBytes, mountPoint.Path(), denied))
                inWork(mountPoint.Path());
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

}  // namespace travok::testing
