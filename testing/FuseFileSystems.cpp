/*
 * Gives tests a freshly mounted file system of a given kind. FUSE programs (bindfs, exfat-fuse,
 * ntfs-3g, fusefat, and the tests' own Python scripts) run in the foreground as child processes,
 * and disk formats go on a loop device over a sparse image. Mounts are made through
 * RunInPrivateMounts: its prepare step builds the mount or denies it with a reason, and its work
 * step runs the test and unmounts in that same namespace. A test is skipped when /dev/fuse or a
 * needed program is missing. A power-cut disk mounts a kernel file system on a file that a Python
 * FUSE script serves. The cut writes to that script, then mounts the image file itself again.
 */
#include "testing/FuseFileSystems.h"

#include "testing/ChildProcess.h"
#include "testing/Descriptor.h"
#include "testing/PrivateMounts.h"
#include "testing/PythonScript.h"
#include "testing/TemporaryFolder.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace travok::testing {

namespace {

// Absolute paths, checked by MissingProgram before use; no PATH search is made.
constexpr const char* kMakeExfat = "/usr/sbin/mkfs.exfat";
constexpr const char* kMountExfat = "/usr/sbin/mount.exfat-fuse";
constexpr const char* kMakeNtfs = "/usr/sbin/mkntfs";
constexpr const char* kMountNtfs = "/usr/bin/ntfs-3g";
constexpr const char* kBindfs = "/usr/bin/bindfs";
constexpr const char* kMakeFat = "/usr/sbin/mkfs.fat";
constexpr const char* kFusefat = "/usr/bin/fusefat";
constexpr const char* kFusepy = "/usr/lib/python3/dist-packages/fusepy.py";

// The first of the programs that is missing, with its package; empty when all are there.
std::string MissingProgram(const std::vector<std::pair<const char*, const char*>>& inPrograms)
{
    // Checked before the programs, so a machine without FUSE is reported as such.
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "no /dev/fuse to mount a FUSE file system with";
    for (const auto& [program, package] : inPrograms)
        if (::access(program, std::string(program).rfind(".py") == std::string::npos ? X_OK : R_OK) != 0)
            return std::string("no ") + program + " (Debian package " + package + ")";
    return std::string();
}

void MakeFolderAt(const std::string& inPath)
{
    // Mode 0700, and it fails when the path already exists.
    if (::mkdir(inPath.c_str(), 0700) != 0)
        throw SystemError("making " + inPath);
}

// A FUSE program run in the foreground, which serves its mount until the mount goes.
class FuseMount {
public:
    // Starts the program and waits until its mount stands; throws when the program ends first.
    FuseMount(const std::vector<std::string>& inCommand, const std::string& inMountPoint)
        : mMountPoint(inMountPoint), mDaemon(StartQuietly(inCommand))
    {
        // 500 checks 10 ms apart give the 5 s named in the error below.
        for (int look = 0; look < 500; ++look) {
            if (IsMounted())
                return;
            // This also reaps an ended daemon; the constructor then throws without Unmount, since
            // no process is left.
            if (::waitpid(mDaemon, nullptr, WNOHANG) == mDaemon)
                throw std::runtime_error(inCommand[0] + " ended without mounting " + inMountPoint);
            ::usleep(10000);
        }
        // A throwing constructor gets no destructor call, so the daemon is unmounted and stopped
        // here.
        Unmount();
        throw std::runtime_error(inCommand[0] + " did not mount " + inMountPoint + " within 5 s");
    }
    ~FuseMount() { Unmount(); }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

private:
    // The mount point lies on another device than its folder once the mount stands.
    bool IsMounted() const
    {
        struct stat point;
        struct stat folder;
        // Before the mount both paths share a device; afterwards the mount point reports the FUSE
        // file system's device.
        return ::stat(mMountPoint.c_str(), &point) == 0 && ::stat((mMountPoint + "/..").c_str(), &folder) == 0
               && point.st_dev != folder.st_dev;
    }

