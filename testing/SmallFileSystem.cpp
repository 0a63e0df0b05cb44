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
#include <string>
#include <vector>

namespace travok::testing {

namespace {

// Makes a file system on a fresh image of inBytes with the program and its options (the image goes
// last); false when the program is not there.
bool MakeImage(const std::string& inImage, std::size_t inBytes, const std::string& inMake,
               std::vector<std::string> inOptions)
{
    if (::access(inMake.c_str(), X_OK) != 0)
        return false;
    std::ofstream(inImage, std::ios::binary).close();
    if (::truncate(inImage.c_str(), off_t(inBytes)) != 0)
        throw SystemError("sizing " + inImage);
    inOptions.insert(inOptions.begin(), inMake);
    inOptions.push_back(inImage);
    const int made = RunQuietly(inOptions);
    if (made != 0)
        throw std::runtime_error(inMake.substr(inMake.rfind('/') + 1) + " " + inImage + " ended with "
                                 + std::to_string(made));
    return true;
}

// Runs inWork in mounts of its own, with the image mounted as inType on inMountPoint (made here) through
// a loop device, whose path outDevice gets.
void RunOnLoopDevice(const std::string& inImage, const char* inType, const std::string& inMountPoint,
                     std::string& outDevice, const std::function<void()>& inWork)
{
    if (::mkdir(inMountPoint.c_str(), 0700) != 0)
        throw std::runtime_error("making " + inMountPoint + ": " + std::strerror(errno));
    RunInPrivateMounts(
        [&](std::string& outDenied) {
            // Closed after the mount, which holds the device then; without one it detaches here.
            const Descriptor loop(AttachLoopDevice(inImage, outDevice, outDenied));
            return loop.Get() >= 0
                   && MountStep(
                       ::mount(outDevice.c_str(), inMountPoint.c_str(), inType, MS_NOSUID | MS_NODEV, nullptr)
                           == 0,
                       "mounting " + outDevice + " on " + inMountPoint, outDenied);
        },
        inWork);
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
    // Inodes of 128 bytes have no room for the nanoseconds of file times.
    if (!MakeImage(image, 4 << 20, "/usr/sbin/mkfs.ext2", {"-q", "-F", "-I", "128"}))
        GTEST_SKIP() << "no /usr/sbin/mkfs.ext2 (Debian package e2fsprogs)";
    const std::string mountPoint = images.File("mounted");
    std::string device;
    RunOnLoopDevice(image, "ext2", mountPoint, device, [&] { inWork(mountPoint); });
}

void RunOnDiskFileSystem(
    std::size_t inBytes,
    const std::function<void(const std::string& inMounted, const std::string& inDevice)>& inWork)
{
    const TemporaryFolder images("disk-fs");
    const std::string image = images.File("fs.img");
    if (!MakeImage(image, inBytes, "/usr/sbin/mkfs.ext4",
                   {"-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0"}))
        GTEST_SKIP() << "no /usr/sbin/mkfs.ext4 (Debian package e2fsprogs)";
    const std::string mountPoint = images.File("mounted");
    std::string device;
    RunOnLoopDevice(image, "ext4", mountPoint, device,
                    [&] { inWork(mountPoint, device.substr(device.rfind('/') + 1)); });
}

}  // namespace travok::testing
