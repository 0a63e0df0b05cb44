#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/core/GErrorIDs.h"
#include "testing/UnprivilegedUser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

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

namespace {

// A move between file systems, asked to replace, of an item the user may read but not remove from its
// folder: "doc" in "src", a folder of root's.
struct UnremovableCase {
    const char* name;
    mode_t folderMode;  // of src
    bool ownedByUser;   // doc, else root's
    bool folder;        // doc is a folder, moved by MoveFolder
};

void PrintTo(const UnremovableCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

std::string UnremovableCaseName(const ::testing::TestParamInfo<UnremovableCase>& inInfo)
{
    return inInfo.param.name;
}

class UnremovableSourceTest : public FileSystemTest, public ::testing::WithParamInterface<UnremovableCase> {};

// The move fails before it copies anything, saying why, and the earlier version at the target stays
// where it was, as the source does.
TEST_P(UnremovableSourceTest, FailsBeforeReplacingTheTarget)
{
    const UnremovableCase& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folders to their owners";
    OtherDeviceFolder other(mFolder.Path());
    if (!other.IsAvailable())
        GTEST_SKIP() << "no second file system";
    const std::string source = Item("src/doc");
    const std::string target = other.Get() + "/doc";
    MakeFolder(Item("src"));
    if (c.folder) {
        MakeFolder(source);
        WriteFile(source + "/new.txt", "NEW-VERSION");
        MakeFolder(target);
        WriteFile(target + "/old.txt", "OLD-PRECIOUS");
    } else {
        WriteFile(source, "NEW-VERSION");
        WriteFile(target, "OLD-PRECIOUS");
    }
    if (c.ownedByUser)
        HandOverToUnprivilegedUser(source);
    HandOverToUnprivilegedUser(other.Get());
    if (c.folder)
        HandOverToUnprivilegedUser(target);
    ASSERT_EQ(::chmod(Item("src").c_str(), c.folderMode), 0);
    ASSERT_EQ(::chmod(Item("").c_str(), 0755), 0);

    std::string report;
    const int code = RunAsUnprivilegedUser(
        [&](travok::testing::ChildProcess::Side& ioChild) {
            try {
                GPathName moved;
                if (c.folder)
                    GFileSystem::MoveFolder(SystemPath(source), SystemPath(other.Get()), moved, true);
                else
                    GFileSystem::MoveFile(SystemPath(source), SystemPath(other.Get()), moved, true);
            } catch (const GException& failure) {
                ioChild.Report(std::to_string(failure.GetID()) + " " + FullMessage(failure));
                return 1;
            }
            return 0;
        },
        &report);
    EXPECT_EQ(code, 1) << report;
    EXPECT_EQ(report.rfind(std::to_string(GErrorID::kAccessDenied), 0), 0u) << report;
    EXPECT_NE(report.find("could not be removed from its place"), std::string::npos) << report;
    EXPECT_EQ(ReadFile(c.folder ? target + "/old.txt" : target), "OLD-PRECIOUS");
    EXPECT_EQ(ReadFile(c.folder ? source + "/new.txt" : source), "NEW-VERSION");
    EXPECT_EQ(Names(other.Get()), std::vector<std::string>{"doc"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnremovableSourceTest,
    ::testing::Values(UnremovableCase{"FileInAFolderTheUserMayNotChange", 0755, true, false},
                      UnremovableCase{"FolderInAFolderTheUserMayNotChange", 0755, true, true},
                      UnremovableCase{"OthersFileInAStickyFolder", 01777, false, false}),
    UnremovableCaseName);

}  // namespace