    void Unmount()
    {
        // A busy mount falls back to a lazy detach. The daemon then gets up to 5 s to end before
        // it is killed and reaped.
        if (::umount2(mMountPoint.c_str(), 0) != 0)
            ::umount2(mMountPoint.c_str(), MNT_DETACH);
        EndChildProcess(mDaemon, std::chrono::seconds(5));
    }

    std::string mMountPoint;
    pid_t mDaemon;
};

// Mounts through the program in the thread's private namespace (skipping the test where it cannot),
// runs inWork and unmounts; inPrepare runs first, in the namespace, and may deny as MountStep does.
void RunOnFuseMount(const std::vector<std::string>& inMountCommand, const std::string& inMountPoint,
                    const std::function<bool(std::string&)>& inPrepare,
                    const std::function<void(const std::string&)>& inWork)
{
    // Filled by the prepare step and taken over by the work step.
    std::unique_ptr<FuseMount> mount;
    RunInPrivateMounts(
        [&](std::string& outDenied) {
            if (!inPrepare(outDenied))
                return false;
            try {
                // A FuseMount failure becomes the denial text instead of an exception, leaving the
                // decision to RunInPrivateMounts.
                mount = std::make_unique<FuseMount>(inMountCommand, inMountPoint);
            } catch (const std::runtime_error& failure) {
                outDenied = failure.what();
                return false;
            }
            return true;
        },
        [&] {
            // Unmounted in the namespace that holds the mount.
            const std::unique_ptr<FuseMount> mounted = std::move(mount);
            // If inWork throws, the FuseMount still unmounts while the stack unwinds.
            inWork(inMountPoint);
        });
}

std::vector<std::string> BindfsCommand(const std::vector<std::string>& inOptions,
                                       const std::string& inBacking, const std::string& inMountPoint)
{
    // -f keeps bindfs in the foreground, so the process FuseMount starts is the one serving the
    // mount.
    std::vector<std::string> command = {kBindfs, "-f"};
    command.insert(command.end(), inOptions.begin(), inOptions.end());
    command.insert(command.end(), {inBacking, inMountPoint});
    return command;
}

void RunOnBindfs(const std::vector<std::string>& inOptions,
                 const std::function<void(const std::string&)>& inWork)
{
    const std::string missing = MissingProgram({{kBindfs, "bindfs"}});
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const TemporaryFolder folders("bindfs");
    // backing and mounted are siblings; RunOnBindfsMountedTwice finds the backing folder from the
    // mount point this way.
    const std::string backing = folders.File("backing");
    const std::string mountPoint = folders.File("mounted");
    MakeFolderAt(backing);
    MakeFolderAt(mountPoint);
    RunOnFuseMount(
        BindfsCommand(inOptions, backing, mountPoint), mountPoint, [](std::string&) { return true; }, inWork);
}

// The tests' own FUSE file system with one fault over a fresh backing folder.
void RunOnFaultyFileSystem(const char* inFault,
                           const std::function<void(const std::string&, const std::string&)>& inWork)
{
    const std::string missing =
        MissingProgram({{kPythonInterpreter, "python3"}, {kFusepy, "python3-fusepy"}});
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const TemporaryFolder folders("faultyfs");
    const std::string backing = folders.File("backing");
    const std::string mountPoint = folders.File("mounted");
    MakeFolderAt(backing);
    MakeFolderAt(mountPoint);
    // The script takes the fault name, then the backing folder, then the mount point.
    RunOnFuseMount(
        {kPythonInterpreter, TRAVOK_FUSE_FAULTY_FS_SCRIPT, inFault, backing, mountPoint}, mountPoint,
        [](std::string&) { return true; }, [&](const std::string& inMounted) { inWork(inMounted, backing); });
}

// A file system made by inMake (its last argument the image) on a fresh 64 MiB image, mounted by the FUSE
// program of inMount (its arguments with "" where the loop device goes, then the mount point) on a loop
// device over the image: the FUSE file system of a local disk (fuseblk).
void RunOnFuseDisk(const std::vector<std::string>& inMake, std::vector<std::string> inMount,
                   const std::function<void(const std::string&)>& inWork)
{
    const TemporaryFolder folders("fusedisk");
    const std::string image = folders.File("fs.img");
    // Creates or empties the image; truncate then sizes it to 64 MiB without writing any data.
    std::ofstream(image, std::ios::binary).close();
    if (::truncate(image.c_str(), 64 << 20) != 0)
        throw SystemError("sizing " + image);
    std::vector<std::string> make = inMake;
    make.push_back(image);
    const int made = RunQuietly(make);
    if (made != 0)
        throw std::runtime_error(make[0] + " " + image + " ended with " + std::to_string(made));
    const std::string mountPoint = folders.File("mounted");
    MakeFolderAt(mountPoint);
    inMount.push_back(mountPoint);
    // The device is known once attached.
    const auto device = std::find(inMount.begin(), inMount.end(), std::string());
    Descriptor loop;
    RunOnFuseMount(
        inMount, mountPoint,
        [&](std::string& outDenied) {
            // A negative descriptor means denied, with the reason in outDenied.
            loop.Reset(AttachLoopDevice(image, *device, outDenied));
            return loop.Get() >= 0;
        },
        [&](const std::string& inMounted) {
            // The daemon holds the device now; it detaches once the daemon is gone.
            loop.Reset();
            inWork(inMounted);
        });
}

}  // namespace

