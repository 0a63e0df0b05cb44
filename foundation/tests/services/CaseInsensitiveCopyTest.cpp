#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/core/GErrorIDs.h"
#include "testing/FuseFileSystems.h"

#include <string>

using filesystemtest::FileSystemTest;
using filesystemtest::FullMessage;
using filesystemtest::MakeFolder;
using filesystemtest::Names;
using filesystemtest::ReadFile;
using filesystemtest::SystemPath;
using filesystemtest::WriteFile;

namespace {

class CaseInsensitiveCopyTest : public FileSystemTest {
protected:
    // Copies "tree" into the folder on an exFAT file system, merging into the "tree" that stands there;
    // the failure's message, empty when it copied.
    std::string MergeTreeInto(const std::string& inThere)
    {
        MakeFolder(inThere + "/tree");
        WriteFile(inThere + "/tree/kept.txt", "kept");
        GPathName copied;
        try {
            GFileSystem::CopyFolder(ItemPath("tree"), SystemPath(inThere), copied, true);
        } catch (const GException& failure) {
            EXPECT_EQ(failure.GetID(), GErrorID::kDuplicate);
            return FullMessage(failure);
        }
        return std::string();
    }
};

// Two files whose names differ in letter case only would merge into one: refused, naming both.
TEST_F(CaseInsensitiveCopyTest, AMergingFolderCopyRefusesTwoFileNamesThatDifferInCaseOnly)
{
    MakeFolder(Item("tree"));
    WriteFile(Item("tree/Report.txt"), "upper");
    WriteFile(Item("tree/report.txt"), "lower");
    travok::testing::RunOnExfatFileSystem([&](const std::string& inThere) {
        const std::string message = MergeTreeInto(inThere);
        EXPECT_NE(message.find("\"" + Item("tree/Report.txt") + "\""), std::string::npos) << message;
        EXPECT_NE(message.find("\"" + Item("tree/report.txt") + "\""), std::string::npos) << message;
        EXPECT_EQ(ReadFile(inThere + "/tree/kept.txt"), "kept");
    });
}

// So would two folders, and what they hold.
TEST_F(CaseInsensitiveCopyTest, AMergingFolderCopyRefusesTwoFolderNamesThatDifferInCaseOnly)
{
    MakeFolder(Item("tree/Docs"));
    MakeFolder(Item("tree/docs"));
    WriteFile(Item("tree/Docs/a"), "a");
    WriteFile(Item("tree/docs/b"), "b");
    travok::testing::RunOnExfatFileSystem([&](const std::string& inThere) {
        const std::string message = MergeTreeInto(inThere);
        EXPECT_NE(message.find("Docs\" and"), std::string::npos) << message;
        EXPECT_NE(message.find("docs\" into"), std::string::npos) << message;
    });
}

// A folder copy to a new name refuses naming both, and leaves nothing there.
TEST_F(CaseInsensitiveCopyTest, ANewFolderCopyRefusesNamingBothAndLeavesNothing)
{
    MakeFolder(Item("tree"));
    WriteFile(Item("tree/Report.txt"), "upper");
    WriteFile(Item("tree/report.txt"), "lower");
    travok::testing::RunOnExfatFileSystem([&](const std::string& inThere) {
        GPathName copied;
        std::string message;
        try {
            GFileSystem::CopyFolder(ItemPath("tree"), SystemPath(inThere), copied, false);
        } catch (const GException& failure) {
            message = FullMessage(failure);
        }
        for (const char* name : {"Report.txt", "report.txt"})
            EXPECT_NE(message.find("\"" + Item("tree/") + name + "\""), std::string::npos) << message;
        // The folder as it would have been named, not the hidden one it grew in.
        EXPECT_NE(message.find("into \"" + inThere + "/tree\""), std::string::npos) << message;
        EXPECT_EQ(Names(inThere), std::vector<std::string>());
    });
}

// A file and a folder whose names differ in case only, copied or moved to a new name: the refusal names
// the folder as it would have been named, never the hidden part that the copy grew in and that is gone,
// and says what was being moved once.
TEST_F(CaseInsensitiveCopyTest, RefusalsNameTheTargetNotTheHiddenPartItGrewIn)
{
    MakeFolder(Item("tree/a"));
    WriteFile(Item("tree/a/z"), "two");
    WriteFile(Item("tree/A"), "one");
    travok::testing::RunOnExfatFileSystem([&](const std::string& inThere) {
        for (const bool move : {false, true}) {
            SCOPED_TRACE(move ? "MoveFolder" : "CopyFolder");
            GPathName placed;
            std::string message;
            try {
                if (move)
                    GFileSystem::MoveFolder(ItemPath("tree"), SystemPath(inThere), placed, false);
                else
                    GFileSystem::CopyFolder(ItemPath("tree"), SystemPath(inThere), placed, false);
            } catch (const GException& failure) {
                message = FullMessage(failure);
            }
            EXPECT_NE(message.find("into \"" + inThere + "/tree\""), std::string::npos) << message;
            for (const char* hidden : {".tree.copying-", ".tree.moving-"})
                EXPECT_EQ(message.find(hidden), std::string::npos) << message;
            EXPECT_EQ(message.find("Moving"), message.rfind("Moving")) << message;
            EXPECT_EQ(Names(inThere), std::vector<std::string>());
        }
    });
    EXPECT_EQ(ReadFile(Item("tree/A")), "one");
}

}  // namespace
