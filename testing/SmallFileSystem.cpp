#include "testing/SmallFileSystem.h"

#include "testing/Descriptor.h"
#include "testing/PrivateMounts.h"
#include "testing/TemporaryFolder.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace travok::testing {

namespace {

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
    const int made = RunQuietly({kMakeFileSystem, "-q", "-F", "-I", "128", inImage});
    if (made != 0)
        throw std::runtime_error("mkfs.ext2 " + inImage + " ended with " + std::to_string(made));
    return true;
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

void RunWithBindMount(const std::string& inFolder, const std::string& inMountPoint,
                      const std::function<void()>& inWork)
{
    RunInPrivateMounts(
        [&](std::string& outDenied) {
            return MountStep(mount(inFolder.c_str(), inMountPoint.c_str(), nullptr, MS_BIND, nullptr) == 0,
                             "binding " + inFolder + " at " + inMountPoint, outDenied);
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
    RunInPrivateMounts(
        [&](std::string& outDenied) {
            std::string device;
            // Closed after the mount, which holds the device then; without one it detaches here.
            const Descriptor loop(AttachLoopDevice(image, device, outDenied));
            return loop.Get() >= 0
                   && MountStep(
                       ::mount(device.c_str(), mountPoint.c_str(), "ext2", MS_NOSUID | MS_NODEV, nullptr)
                           == 0,
                       "mounting " + device + " on " + mountPoint, outDenied);
        },
        [&] { inWork(mountPoint); });
}

void RunOnDiskFileSystem(
    std::size_t inBytes,
    const std::function<void(const std::string& inMounted, const std::string& inDevice)>& inWork)
{
    constexpr const char* kMakeFileSystem = "/usr/sbin/mkfs.ext4";
    if (::access(kMakeFileSystem, X_OK) != 0)
        GTEST_SKIP() << "no " << kMakeFileSystem << " (Debian package e2fsprogs)";
    const TemporaryFolder images("disk-fs");
    const std::string image = images.File("fs.img");
    std::ofstream(image, std::ios::binary).close();
    if (::truncate(image.c_str(), off_t(inBytes)) != 0)
        throw SystemError("sizing " + image);
    const int made =
        RunQuietly({kMakeFileSystem, "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", image});
    if (made != 0)
        throw std::runtime_error("mkfs.ext4 " + image + " ended with " + std::to_string(made));
    const std::string mountPoint = images.File("mounted");
    if (::mkdir(mountPoint.c_str(), 0700) != 0)
        throw std::runtime_error("making " + mountPoint + ": " + std::strerror(errno));
    std::string device;
    RunInPrivateMounts(
        [&](std::string& outDenied) {
            // Closed after the mount, which holds the device then; without one it detaches here.
            const Descriptor loop(AttachLoopDevice(image, device, outDenied));
            return loop.Get() >= 0
                   && MountStep(
                       ::mount(device.c_str(), mountPoint.c_str(), "ext4", MS_NOSUID | MS_NODEV, nullptr)
                           == 0,
                       "mounting " + device + " on " + mountPoint, outDenied);
        },
        [&] { inWork(mountPoint, device.substr(device.rfind('/') + 1)); });
}

}  // namespace travok::testing
