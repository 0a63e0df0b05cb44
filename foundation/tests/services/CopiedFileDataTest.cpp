#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/tests/services/SystemCallStops.h"
#include "testing/KillWhileWriting.h"
#include "testing/SmallFileSystem.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

using filesystemtest::Exists;
using filesystemtest::FileSystemTest;
using filesystemtest::ReadFile;
using filesystemtest::RunWithSystemCallStops;
using filesystemtest::SystemCallStop;
using filesystemtest::SystemPath;
using filesystemtest::WriteFile;

namespace {

constexpr off_t kGiB = off_t(1) << 30;
const std::string kData(4096, 'd');

// A file of inSize bytes that holds kData at inDataAt and nothing (a hole) elsewhere.
void MakeSparseFile(const std::string& inPath, off_t inSize, off_t inDataAt)
{
    const int file = ::open(inPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0) << std::strerror(errno);
    ASSERT_EQ(::pwrite(file, kData.data(), kData.size(), inDataAt), ssize_t(kData.size()));
    ASSERT_EQ(::ftruncate(file, inSize), 0);
    ::close(file);
}

struct stat StatusOf(const std::string& inPath)
{
    struct stat status = {};
    EXPECT_EQ(::stat(inPath.c_str(), &status), 0) << inPath;
    return status;
}

std::string ReadAt(const std::string& inPath, off_t inAt, size_t inCount)
{
    std::string bytes(inCount, '\0');
    const int file = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t read = ::pread(file, bytes.data(), inCount, inAt);
    ::close(file);
    bytes.resize(read < 0 ? 0 : size_t(read));
    return bytes;
}

class CopiedFileDataTest : public FileSystemTest {};

// A sparse file copies its data regions only: the copy keeps the size and the data where they were, and
// takes about as many blocks as the data needs.
TEST_F(CopiedFileDataTest, ASparseFileStaysSparse)
{
    MakeSparseFile(Item("sparse"), kGiB, kGiB / 2);
    GFileSystem::CopyFileToPath(ItemPath("sparse"), ItemPath("copy"), false, false);
    const struct stat copy = StatusOf(Item("copy"));
    EXPECT_EQ(copy.st_size, kGiB);
    EXPECT_LT(off_t(copy.st_blocks) * 512, off_t(1) << 20) << "the copy filled its holes";
    EXPECT_EQ(ReadAt(Item("copy"), kGiB / 2, kData.size()), kData);
    EXPECT_EQ(ReadAt(Item("copy"), 0, 16), std::string(16, '\0'));
    EXPECT_EQ(ReadAt(Item("copy"), kGiB - 16, 16), std::string(16, '\0'));
}

// A file that ends in a hole keeps its whole size, the hole too.
TEST_F(CopiedFileDataTest, AFileEndingInAHoleKeepsItsSizeAndHole)
{
    MakeSparseFile(Item("tail"), 64 << 20, 0);
    GFileSystem::CopyFileToPath(ItemPath("tail"), ItemPath("copy"), false, false);
    const struct stat copy = StatusOf(Item("copy"));
    EXPECT_EQ(copy.st_size, 64 << 20);
    EXPECT_LT(off_t(copy.st_blocks) * 512, off_t(1) << 20) << "the copy filled its hole";
    EXPECT_EQ(ReadAt(Item("copy"), 0, kData.size()), kData);
}

// A big sparse file fits on a file system that holds its data, as cp copies it there.
TEST_F(CopiedFileDataTest, ABigSparseFileCopiesOntoASmallFileSystem)
{
    MakeSparseFile(Item("big"), 5 * kGiB, 3 * kGiB);
    travok::testing::RunOnSmallFileSystem(1 << 20, [&](const std::string& inSmall) {
        GPathName moved;
        GFileSystem::CopyFileToPath(ItemPath("big"), SystemPath(inSmall + "/big"), false, false);
        EXPECT_EQ(StatusOf(inSmall + "/big").st_size, 5 * kGiB);
        EXPECT_EQ(ReadAt(inSmall + "/big", 3 * kGiB, kData.size()), kData);
    });
}

// Signals without SA_RESTART end system calls early with EINTR; a copy goes on after them.
std::atomic<long> sSignalsTaken{0};

void CountSignal(int)
{
    ++sSignalsTaken;
}

// A timer that sends the calling thread a signal every 50 microseconds while it lives, to a handler
// installed without SA_RESTART.
class SignalStorm {
public:
    SignalStorm()
    {
        struct sigaction action = {};
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(kSignal, &action, &mPrevious);
        struct sigevent event = {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = kSignal;
        event._sigev_un._tid = pid_t(::syscall(SYS_gettid));
        EXPECT_EQ(::timer_create(CLOCK_MONOTONIC, &event, &mTimer), 0);
        const struct itimerspec often = {{0, 50000}, {0, 50000}};
        EXPECT_EQ(::timer_settime(mTimer, 0, &often, nullptr), 0);
    }
    ~SignalStorm()
    {
        ::timer_delete(mTimer);
        ::sigaction(kSignal, &mPrevious, nullptr);
    }
    SignalStorm(const SignalStorm&) = delete;
    SignalStorm& operator=(const SignalStorm&) = delete;

private:
    static const int kSignal;
    struct sigaction mPrevious = {};
    timer_t mTimer = {};
};

const int SignalStorm::kSignal = SIGRTMIN + 5;

TEST_F(CopiedFileDataTest, ACopyGoesOnThroughSignals)
{
    travok::testing::MakeLargeFile(Item("large"), off_t(512) << 20);
    sSignalsTaken = 0;
    {
        SignalStorm storm;
        for (int copy = 0; copy < 4; ++copy)
            GFileSystem::CopyFileToPath(ItemPath("large"), ItemPath("copy"), true, false);
    }
    EXPECT_GT(sSignalsTaken.load(), 0);
    EXPECT_EQ(StatusOf(Item("copy")).st_size, off_t(512) << 20);
    EXPECT_EQ(ReadAt(Item("copy"), (off_t(512) << 20) - 8, 8), std::string(8, 'x'));
}

// Data appended to the source while it is copied is not copied, and the copy gets no zero tail for it:
// another program appends just as the copy learns that no more data follows (a file with holes, whose
// data the copy looks for) or just as it has copied what the file held (a file without holes, copied as
// one region).
struct Growth {
    const char* name;
    off_t holeFirst;  // the bytes of the hole before the data, 0 for none
    // The moment of the append.
    bool (*appendsAt)(const SystemCallStop& inStop);
};

void PrintTo(const Growth& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class GrowingFileCopyTest : public CopiedFileDataTest, public ::testing::WithParamInterface<Growth> {};

TEST_P(GrowingFileCopyTest, GivesTheBytesItHeld)
{
    const std::string data(1000000, 'x');
    {
        std::ofstream file(Item("growing"), std::ios::binary);
        file.seekp(GetParam().holeFirst);
        file << data;
    }
    const std::string held = std::string(size_t(GetParam().holeFirst), '\0') + data;
    bool appended = false;
    const int copied = RunWithSystemCallStops(
        [&] {
            GFileSystem::CopyFileToPath(ItemPath("growing"), ItemPath("copy"), false, false);
            return 0;
        },
        [&](const SystemCallStop& inStop) {
            if (!appended && inStop.returning && GetParam().appendsAt(inStop)) {
                std::ofstream(Item("growing"), std::ios::app | std::ios::binary) << std::string(4096, 'y');
                appended = true;
            }
        });
    ASSERT_EQ(copied, 0);
    ASSERT_TRUE(appended) << "the copy never came to the moment of the append";
    EXPECT_TRUE(ReadFile(Item("copy")) == held) << "the copy does not hold what the file held";
}

const Growth kGrowths[] = {
    {"WithHoles", off_t(1) << 20,
     [](const SystemCallStop& inStop) {
         return inStop.number == SYS_lseek && inStop.arguments[2] == SEEK_DATA && inStop.value == -ENXIO;
     }},
    {"WithoutHoles", 0,
     [](const SystemCallStop& inStop) {
         return (inStop.number == SYS_copy_file_range || inStop.number == SYS_write
                 || inStop.number == SYS_pwrite64)
                && inStop.value > 0;
     }},
};

INSTANTIATE_TEST_SUITE_P(Growths, GrowingFileCopyTest, ::testing::ValuesIn(kGrowths),
                         [](const ::testing::TestParamInfo<Growth>& inInfo) { return inInfo.param.name; });

struct KernelFile {
    const char* name;
    const char* path;
};

void PrintTo(const KernelFile& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class KernelFileCopyTest : public FileSystemTest, public ::testing::WithParamInterface<KernelFile> {};

// The kernel's own files tell nothing by their size (/proc says 0 bytes, /sys a page) and have no holes
// to ask for: a copy reads them to their end and holds just what they gave.
TEST_P(KernelFileCopyTest, HoldsWhatReadingTheFileGives)
{
    if (!Exists(GetParam().path))
        GTEST_SKIP() << "no " << GetParam().path << " here";
    GFileSystem::CopyFileToPath(SystemPath(GetParam().path), ItemPath("copy"), false, false);
    const std::string expected = ReadFile(GetParam().path);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadFile(Item("copy")), expected);
}

INSTANTIATE_TEST_SUITE_P(Copies, KernelFileCopyTest,
                         ::testing::Values(KernelFile{"ProcessInformation", "/proc/version"},
                                           KernelFile{"SystemDevices", "/sys/devices/system/cpu/possible"}),
                         [](const ::testing::TestParamInfo<KernelFile>& inInfo) {
                             return inInfo.param.name;
                         });

}  // namespace
