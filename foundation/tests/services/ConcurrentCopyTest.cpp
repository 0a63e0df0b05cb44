#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/core/PMacHiddenParts.h"
#include "foundation/tests/services/SystemCallStops.h"
#include "testing/OtherPidNamespace.h"

#include <sys/syscall.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using filesystemtest::FileSystemTest;
using filesystemtest::FullMessage;
using filesystemtest::IsRename;
using filesystemtest::Names;
using filesystemtest::ReadFile;
using filesystemtest::RunWithSystemCallStops;
using filesystemtest::Sorted;
using filesystemtest::SystemCallStop;
using filesystemtest::SystemPath;
using filesystemtest::WriteFile;

namespace {

// A copy of the work folder's "source" to its destination in the work folder, replacing or not.
struct TargetCopy {
    const char* name;
    const char* destination;
    std::function<void(const std::string& inWork, bool inReplace)> copy;
};

void PrintTo(const TargetCopy& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

// The hidden parts left in the folder.
std::vector<std::string> HiddenNames(const std::string& inFolder)
{
    std::vector<std::string> hidden;
    for (const std::string& name : Names(inFolder))
        if (name[0] == '.')
            hidden.push_back(name);
    return hidden;
}

class ConcurrentCopyTest : public FileSystemTest, public ::testing::WithParamInterface<TargetCopy> {
protected:
    // Runs the copy in a child, and puts a file at the target just before the copy takes its place: another
    // copy to the target came first. Answers what the copy threw, "" when it did not.
    std::string CopyWhileTheTargetComes(bool inReplace)
    {
        WriteFile(Item("source"), "new");
        bool came = false;
        const int copied = RunWithSystemCallStops(
            [&] {
                try {
                    GetParam().copy(mFolder.Path(), inReplace);
                    return 0;
                } catch (const GException& failure) {
                    std::ofstream(mFailure.File("failure")) << FullMessage(failure);
                    return 1;
                }
            },
            [&](const SystemCallStop& inStop) {
                if (IsRename(inStop) && !inStop.returning && !came) {
                    WriteFile(Item(GetParam().destination), "came meanwhile");
                    came = true;
                }
            });
        EXPECT_TRUE(came) << "the copy never took its place";
        return copied == 0 ? std::string() : ReadFile(mFailure.File("failure"));
    }

    // The folder of the destination, and nothing but what the copy put there and the source.
    std::string DestinationFolder() const
    {
        const std::string destination = Item(GetParam().destination);
        return destination.substr(0, destination.rfind('/'));
    }

    travok::testing::TemporaryFolder mFailure;
};

// A copy asked to replace the target replaces it, also one that came while it copied.
TEST_P(ConcurrentCopyTest, ACopyAskedToReplaceReplacesATargetThatCameMeanwhile)
{
    EXPECT_EQ(CopyWhileTheTargetComes(true), "");
    EXPECT_EQ(ReadFile(Item(GetParam().destination)), "new");
    EXPECT_EQ(HiddenNames(DestinationFolder()), std::vector<std::string>());
}

// One not asked to leaves it, and says which target stood in its way.
TEST_P(ConcurrentCopyTest, ACopyNotAskedToReplaceKeepsATargetThatCameMeanwhileAndNamesIt)
{
    const std::string failure = CopyWhileTheTargetComes(false);
    EXPECT_NE(failure.find(Item(GetParam().destination)), std::string::npos) << failure;
    EXPECT_EQ(ReadFile(Item(GetParam().destination)), "came meanwhile");
    EXPECT_EQ(HiddenNames(DestinationFolder()), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Copies, ConcurrentCopyTest,
    ::testing::Values(TargetCopy{"CopyFileToPath", "target",
                                 [](const std::string& inWork, bool inReplace) {
                                     GFileSystem::CopyFileToPath(SystemPath(inWork + "/source"),
                                                                 SystemPath(inWork + "/target"), inReplace,
                                                                 false);
                                 }},
                      // Into a folder, under the source's own name.
                      TargetCopy{"CopyFile", "into/source",
                                 [](const std::string& inWork, bool inReplace) {
                                     GPathName copied;
                                     GFileSystem::CopyFile(SystemPath(inWork + "/source"),
                                                           SystemPath(inWork + "/into"), copied, inReplace);
                                 }}),
    [](const ::testing::TestParamInfo<TargetCopy>& inInfo) { return inInfo.param.name; });

class CopyInOtherNamespaceTest : public FileSystemTest {};

// A copy to the same name started in another PID namespace, which sees none of this process's ids, leaves
// the hidden part of a copy that runs here: the copy completes.
TEST_F(CopyInOtherNamespaceTest, LeavesTheHiddenPartOfARunningCopyAlone)
{
    WriteFile(Item("source"), std::string(1 << 20, 's'));
    bool started = false;
    int collected = -1;
    const int copied = RunWithSystemCallStops(
        [&] {
            try {
                GFileSystem::CopyFileToPath(ItemPath("source"), ItemPath("target"), true, false);
                return 0;
            } catch (const GException&) {
                return 1;
            }
        },
        [&](const SystemCallStop& inStop) {
            const bool copying = inStop.number == SYS_copy_file_range || inStop.number == SYS_write;
            if (!copying || inStop.returning || started)
                return;
            started = true;
            collected = travok::testing::RunInOtherPidNamespace([&] {
                PMacHiddenParts::ClearLeftoversOf(Item("target"));
                return 0;
            });
        });
    if (collected == travok::testing::kNoPidNamespace)
        GTEST_SKIP() << "this process may not make a PID namespace";
    ASSERT_TRUE(started);
    EXPECT_EQ(collected, 0);
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(ReadFile(Item("target")), ReadFile(Item("source")));
    EXPECT_EQ(Names(mFolder.Path()), Sorted({"source", "target"}));
}

}  // namespace