void RunOnExfatFileSystem(const std::function<void(const std::string&)>& inWork)
{
    const std::string missing = MissingProgram({{kMakeExfat, "exfatprogs"}, {kMountExfat, "exfat-fuse"}});
    if (!missing.empty())
        GTEST_SKIP() << missing;
    // The empty argument is where RunOnFuseDisk puts the loop device.
    RunOnFuseDisk({kMakeExfat}, {kMountExfat, "-d", ""}, inWork);
}

void RunOnNtfsFileSystem(const std::function<void(const std::string&)>& inWork)
{
    const std::string missing = MissingProgram({{kMakeNtfs, "ntfs-3g"}, {kMountNtfs, "ntfs-3g"}});
    if (!missing.empty())
        GTEST_SKIP() << missing;
    RunOnFuseDisk({kMakeNtfs, "-q", "-F", "-f"}, {kMountNtfs, "-o", "no_detach", ""}, inWork);
}

void RunOnShareOf(const std::string& inBacking, const std::function<void(const std::string&)>& inWork)
{
    const std::string missing = MissingProgram({{kBindfs, "bindfs"}});
    if (!missing.empty())
        GTEST_SKIP() << missing;
    // Unlike RunOnBindfs, no backing folder is made: the caller's own folder is served.
    const TemporaryFolder folders("share");
    const std::string mountPoint = folders.File("mounted");
    MakeFolderAt(mountPoint);
    RunOnFuseMount(
        BindfsCommand({}, inBacking, mountPoint), mountPoint, [](std::string&) { return true; }, inWork);
}

void RunOnFatFileSystem(const std::function<void(const std::string&)>& inWork)
{
    const std::string missing = MissingProgram({{kMakeFat, "dosfstools"}, {kFusefat, "fusefat"}});
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const TemporaryFolder folders("fat");
    const std::string image = folders.File("fs.img");
    std::ofstream(image, std::ios::binary).close();
    // 32 << 20 bytes, 32 MiB.
    if (::truncate(image.c_str(), 32 << 20) != 0)
        throw SystemError("sizing " + image);
    const int made = RunQuietly({kMakeFat, image});
    if (made != 0)
        throw std::runtime_error(std::string(kMakeFat) + " " + image + " ended with " + std::to_string(made));
    const std::string mountPoint = folders.File("mounted");
    MakeFolderAt(mountPoint);
    // Names cached for a minute, so that what the kernel answers from its cache does not depend on how
    // fast the test runs.
    RunOnFuseMount(
        {kFusefat, "-f", "-o", "rw+,entry_timeout=60,attr_timeout=60", image, mountPoint}, mountPoint,
        [](std::string&) { return true; }, inWork);
}

