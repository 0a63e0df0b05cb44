#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/services/GFileSystemIterator.h"
#include "testing/FolderNames.h"

#include <algorithm>
#include <functional>

using filesystemtest::FileSystemTest;
using filesystemtest::FullMessage;
using filesystemtest::MakeFolder;
using filesystemtest::OtherDeviceFolder;
using filesystemtest::ReadFile;
using filesystemtest::SystemPath;
using filesystemtest::WriteFile;
using Mask = GFolderItemMask;

namespace {

using travok::testing::RawNames;

// A walk over "outer/tree" in the work folder, with "out" (on another file system where there is one)
// as its destination.
struct OddNameWalk {
    const char* name;
    std::function<void(const std::string& inTree, const std::string& inOut)> run;
};

std::string OddNameCaseName(const ::testing::TestParamInfo<OddNameWalk>& inInfo)
{
    return inInfo.param.name;
}

void PrintTo(const OddNameWalk& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class OddNamesTest : public FileSystemTest, public ::testing::WithParamInterface<OddNameWalk> {};

// Linux allows any bytes in a name, but the library's paths are text: a name that is no UTF-8 text
// would turn into another name (an overlong "..", C0 AE C0 AE, into the folder above). Every walk that
// meets one fails at its listing, naming it with its bytes escaped, before it changes anything.
TEST_P(OddNamesTest, FailTheWalkNamingThemBeforeAnythingChanges)
{
    OtherDeviceFolder other(mFolder.Path());
    const std::string out = other.IsAvailable() ? other.Get() : Item("out");
    MakeFolder(out);
    MakeFolder(Item("outer/tree"));
    WriteFile(Item("outer/keep.txt"), "keep");
    WriteFile(Item("outer/tree/ok.txt"), "ok");
    for (const char* odd : {"caf\xE9.txt", "\xC0\xAE\xC0\xAE"}) {
        SCOPED_TRACE(odd);
        const std::string oddPath = Item("outer/tree/") + odd;
        WriteFile(oddPath, "odd");
        std::string message;
        try {
            GetParam().run(Item("outer/tree"), out);
        } catch (const GException& failure) {
            message = FullMessage(failure);
        }
        EXPECT_NE(message.find("The name of \"" + Item("outer/tree/")), std::string::npos) << message;
        EXPECT_NE(message.find("\" is no valid UTF-8 text: rename it."), std::string::npos) << message;
        EXPECT_EQ(ReadFile(Item("outer/keep.txt")), "keep");
        std::vector<std::string> names = {odd, "ok.txt"};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(RawNames(Item("outer/tree")), names);
        EXPECT_TRUE(RawNames(out).empty());
        ::unlink(oddPath.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Walks, OddNamesTest,
    ::testing::Values(
        OddNameWalk{"CopyFolder",
                    [](const std::string& inTree, const std::string& inOut) {
                        GPathName copy;
                        GFileSystem::CopyFolder(SystemPath(inTree), SystemPath(inOut), copy, false);
                    }},
        OddNameWalk{"CopyFolderContents",
                    [](const std::string& inTree, const std::string& inOut) {
                        GFileSystem::CopyFolderContents(SystemPath(inTree), SystemPath(inOut), true);
                    }},
        OddNameWalk{"MoveFolder",
                    [](const std::string& inTree, const std::string& inOut) {
                        GPathName moved;
                        GFileSystem::MoveFolder(SystemPath(inTree), SystemPath(inOut), moved, false);
                    }},
        OddNameWalk{"DeleteFolderRecursive",
                    [](const std::string& inTree, const std::string&) {
                        GFileSystem::DeleteFolderRecursive(SystemPath(inTree), Mask::kAll,
                                                           Mask::kFolders | Mask::kHidden);
                    }},
        OddNameWalk{"Iterator",
                    [](const std::string& inTree, const std::string&) {
                        for (GFileSystemIterator walk(SystemPath(inTree), Mask::kAll, Mask::kNone);
                             walk != GFileSystemIterator::End(); walk.Next()) {
                        }
                    }}),
    OddNameCaseName);

}  // namespace
