#include "testing/SmallFileSystem.h"

#include "testing/ChildProcess.h"
#include "testing/Descriptor.h"
#include "testing/TemporaryFolder.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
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

// An ext2 image whose inodes (128 bytes) have no room for the nanoseconds of file times; false when
// mkfs.ext2 is not there.
bool MakeWholeSecondImage(const std::string& inImage)
{
    constexpr const char* kMakeFileSystem = "/usr/sbin/mkfs.ext2";
    if (::access(kMakeFileSystem, X_OK) != 0)
        return false;
    std::ofstream(inImage, std::ios::binary).close();
    if (::truncate(inImage.c_str(), 4 << 20) != 0)
        throw SystemError("sizing " + inImage);
    const int made = RunInChild([&] {
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execl(kMakeFileSystem, "mkfs.ext2", "-q", "-F", "-I", "128", inImage.c_str(), nullptr);
        return 127;
    });
    if (made != 0)
        throw std::runtime_error("mkfs.ext2 " + inImage + " ended with " + std::to_string(made));
    return true;
}

// Mounts the image through a free loop device, which lets go of it once the mount is gone; false with
// the reason when this process may not use loop devices.
bool MountImage(const std::string& inImage, const std::string& inMountPoint, std::string& outDenied)
{
    const Descriptor control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (control.Get() < 0 && errno == ENOENT) {
        outDenied = "no loop devices (/dev/loop-control)";
        return false;
    }
    if (!MountStep(control.Get() >= 0, "opening /dev/loop-control", outDenied))
        return false;
    const Descriptor image(::open(inImage.c_str(), O_RDWR | O_CLOEXEC));
    if (image.Get() < 0)
        throw SystemError("opening " + inImage);
    // Another process may take the free device first: then the next one is asked for.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int number = ::ioctl(control.Get(), LOOP_CTL_GET_FREE);
        if (!MountStep(number >= 0, "asking for a free loop device", outDenied))
            return false;
        const std::string device = "/dev/loop" + std::to_string(number);
        // Closed after the mount, which holds the device then; without one it detaches here.
        const Descriptor loop(::open(device.c_str(), O_RDWR | O_CLOEXEC));
        if (!MountStep(loop.Get() >= 0, "opening " + device, outDenied))
            return false;
        loop_config config = {};
        config.fd = static_cast<__u32>(image.Get());
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        const bool attached = ::ioctl(loop.Get(), LOOP_CONFIGURE, &config) == 0;
        if (!attached && errno == EBUSY)
            continue;
        return MountStep(attached, "attaching " + inImage + " to " + device, outDenied)
               && MountStep(
                   ::mount(device.c_str(), inMountPoint.c_str(), "ext2", MS_NOSUID | MS_NODEV, nullptr) == 0,
                   "mounting " + device + " on " + inMountPoint, outDenied);
    }
    throw std::runtime_error("no free loop device for " + inImage);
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

void FillSmallFileSystem(const std::string& inPath)
{
    // A program that writes meanwhile may take what was free when it was measured: measured again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        struct statvfs disk {};
        if (::statvfs(inPath.c_str(), &disk) != 0)
            throw SystemError("measuring " + inPath);
        const unsigned long long used =
            static_cast<unsigned long long>(disk.f_blocks - disk.f_bfree) * disk.f_frsize;
        // "size=0" would lift the limit instead.
        if (used == 0)
            throw std::runtime_error(inPath + " holds nothing: it cannot shrink to that");
        const std::string options = "size=" + std::to_string(used);
        if (mount("tmpfs", inPath.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            return;
        if (errno != EINVAL)
            break;
    }
    throw SystemError("shrinking " + inPath + " to what it holds");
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

void RunOnWholeSecondFileSystem(const std::function<void(const std::string&)>& inWork)
{
    const TemporaryFolder images("whole-second-fs");
    const std::string image = images.File("fs.img");
    if (!MakeWholeSecondImage(image))
        GTEST_SKIP() << "no /usr/sbin/mkfs.ext2 (Debian package e2fsprogs)";
    const std::string mountPoint = images.File("mounted");
    if (::mkdir(mountPoint.c_str(), 0700) != 0)
        throw std::runtime_error("making " + mountPoint + ": " + std::strerror(errno));
    RunInPrivateMounts([&](std::string& outDenied) { return MountImage(image, mountPoint, outDenied); },
                       [&] { inWork(mountPoint); });
}

}  // namespace travok::testing
