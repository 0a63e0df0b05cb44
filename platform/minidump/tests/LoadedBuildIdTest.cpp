/*
 * Checks ReadLoadedBuildId against the program's own mapping and against memory that holds no ELF
 * image. The expected id is read from the program's file on disk by a test helper, and the bytes
 * read from memory are hex-encoded so the two can be compared digit for digit.
 */
#include "platform/minidump/LoadedBuildId.h"

#include "testing/ElfBuildId.h"

#include <gtest/gtest.h>

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

using minidump::ReadLoadedBuildId;

// Lowercase, two digits per byte, high nibble first: for example, byte 0xA5 gives "a5".
std::string Hex(const uint8_t* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

std::string ProgramPath()
{
    char path[4096] = {};
    EXPECT_GT(readlink("/proc/self/exe", path, sizeof path - 1), 0);
    return path;
}

// Where the program's first page is mapped.
uint64_t ProgramBase()
{
    uint64_t base = 0;
    // The callback returns nonzero after the first object, which stops the walk. It stores the
    // load bias plus the address of the first PT_LOAD segment.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type == PT_LOAD) {
                    *static_cast<uint64_t*>(data) = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
                    break;
                }
            }
            return 1;  // the program comes first
        },
        &base);
    return base;
}

TEST(LoadedBuildIdTest, ReadsTheIdOfTheLoadedProgram)
{
    uint8_t id[64] = {};
    const size_t length = ReadLoadedBuildId(ProgramBase(), id, sizeof id);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(Hex(id, length), travok::testing::ReadElfBuildId(ProgramPath()));
    // With room one byte short, the function gives 0 rather than a cut-off id.
    EXPECT_EQ(ReadLoadedBuildId(ProgramBase(), id, length - 1), 0u) << "an id longer than the room";
}

TEST(LoadedBuildIdTest, FindsNothingWhereNoElfFileIsLoaded)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* memory = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    uint8_t id[64] = {};
    // The page is checked three ways: mapped but zero-filled, then unmapped, then at address 0;
    // each must give 0.
    EXPECT_EQ(ReadLoadedBuildId(reinterpret_cast<uint64_t>(memory), id, sizeof id), 0u) << "zeros";
    ASSERT_EQ(munmap(memory, page), 0);
    EXPECT_EQ(ReadLoadedBuildId(reinterpret_cast<uint64_t>(memory), id, sizeof id), 0u) << "unmapped";
    EXPECT_EQ(ReadLoadedBuildId(0, id, sizeof id), 0u) << "null";
}

}  // namespace