void RunOnChmodRefusingFileSystem(const std::function<void(const std::string&)>& inWork)
{
    RunOnBindfs({"--chmod-deny"}, inWork);
}

void RunOnFileSystemWithoutAccessLists(const std::function<void(const std::string&)>& inWork)
{
    RunOnBindfs({"--xattr-none"}, inWork);
}

void RunOnChmodRefusingFileSystemWithoutAccessLists(const std::function<void(const std::string&)>& inWork)
{
    RunOnBindfs({"--chmod-deny", "--xattr-none"}, inWork);
}

namespace {

// One fresh folder mounted twice through bindfs with the options, whose two paths inWork gets.
void RunOnBindfsMountedTwice(const std::vector<std::string>& inOptions,
                             const std::function<void(const std::string&, const std::string&)>& inWork)
{
    RunOnBindfs(inOptions, [&](const std::string& inFirst) {
        // The second mount is made in the namespace of the first, and goes before it.
        const std::string backing = inFirst.substr(0, inFirst.rfind('/')) + "/backing";
        const std::string second = inFirst + "-again";
        MakeFolderAt(second);
        // again is destroyed when the lambda returns, so the second mount is gone before
        // RunOnBindfs unmounts the first.
        const FuseMount again(BindfsCommand(inOptions, backing, second), second);
        inWork(inFirst, second);
    });
}

}  // namespace

void RunOnFolderMountedTwice(const std::function<void(const std::string&, const std::string&)>& inWork)
{
    RunOnBindfsMountedTwice({"--disable-lock-forwarding"}, inWork);
}

void RunOnSshfsLikeFolderMountedTwice(
    const std::function<void(const std::string&, const std::string&)>& inWork)
{
    RunOnBindfsMountedTwice({"--disable-lock-forwarding", "--ctime-from-mtime"}, inWork);
}

}  // namespace travok::testing

namespace travok::testing {

void RunOnFileSystemFailingWritesAtClose(
    const std::function<void(const std::string& inMounted, const std::string& inBacking)>& inWork)
{
    // The fault name reaches the script as its first argument.
    RunOnFaultyFileSystem("fail-at-close", inWork);
}

void RunOnFileSystemFailingAtSync(
    const std::function<void(const std::string& inMounted, const std::string& inBacking)>& inWork)
{
    RunOnFaultyFileSystem("fail-at-sync", inWork);
}

void RunOnFileSystemFailingFolderSync(const std::function<void(const std::string&)>& inWork)
{
    // The backing path is dropped for tests that only need the mount.
    RunOnFaultyFileSystem("fail-folder-sync",
                          [&](const std::string& inMounted, const std::string&) { inWork(inMounted); });
}

void RunOnTruncateRefusingFileSystem(const std::function<void(const std::string&)>& inWork)
{
    RunOnFaultyFileSystem("refuse-truncate",
                          [&](const std::string& inMounted, const std::string&) { inWork(inMounted); });
}

void RunOnFileSystemReportingChangeAsModification(const std::function<void(const std::string&)>& inWork)
{
    RunOnFaultyFileSystem("ctime-is-mtime",
                          [&](const std::string& inMounted, const std::string&) { inWork(inMounted); });
}

void RunOnFileSystemSavedToMeanwhile(const std::function<void(const std::string&)>& inWork)
{
    RunOnFaultyFileSystem("save-meanwhile",
                          [&](const std::string& inMounted, const std::string&) { inWork(inMounted); });
}

void RunOnFileSystemWithUnreadableLinks(const std::function<void(const std::string&)>& inWork)
{
    RunOnFaultyFileSystem("unreadable-links",
                          [&](const std::string& inMounted, const std::string&) { inWork(inMounted); });
}

}  // namespace travok::testing

