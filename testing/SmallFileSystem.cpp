#include "testing/SmallFileSystem.h"

#include "testing/TemporaryFolder.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

namespace travok::testing {

namespace {

void RequireMountStep(bool inDone, const std::string& inWhat)
{
    if (!inDone)
        throw std::runtime_error(inWhat + ": " + std::strerror(errno) + " (the test needs CAP_SYS_ADMIN)");
}

// On the calling thread only: a mount namespace of its own whose mounts reach no other namespace.
void MountPrivately(std::size_t inBytes, const std::string& inFolder)
{
    RequireMountStep(unshare(CLONE_NEWNS) == 0, "unshare(CLONE_NEWNS)");
    RequireMountStep(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "making / private");
    const std::string options = "size=" + std::to_string(inBytes) + ",mode=0700";
    RequireMountStep(mount("tmpfs", inFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0,
                     "mounting a tmpfs on " + inFolder);
}

}  // namespace

void RunOnSmallFileSystem(std::size_t inBytes, const std::function<void(const std::string&)>& inWork)
{
    const TemporaryFolder mountPoint("small-fs");
    std::exception_ptr failure;
    std::thread runner([&] {
        try {
            MountPrivately(inBytes, mountPoint.Path());
            inWork(mountPoint.Path());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    runner.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace travok::testing
