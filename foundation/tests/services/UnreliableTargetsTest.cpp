#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/core/PMacFileLeftBehind.h"
#include "testing/FuseFileSystems.h"
#include "testing/SmallFileSystem.h"

#include <sys/xattr.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using filesystemtest::Exists;
using filesystemtest::FileSystemTest;
using filesystemtest::FullMessage;
using filesystemtest::MakeFolder;
using filesystemtest::Names;
using filesystemtest::ReadFile;
using filesystemtest::SystemPath;
using filesystemtest::WriteFile;

namespace {

// A copy or move of "doc.txt" or of the folder "tree" (three files) of the work folder's "src" into a
// folder of another file system.
struct Transfer {
    const char* name;
    bool folder;
    std::function<void(const std::string& inSource, const std::string& inTarget)> run;
};

void PrintTo(const Transfer& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

std::string TransferName(const ::testing::TestParamInfo<Transfer>& inInfo)
{
    return inInfo.param.name;
}

const Transfer kTransfers[] = {
    {"CopyFileToPath", false,
     [](const std::string& inSource, const std::string& inTarget) {
         GFileSystem::CopyFileToPath(SystemPath(inSource + "/doc.txt"), SystemPath(inTarget + "/doc.txt"),
                                     true, false);
     }},
    {"MoveFile", false,
     [](const std::string& inSource, const std::string& inTarget) {
         GFileSystem::MoveFile(SystemPath(inSource + "/doc.txt"), SystemPath(inTarget), true);
     }},
    {"CopyFolder", true,
     [](const std::string& inSource, const std::string& inTarget) {
         GPathName copy;
         GFileSystem::CopyFolder(SystemPath(inSource + "/tree"), SystemPath(inTarget), copy, false);
     }},
    {"MoveFolder", true,
     [](const std::string& inSource, const std::string& inTarget) {
         GPathName moved;
         GFileSystem::MoveFolder(SystemPath(inSource + "/tree"), SystemPath(inTarget), moved, false);
     }},
};

class TransferTest : public FileSystemTest, public ::testing::WithParamInterface<Transfer> {
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        MakeFolder(Item("src"));
        WriteFile(Item("src/doc.txt"), std::string(20000, 'n'));
        MakeFolder(Item("src/tree"));
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            WriteFile(Item("src/tree/") + name, std::string(5000, name[0]));
    }

    // The source as it was before the transfer.
    void ExpectSourceWhole()
    {
        EXPECT_EQ(ReadFile(Item("src/doc.txt")), std::string(20000, 'n'));
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            EXPECT_EQ(ReadFile(Item("src/tree/") + name), std::string(5000, name[0]));
    }
};

using WritesFailingAtClose = TransferTest;

// A network share on a full server takes every write and reports that it kept none only at the file's
// sync and close: the copy fails, leaves no part, and neither replaces the earlier version nor removes
// the source.
TEST_P(WritesFailingAtClose, FailsKeepingTheEarlierVersionAndTheSource)
{
    travok::testing::RunOnFileSystemFailingWritesAtClose(
        [&](const std::string& inMounted, const std::string& inBacking) {
            WriteFile(inBacking + "/doc.txt", "earlier");
            EXPECT_THROW(GetParam().run(Item("src"), inMounted), GException);
            EXPECT_EQ(Names(inBacking), std::vector<std::string>{"doc.txt"});
            EXPECT_EQ(ReadFile(inBacking + "/doc.txt"), "earlier");
        });
    ExpectSourceWhole();
}

INSTANTIATE_TEST_SUITE_P(Transfers, WritesFailingAtClose, ::testing::ValuesIn(kTransfers), TransferName);

using WritesFailingAtSync = TransferTest;

// A disk behind a FUSE file system that fails at writeback reports it only at each file's sync, which a
// sync of the whole file system never reaches: every copy syncs its own files, and fails naming the
// source, the copy, the step and the reason; it leaves no part and keeps the source.
TEST_P(WritesFailingAtSync, FailsNamingTheFileAndTheStep)
{
    travok::testing::RunOnFileSystemFailingAtSync(
        [&](const std::string& inMounted, const std::string& inBacking) {
            std::string message;
            try {
                GetParam().run(Item("src"), inMounted);
            } catch (const GException& failure) {
                message = FullMessage(failure);
            }
            const std::string item = GetParam().folder ? "/tree/" : "/doc.txt";
            EXPECT_NE(message.find("Cannot copy \"" + Item("src") + item), std::string::npos) << message;
            EXPECT_NE(message.find("\" to \"" + inMounted + item), std::string::npos) << message;
            EXPECT_NE(message.find("at its sync (Input/output error)"), std::string::npos) << message;
            EXPECT_EQ(Names(inBacking), std::vector<std::string>());
        });
    ExpectSourceWhole();
}

INSTANTIATE_TEST_SUITE_P(Transfers, WritesFailingAtSync, ::testing::ValuesIn(kTransfers), TransferName);

// Another program has written a file on the same disk that is not yet on it: a folder copy or move there
// writes out its own files, never that program's data (a sync of the whole file system would wait for all
// of it on a slow disk).
using PendingDataOfAnotherProgram = TransferTest;

TEST_P(PendingDataOfAnotherProgram, AFolderCopyWritesOutOnlyItsOwn)
{
    travok::testing::RunOnDiskFileSystem(
        64 << 20, [&](const std::string& inMounted, const std::string& inDevice) {
            const auto sectorsWritten = [&] {
                std::ifstream stat("/sys/block/" + inDevice + "/stat");
                long long field = 0;
                for (int index = 0; index < 7; ++index)
                    stat >> field;
                return field;
            };
            const std::string theirs(16 << 20, 't');
            WriteFile(inMounted + "/theirs.bin", theirs);
            const long long before = sectorsWritten();
            GetParam().run(Item("src"), inMounted);
            const long long written = (sectorsWritten() - before) * 512;
            EXPECT_LT(written, 4 << 20) << "the copy wrote out " << written << " bytes";
            EXPECT_EQ(ReadFile(inMounted + "/tree/a.txt"), std::string(5000, 'a'));
        });
}

// The folder copies and moves, the last of the transfers.
INSTANTIATE_TEST_SUITE_P(Transfers, PendingDataOfAnotherProgram,
                         ::testing::ValuesIn(std::begin(kTransfers) + 2, std::end(kTransfers)), TransferName);

using TruncateRefusingFileSystem = TransferTest;

// Some FAT drivers refuse every truncate: a file written to its end needs none.
TEST_P(TruncateRefusingFileSystem, TakesTheCopy)
{
    travok::testing::RunOnTruncateRefusingFileSystem([&](const std::string& inMounted) {
        GetParam().run(Item("src"), inMounted);
        if (GetParam().folder) {
            for (const char* name : {"a.txt", "b.txt", "c.txt"})
                EXPECT_EQ(ReadFile(inMounted + "/tree/" + name), std::string(5000, name[0]));
        } else {
            EXPECT_EQ(ReadFile(inMounted + "/doc.txt"), std::string(20000, 'n'));
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Transfers, TruncateRefusingFileSystem, ::testing::ValuesIn(kTransfers),
                         TransferName);

// A file taken to "dst/doc.txt" of a share, not asked to replace, where another program saves "doc.txt"
// in the moment before it is placed; inShare is the share's mount point, inOutside a folder elsewhere.
struct NoReplacePlacing {
    const char* name;
    std::function<void(const std::string& inShare, const std::string& inOutside)> run;
};

void PrintTo(const NoReplacePlacing& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

const NoReplacePlacing kNoReplacePlacings[] = {
    {"MoveFileWithinTheShare",
     [](const std::string& inShare, const std::string&) {
         GFileSystem::MoveFile(SystemPath(inShare + "/src/doc.txt"), SystemPath(inShare + "/dst"), false);
     }},
    {"MoveFileOntoTheShare",
     [](const std::string& inShare, const std::string& inOutside) {
         GFileSystem::MoveFile(SystemPath(inOutside + "/doc.txt"), SystemPath(inShare + "/dst"), false);
     }},
    {"CopyFileToPath",
     [](const std::string& inShare, const std::string& inOutside) {
         GFileSystem::CopyFileToPath(SystemPath(inOutside + "/doc.txt"), SystemPath(inShare + "/dst/doc.txt"),
                                     false, false);
     }},
};

class SavedToMeanwhile : public FileSystemTest, public ::testing::WithParamInterface<NoReplacePlacing> {};

// The share refuses no-replace renames: the file placed there must still never replace what the other
// program saved, and the source stays.
TEST_P(SavedToMeanwhile, FailsKeepingTheirFileAndTheSource)
{
    travok::testing::RunOnFileSystemSavedToMeanwhile([&](const std::string& inMounted) {
        MakeFolder(inMounted + "/src");
        MakeFolder(inMounted + "/dst");
        WriteFile(inMounted + "/src/doc.txt", "mine");
        WriteFile(Item("doc.txt"), "mine");
        EXPECT_THROW(GetParam().run(inMounted, Item("")), GException);
        EXPECT_EQ(ReadFile(inMounted + "/dst/doc.txt"), "theirs");
        EXPECT_EQ(ReadFile(inMounted + "/src/doc.txt"), "mine");
        EXPECT_EQ(ReadFile(Item("doc.txt")), "mine");
    });
}

INSTANTIATE_TEST_SUITE_P(Placings, SavedToMeanwhile, ::testing::ValuesIn(kNoReplacePlacings),
                         [](const ::testing::TestParamInfo<NoReplacePlacing>& inInfo) {
                             return std::string(inInfo.param.name);
                         });

const NoReplacePlacing kFolderPlacings[] = {
    {"MoveFolderWithinTheShare",
     [](const std::string& inShare, const std::string&) {
         GPathName moved;
         GFileSystem::MoveFolder(SystemPath(inShare + "/src/tree"), SystemPath(inShare + "/dst"), moved,
                                 false);
     }},
    {"MoveFolderOntoTheShare",
     [](const std::string& inShare, const std::string& inOutside) {
         GPathName moved;
         GFileSystem::MoveFolder(SystemPath(inOutside + "/tree"), SystemPath(inShare + "/dst"), moved, false);
     }},
    {"CopyFolderOntoTheShare",
     [](const std::string& inShare, const std::string& inOutside) {
         GPathName copy;
         GFileSystem::CopyFolder(SystemPath(inOutside + "/tree"), SystemPath(inShare + "/dst"), copy, false);
     }},
};

class FolderSavedToMeanwhile : public SavedToMeanwhile {};

// A folder's last rename, where the file system has no no-replace renames and no links for folders, tests
// the name first: what another program put there in between fails the rename (sshfs: "Operation not
// permitted", NTFS and exFAT: "Directory not empty"), and the failure says that the name was taken
// meanwhile; their item stays, and so does the source.
TEST_P(FolderSavedToMeanwhile, SaysTheNameWasTakenMeanwhile)
{
    travok::testing::RunOnFileSystemSavedToMeanwhile([&](const std::string& inMounted) {
        MakeFolder(inMounted + "/src");
        MakeFolder(inMounted + "/src/tree");
        MakeFolder(inMounted + "/dst");
        WriteFile(inMounted + "/src/tree/doc.txt", "mine");
        MakeFolder(Item("tree"));
        WriteFile(Item("tree/doc.txt"), "mine");
        std::string message;
        try {
            GetParam().run(inMounted, Item(""));
        } catch (const GException& failure) {
            message = FullMessage(failure);
        }
        const std::string taken =
            "Cannot put \"" + inMounted + "/dst/tree\" in place: another item took that name meanwhile, and it "
            "stays there.";
        EXPECT_EQ(message.substr(message.size() - std::min(message.size(), taken.size())), taken) << message;
        EXPECT_EQ(ReadFile(inMounted + "/dst/tree"), "theirs");
        EXPECT_EQ(ReadFile(inMounted + "/src/tree/doc.txt"), "mine");
        EXPECT_EQ(ReadFile(Item("tree/doc.txt")), "mine");
        EXPECT_EQ(Names(inMounted + "/dst"), std::vector<std::string>{"tree"});
    });
}

INSTANTIATE_TEST_SUITE_P(Placings, FolderSavedToMeanwhile, ::testing::ValuesIn(kFolderPlacings),
                         [](const ::testing::TestParamInfo<NoReplacePlacing>& inInfo) {
                             return std::string(inInfo.param.name);
                         });

class UserAttributesTest : public FileSystemTest {
protected:
    void SetAttribute(const std::string& inPath)
    {
        const std::string codes = "TEXTVLMR";
        ASSERT_EQ(::setxattr(inPath.c_str(), "user.com.apple.FinderInfo", codes.data(), codes.size(), 0), 0);
    }

    // The lines told, as one text.
    static std::string Told(const PMacFileLeftBehind& inListener)
    {
        std::string told;
        for (const std::string& line : inListener.GetLines())
            told += line + "\n";
        return told;
    }
};

// exFAT keeps no user attributes (type codes, the locked flag): a move onto it stands and tells what it
// did not keep, as it tells lost access lists; a moved file that was locked is named as the copy that
// could not take the flag back.
TEST_F(UserAttributesTest, AMoveOntoAFileSystemWithoutThemTellsTheirLoss)
{
    if (!HasUserAttributes())
        GTEST_SKIP() << "the work folder's file system keeps no user attributes";
    MakeFolder(Item("tree"));
    WriteFile(Item("tree/typed.txt"), "data");
    WriteFile(Item("plain.txt"), "plain");
    WriteFile(Item("doc.txt"), "doc");
    WriteFile(Item("locked.txt"), "locked");
    GFileSystem::SetLocked(ItemPath("locked.txt"), true);
    SetAttribute(Item("tree"));
    SetAttribute(Item("tree/typed.txt"));
    SetAttribute(Item("doc.txt"));
    travok::testing::RunOnExfatFileSystem([&](const std::string& inMounted) {
        PMacFileLeftBehind listener;
        GFileSystem::MoveFile(ItemPath("doc.txt"), SystemPath(inMounted), false);
        GFileSystem::MoveFile(ItemPath("plain.txt"), SystemPath(inMounted), false);
        GFileSystem::MoveFile(ItemPath("locked.txt"), SystemPath(inMounted), false);
        GPathName moved;
        GFileSystem::MoveFolder(ItemPath("tree"), SystemPath(inMounted), moved, false);
        EXPECT_EQ(ReadFile(inMounted + "/tree/typed.txt"), "data");
        const std::string told = Told(listener);
        for (const std::string& item : {Item("doc.txt"), Item("tree/typed.txt"), Item("tree")})
            EXPECT_NE(told.find("The copy of " + item + " did not keep its user attributes: "),
                      std::string::npos)
                << told;
        EXPECT_NE(told.find("The copy of " + inMounted + "/locked.txt did not keep its locked flag: "),
                  std::string::npos)
            << told;
        EXPECT_EQ(told.find("plain.txt"), std::string::npos) << told;
    });
    EXPECT_FALSE(Exists(Item("doc.txt")));
    EXPECT_FALSE(Exists(Item("tree")));
}

}  // namespace
