#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/services/GFileSystemIterator.h"
#include "testing/UnprivilegedUser.h"

#include <sys/stat.h>

#include <cstdio>
#include <functional>

using filesystemtest::Exists;
using filesystemtest::FileSystemTest;
using filesystemtest::FullMessage;
using filesystemtest::MakeFolder;
using filesystemtest::Names;
using filesystemtest::OtherDeviceFolder;
using filesystemtest::ReadFile;
using filesystemtest::SystemPath;
using filesystemtest::WriteFile;
using travok::testing::HandOverToUnprivilegedUser;
using travok::testing::RunAsUnprivilegedUser;
using Mask = GFolderItemMask;

namespace {

// A walk over the tree "src" of the work folder into "out" (a folder on another file system for moves).
struct Walk {
    const char* name;
    std::function<void(const std::string& inWork, const std::string& inOut)> run;
};

struct UnreadableCase {
    const char* name;
    mode_t mode;  // of src/sub
    Walk walk;
};

void PrintTo(const UnreadableCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

std::string UnreadableCaseName(const ::testing::TestParamInfo<UnreadableCase>& inInfo)
{
    char mode[8];
    std::snprintf(mode, sizeof(mode), "%03o", unsigned(inInfo.param.mode));
    return std::string(inInfo.param.walk.name) + "Mode" + mode;
}

class UnreadableFolderTest : public FileSystemTest, public ::testing::WithParamInterface<UnreadableCase> {};

// A folder the user may not list (no read or no search permission) is no empty folder: a walk that
// meets it fails naming it, and a move leaves the source as it was.
TEST_P(UnreadableFolderTest, FailsTheWalkNamingTheFolder)
{
    const UnreadableCase& c = GetParam();
    OtherDeviceFolder other(mFolder.Path());
    const std::string out = other.IsAvailable() ? other.Get() : Item("out");
    MakeFolder(Item("src/sub"));
    MakeFolder(out);
    WriteFile(Item("src/a.txt"), "a");
    WriteFile(Item("src/sub/precious.txt"), "precious");
    for (const std::string& item :
         {Item("src"), Item("src/sub"), Item("src/a.txt"), Item("src/sub/precious.txt")})
        HandOverToUnprivilegedUser(item);
    HandOverToUnprivilegedUser(out);
    // The user's too, as a move checks that it may remove its source from there before it copies.
    HandOverToUnprivilegedUser(mFolder.Path());
    ASSERT_EQ(::chmod(Item("src/sub").c_str(), c.mode), 0);

    std::string report;
    const int code = RunAsUnprivilegedUser(
        [&](travok::testing::ChildProcess::Side& ioChild) {
            try {
                c.walk.run(mFolder.Path(), out);
            } catch (const GException& failure) {
                ioChild.Report(FullMessage(failure));
                return 1;
            }
            return 0;
        },
        &report);
    ::chmod(Item("src/sub").c_str(), 0700);
    EXPECT_EQ(code, 1) << "the walk passed the unreadable folder";
    EXPECT_NE(report.find(Item("src/sub")), std::string::npos) << "[" << report << "]";
    EXPECT_EQ(ReadFile(Item("src/sub/precious.txt")), "precious");
    EXPECT_EQ(ReadFile(Item("src/a.txt")), "a");
}

const Walk kWalks[] = {
    {"CopyFolder",
     [](const std::string& inWork, const std::string& inOut) {
         GPathName copy;
         GFileSystem::CopyFolder(SystemPath(inWork + "/src"), SystemPath(inOut), copy, false);
     }},
    {"CopyFolderContents",
     [](const std::string& inWork, const std::string& inOut) {
         GFileSystem::CopyFolderContents(SystemPath(inWork + "/src"), SystemPath(inOut), true);
     }},
    {"MoveFolder",
     [](const std::string& inWork, const std::string& inOut) {
         GPathName moved;
         GFileSystem::MoveFolder(SystemPath(inWork + "/src"), SystemPath(inOut), moved, true);
     }},
    {"IteratorDescent",
     [](const std::string& inWork, const std::string&) {
         for (GFileSystemIterator walk(SystemPath(inWork + "/src"), Mask::kAll, Mask::kFolders);
              walk != GFileSystemIterator::End(); walk.Next()) {
         }
     }},
};

std::vector<UnreadableCase> Cases()
{
    std::vector<UnreadableCase> cases;
    for (const Walk& walk : kWalks)
        for (mode_t mode : {0300, 0100, 0000})
            cases.push_back({walk.name, mode, walk});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Walks, UnreadableFolderTest, ::testing::ValuesIn(Cases()), UnreadableCaseName);

}  // namespace
