#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/core/PMacFileLeftBehind.h"
#include "testing/FuseFileSystems.h"

#include <sys/stat.h>

#include <functional>
#include <string>

using filesystemtest::FileSystemTest;
using filesystemtest::MakeFolder;
using filesystemtest::ModeOf;
using filesystemtest::ReadFile;
using filesystemtest::SystemPath;
using filesystemtest::WriteFile;

namespace {

// Copies the work folder's "outer", which holds the private folder "private", into the folder on another
// file system.
struct PrivateFolderCopy {
    const char* name;
    std::function<void(const GPathName& inOuter, const std::string& inThere)> copy;
};

void PrintTo(const PrivateFolderCopy& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class RefusedModesTest : public FileSystemTest, public ::testing::WithParamInterface<PrivateFolderCopy> {};

// Where the file system refuses every change of a mode, a folder copy cannot give its folders their
// modes at the end: they stay as they were made, the user's alone, so that a private folder is never
// copied open to everyone. The copy stands and says what it did not keep.
TEST_P(RefusedModesTest, APrivateFolderIsNeverCopiedOpenToOthers)
{
    MakeFolder(Item("outer/private"));
    WriteFile(Item("outer/private/report.txt"), "salary data");
    ASSERT_EQ(::chmod(Item("outer/private/report.txt").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(Item("outer/private").c_str(), 0700), 0);
    travok::testing::RunOnChmodRefusingFileSystem([&](const std::string& inThere) {
        PMacFileLeftBehind listener;
        GetParam().copy(ItemPath("outer"), inThere);
        EXPECT_EQ(ReadFile(inThere + "/outer/private/report.txt"), "salary data");
        EXPECT_EQ(ModeOf(inThere + "/outer/private") & 077, 0u);
        bool told = false;
        for (const std::string& line : listener.GetLines())
            told = told || line.find("private did not keep its permissions") != std::string::npos;
        EXPECT_TRUE(told);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Copies, RefusedModesTest,
    ::testing::Values(PrivateFolderCopy{"CopyFolder",
                                        [](const GPathName& inOuter, const std::string& inThere) {
                                            GPathName copied;
                                            GFileSystem::CopyFolder(inOuter, SystemPath(inThere), copied,
                                                                    false);
                                        }},
                      PrivateFolderCopy{"CopyFolderContents",
                                        [](const GPathName& inOuter, const std::string& inThere) {
                                            GFileSystem::CopyFolderContents(
                                                inOuter, SystemPath(inThere + "/outer"), true);
                                        }}),
    [](const ::testing::TestParamInfo<PrivateFolderCopy>& inInfo) { return inInfo.param.name; });

}  // namespace