namespace travok::testing {

namespace {

struct DiskMaking {
    const char* type;
    const char* make;
    const char* package;
    std::vector<std::string> options;
    // 32 << 20 is 32 MiB; xfs asks for 300 MiB and btrfs for 128 MiB.
    off_t bytes;  // the least each takes (sparse: only what is written takes space)
};

DiskMaking MakingOf(DiskFileSystem inKind)
{
    // kBtrfs falls through to the return after the switch, which also covers any value outside the
    // enumerators.
    switch (inKind) {
    case DiskFileSystem::kExt4:
        return {"ext4",
                "/usr/sbin/mkfs.ext4",
                "e2fsprogs",
                {"-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0"},
                32 << 20};
    case DiskFileSystem::kXfs:
        return {"xfs", "/usr/sbin/mkfs.xfs", "xfsprogs", {"-q", "-f"}, 300 << 20};
    case DiskFileSystem::kExt2:
        return {"ext2", "/usr/sbin/mkfs.ext2", "e2fsprogs", {"-q", "-F"}, 32 << 20};
    case DiskFileSystem::kBtrfs:
        break;
    }
    return {"btrfs", "/usr/sbin/mkfs.btrfs", "btrfs-progs", {"-q", "-f"}, 128 << 20};
}

// The image of the kind, made at the first call in this program: its tests share it.
std::string PowerCutImage(DiskFileSystem inKind)
{
    // The mutex keeps concurrent callers from making one kind twice; each test later makes its own
    // folder on the shared image.
    static std::mutex sMutex;
    static std::map<DiskFileSystem, std::unique_ptr<TemporaryFolder>> sImages;
    const std::lock_guard<std::mutex> lock(sMutex);
    // operator[] inserts an empty pointer on the first call for a kind.
    std::unique_ptr<TemporaryFolder>& folder = sImages[inKind];
    if (folder)
        return folder->File("fs.img");
    auto made = std::make_unique<TemporaryFolder>("power-cut-disk");
    const DiskMaking making = MakingOf(inKind);
    const std::string image = made->File("fs.img");
    std::ofstream(image, std::ios::binary).close();
    if (::truncate(image.c_str(), making.bytes) != 0)
        throw SystemError("sizing " + image);
    std::vector<std::string> command = {making.make};
    command.insert(command.end(), making.options.begin(), making.options.end());
    command.push_back(image);
    const int code = RunQuietly(command);
    if (code != 0)
        throw std::runtime_error(std::string(making.make) + " " + image + " ended with "
                                 + std::to_string(code));
    // Stored only after mkfs succeeded; on failure the entry stays empty, made removes its folder,
    // and the next call tries again.
    folder = std::move(made);
    return image;
}

// Waits until the loop device has let go of its file (it does once nothing holds it any more).
void WaitUntilDetached(const std::string& inDevice)
{
    // "/dev/loop7" gives "/sys/block/loop7/loop/backing_file".
    const std::string backing =
        "/sys/block/" + inDevice.substr(inDevice.rfind('/') + 1) + "/loop/backing_file";
    // Waits up to 5 s and then returns, detached or not.
    for (int look = 0; look < 500 && ::access(backing.c_str(), F_OK) == 0; ++look)
        ::usleep(10000);
}

}  // namespace

std::string DiskFileSystemCaseName(const ::testing::TestParamInfo<DiskFileSystem>& inInfo)
{
    // These names become the suffixes of parameterised test names.
    switch (inInfo.param) {
    case DiskFileSystem::kExt4:
        return "Ext4";
    case DiskFileSystem::kXfs:
        return "Xfs";
    case DiskFileSystem::kExt2:
        return "Ext2";
    case DiskFileSystem::kBtrfs:
        break;
    }
    return "Btrfs";
}

// Gives googletest's value printer the same names the test cases use.
void PrintTo(DiskFileSystem inKind, std::ostream* outStream)
{
    *outStream << DiskFileSystemCaseName(::testing::TestParamInfo<DiskFileSystem>(inKind, 0));
}

void CutPowerRightAfter(DiskFileSystem inKind, const std::function<void(const std::string&)>& inBefore,
                        const std::function<void(const std::string&)>& inOperation,
                        const std::function<void(const std::string&)>& inAfter)
{
    RunOnPowerCutDisk(inKind, [&](const std::string& inFolder, const std::function<void()>& inCutPower) {
        inBefore(inFolder);
        ::syncfs(Descriptor(::open(inFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)).Get());
        inOperation(inFolder);
        // inAfter sees the image mounted again directly, after the cut.
        inCutPower();
        inAfter(inFolder);
    });
}

void RunOnPowerCutDisk(
    DiskFileSystem inKind,
    const std::function<void(const std::string& inFolder, const std::function<void()>& inCutPower)>& inWork)
{
    const DiskMaking making = MakingOf(inKind);
    const std::string missing = MissingProgram(
        {{kPythonInterpreter, "python3"}, {kFusepy, "python3-fusepy"}, {making.make, making.package}});
    if (!missing.empty())
        GTEST_SKIP() << missing;
    // Made before entering the private namespace and shared with later tests of the same kind.
    const std::string image = PowerCutImage(inKind);
    const TemporaryFolder points("power-cut");
    const std::string served = points.File("served");
    const std::string mounted = points.File("mounted");
    MakeFolderAt(served);
    MakeFolderAt(mounted);
    std::unique_ptr<FuseMount> disk;
    Descriptor loop;
    std::string device;
    // Used twice: first over the file the FUSE script serves, then, after the cut, over the image
    // file itself.
    const auto mount = [&](const std::string& inImage, std::string& outDenied) {
        loop.Reset(AttachLoopDevice(inImage, device, outDenied));
        return loop.Get() >= 0
               && MountStep(
                   ::mount(device.c_str(), mounted.c_str(), making.type, MS_NOSUID | MS_NODEV, nullptr) == 0,
                   "mounting " + device + " on " + mounted, outDenied);
    };
    RunInPrivateMounts(
        [&](std::string& outDenied) {
            try {
                disk = std::make_unique<FuseMount>(
                    std::vector<std::string>{kPythonInterpreter, TRAVOK_VOLATILE_CACHE_DISK_SCRIPT, image,
                                             served},
                    served);
            } catch (const std::runtime_error& failure) {
                outDenied = failure.what();
                return false;
            }
            // The script serves the image as the file "disk" in its mount.
            return mount(served + "/disk", outDenied);
        },
        [&] {
            // The loop descriptor is released and the detach awaited, so the next attachment of
            // the image never overlaps this one.
            const auto unmount = [&] {
                if (::umount2(mounted.c_str(), 0) != 0)
                    ::umount2(mounted.c_str(), MNT_DETACH);
                loop.Reset();
                WaitUntilDetached(device);
            };
            const auto cutPower = [&] {
                // The temporary stream closes at the end of the statement, so the word is written
                // before the unmount below.
                std::ofstream(served + "/cut") << "cut";
                // Gone before it is mounted again: never two mounts of one file system.
                if (::umount2(mounted.c_str(), 0) != 0)
                    throw SystemError("unmounting " + mounted + " after the power cut");
                unmount();
                // Stops the script and unmounts its folder, after the loop device has let go of
                // the served file.
                disk.reset();
                std::string denied;
                if (!mount(image, denied))
                    throw std::runtime_error(denied);
            };
            // A folder of the test's own, on the disk before the test begins.
            std::string folder = mounted + "/work-XXXXXX";
            // mkdtemp replaces XXXXXX in place, so each test gets its own folder on the shared
            // image.
            if (::mkdtemp(folder.data()) == nullptr)
                throw SystemError("making a folder in " + mounted);
            ::syncfs(Descriptor(::open(mounted.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)).Get());
            try {
                inWork(folder, cutPower);
            } catch (...) {
                unmount();
                throw;
            }
            unmount();
        });
}

}  // namespace travok::testing
