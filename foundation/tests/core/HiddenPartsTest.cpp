#include "base/HiddenSiblings.h"
#include "foundation/core/GException.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/PMacFileLeftBehind.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacHiddenParts.h"
#include "foundation/services/GFileSystem.h"

#include "foundation/tests/TestFiles.h"
#include "testing/FolderNames.h"
#include "testing/FuseFileSystems.h"
#include "testing/SmallFileSystem.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using foundationtest::ReadFile;
using foundationtest::WriteFile;
using travok::testing::RawNames;

namespace {

struct PartName {
    const char* name;
    std::string text;
    bool isPart;
};

std::string PartCaseName(const ::testing::TestParamInfo<PartName>& inInfo)
{
    return inInfo.param.name;
}

void PrintTo(const PartName& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class HiddenPartNames : public ::testing::TestWithParam<PartName> {};

TEST_P(HiddenPartNames, AreTold)
{
    EXPECT_EQ(PMacHiddenParts::IsHiddenPart(GetParam().text), GetParam().isPart);
}

// A part's name with its last digit changed: its check no longer holds.
std::string Altered(std::string inName)
{
    inName.back() = inName.back() == '0' ? '1' : '0';
    return inName;
}

INSTANTIATE_TEST_SUITE_P(
    Names, HiddenPartNames,
    ::testing::Values(
        PartName{"HandlerCopy", ".~#~report.pdf", true},
        PartName{"HandlerRemoval", PMacHiddenParts::HandlerRemovalName("Files", 0x1a2b3), true},
        PartName{"Download", ".~download-0123abcd", true}, PartName{"Upload", ".~upload-0123abcd", true},
        PartName{"GrowingCopy", travok::hidden::PartName("report.pdf", "copying", 0, 27011), true},
        PartName{"CopyOfAHandlerCopy", travok::hidden::PartName(".~#~big.bin", "copying", 0, 27011), true},
        PartName{"GrowingMove", travok::hidden::PartName("tree", "moving", 12, 1), true},
        PartName{"Replacement", travok::hidden::PartName("a", "replacement", 0, 1), true},
        PartName{"WaitingAside", travok::hidden::PartName("a", "replaced", 3, 99), true},
        PartName{"UncheckedSource", travok::hidden::PartName("src", "checking", 0, 99), true},
        PartName{"SourceOnItsWayOut", travok::hidden::PartName("src", "removing", 0, 99), true},
        PartName{"UsersHiddenFile", ".bashrc", false}, PartName{"OfficeLock", ".~lock.report.odt#", false},
        PartName{"VisibleName", travok::hidden::PartName("report", "copying", 2, 1).substr(1), false},
        PartName{"OtherTag", travok::hidden::PartName("a", "copied", 2, 1), false},
        PartName{"WrongCheck", Altered(travok::hidden::PartName("a", "copying", 0, 1)), false},
        PartName{"OnlyLooksLikeARemoval", ".report.removing-1234-1", false},
        PartName{"OnlyLooksLikeACopy", ".a.copying-1-0-1700000000-00000000", false},
        PartName{"NoProcess", ".a.copying-x-0", false}, PartName{"NoNumber", ".a.copying-1", false},
        PartName{"PlainName", "report.pdf", false}),
    PartCaseName);

// A process id that no process has: the child's, once it is reaped.
pid_t EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

std::vector<std::string> SortedNames(std::vector<std::string> inNames)
{
    std::sort(inNames.begin(), inNames.end());
    return inNames;
}

// The name of a part of the item inName made by the process, now or inAgo seconds ago.
std::string PartOf(const std::string& inName, const char* inTag, pid_t inProcess, time_t inAgo = 0)
{
    return travok::hidden::PartName(inName, inTag, 0, inProcess, std::time(nullptr) - inAgo);
}

TEST(HiddenPartFittingNames, StayWithinANameAndApartFromEachOther)
{
    EXPECT_EQ(travok::hidden::FittedName(".~#~", "report.pdf", 0), ".~#~report.pdf");
    const std::string longName = std::string(251, 'n') + ".txt";
    const std::string otherLongName = std::string(251, 'n') + ".doc";
    const std::string fitted = travok::hidden::FittedName(".~#~", longName, 0);
    EXPECT_EQ(fitted.size(), 255u);
    EXPECT_EQ(fitted.compare(0, 4, ".~#~"), 0);
    EXPECT_NE(fitted, travok::hidden::FittedName(".~#~", otherLongName, 0));
    EXPECT_EQ(fitted, travok::hidden::FittedName(".~#~", longName, 0));
    EXPECT_LE(travok::hidden::FittedName(".~#~", longName, 9).size(), 246u);

    std::string wide;
    for (int i = 0; i < 127; ++i)
        wide += "\xC3\xBC";  // u with diaeresis: the cut falls between characters
    const std::string fittedWide = travok::hidden::FittedName(".", wide, 20);
    EXPECT_LE(fittedWide.size(), 235u);
    EXPECT_TRUE(PMacFileSupport::IsUTF8Text(fittedWide));

    travok::testing::TemporaryFolder folder;
    const std::string sibling = PMacHiddenParts::SiblingFor(folder.File(longName), "replaced");
    EXPECT_LE(PMacFileSupport::NameText(sibling).size(), 255u);
    EXPECT_TRUE(PMacHiddenParts::IsHiddenPart(PMacFileSupport::NameText(sibling)));
}

// The next copy into a folder takes away what killed operations left there: a copy that grew goes, an
// item that waited aside comes back. Parts of running operations stay.
TEST(HiddenPartLeftovers, GoWithTheNextCopyIntoTheirFolder)
{
    travok::testing::TemporaryFolder folder;
    const pid_t ended = EndedProcess();
    const std::string killedCopy = PartOf("a", "copying", ended);
    const std::string runningCopy = PartOf("a", "copying", ::getpid());
    const std::string otherName = PartOf("b", "copying", ended);
    const std::string waiting = PartOf("a", "replaced", ended);
    for (const std::string& name : {killedCopy, runningCopy, otherName})
        WriteFile(folder.File(name), "part");
    WriteFile(folder.File(waiting), "old a");

    EXPECT_TRUE(PMacHiddenParts::ClearLeftoversOf(folder.File("a")));
    EXPECT_EQ(RawNames(folder.Path()), SortedNames({runningCopy, "a"}));
    EXPECT_EQ(ReadFile(folder.File("a")), "old a");

    // With the name taken, an item that waited aside was replaced: it goes.
    WriteFile(folder.File(waiting), "older a");
    EXPECT_FALSE(PMacHiddenParts::ClearLeftoversOf(folder.File("a")));
    EXPECT_EQ(ReadFile(folder.File("a")), "old a");
    EXPECT_EQ(RawNames(folder.Path()), SortedNames({runningCopy, "a"}));
}

const std::vector<std::string> kAllHelperPrefixes = {
    PMacHiddenParts::kHandlerPrefix, PMacHiddenParts::kDownloadPrefix, PMacHiddenParts::kUploadPrefix};

// The removal of a killed move's source that a collection finishes (the next copy into its folder, or the
// look for leftovers at a start) keeps what the move keeps, a pipe, and brings it back under the source's
// name, or beside it where another item took that name, naming where it lies.
TEST(HiddenPartLeftovers, OfAKilledMovesSourceKeepWhatAMoveKeeps)
{
    const struct {
        const char* name;
        std::function<std::vector<std::string>(const std::string& inFolder)> collect;
    } collections[] = {
        {"the next copy into the folder",
         [](const std::string& inFolder) {
             PMacFileLeftBehind told;
             PMacHiddenParts::ClearLeftoversOf(inFolder + "/other");
             return told.GetLines();
         }},
        {"the look at a start",
         [](const std::string& inFolder) {
             std::vector<std::string> remained;
             const std::vector<std::string> lines = PMacHiddenParts::RemoveLeftoversIn(
                 inFolder, PMacHiddenParts::Depth::kFolderOnly, kAllHelperPrefixes, remained);
             EXPECT_TRUE(remained.empty());
             return lines;
         }},
    };
    for (const auto& collection : collections) {
        SCOPED_TRACE(collection.name);
        travok::testing::TemporaryFolder folder;
        const pid_t ended = EndedProcess();
        for (const std::string& source : {std::string("src"), std::string("taken.d")}) {
            const std::string part = folder.File(PartOf(source, "removing", ended));
            ASSERT_EQ(::mkdir(part.c_str(), 0700), 0);
            ASSERT_EQ(::mkdir((part + "/sub").c_str(), 0700), 0);
            WriteFile(part + "/sub/file", "copied");
            ASSERT_EQ(::mkfifo((part + "/sub/pipe").c_str(), 0600), 0);
        }
        WriteFile(folder.File("taken.d"), "came meanwhile");
        const std::vector<std::string> lines = collection.collect(folder.Path());
        EXPECT_EQ(RawNames(folder.Path()), SortedNames({"src", "taken (2).d", "taken.d"}));
        for (const std::string& back : {folder.File("src"), folder.File("taken (2).d")}) {
            EXPECT_EQ(RawNames(back + "/sub"), std::vector<std::string>{"pipe"});
            const std::string line =
                "Remained at the source of a move that was interrupted: " + back + "/sub/pipe";
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        }
        EXPECT_EQ(ReadFile(folder.File("taken.d")), "came meanwhile");
    }
}

// At a start, the parts in a program's own folders that name no process are leftovers too.
TEST(HiddenPartLeftovers, AreClearedFromAFolderThatNoRunningProcessWorksIn)
{
    for (const auto depth : {PMacHiddenParts::Depth::kFolderOnly, PMacHiddenParts::Depth::kWholeTree}) {
        const bool whole = depth == PMacHiddenParts::Depth::kWholeTree;
        SCOPED_TRACE(whole ? "whole tree" : "folder only");
        travok::testing::TemporaryFolder folder;
        const pid_t ended = EndedProcess();
        ::mkdir(folder.File(".~download-0123").c_str(), 0700);
        WriteFile(folder.File(".~download-0123/partial"), "part");
        WriteFile(folder.File(PartOf("x", "copying", ended)), "part");
        WriteFile(folder.File(PartOf("y", "replaced", ended)), "old y");
        WriteFile(folder.File(PartOf("own", "copying", ::getpid())), "mine");
        WriteFile(folder.File(".hidden"), "the user's");
        ::mkdir(folder.File("sub").c_str(), 0700);
        WriteFile(folder.File("sub/.~#~z"), "part");

        std::vector<std::string> remained;
        const std::vector<std::string> lines =
            PMacHiddenParts::RemoveLeftoversIn(folder.Path(), depth, kAllHelperPrefixes, remained);
        EXPECT_TRUE(remained.empty());
        EXPECT_EQ(lines.size(), whole ? 4u : 3u);
        EXPECT_EQ(RawNames(folder.Path()),
                  SortedNames({PartOf("own", "copying", ::getpid()), ".hidden", "sub", "y"}));
        EXPECT_EQ(ReadFile(folder.File("y")), "old y");
        EXPECT_EQ(RawNames(folder.File("sub")),
                  whole ? std::vector<std::string>() : std::vector<std::string>{".~#~z"});
    }
}

// A name that only begins like the project's parts, with a prefix not used in that folder, is the
// user's; and a link in the folder's place leads to a folder that is not the project's.
TEST(HiddenPartLeftovers, AreClearedOnlyByThePrefixesUsedThereAndNeverThroughALink)
{
    travok::testing::TemporaryFolder folder;
    const pid_t ended = EndedProcess();
    ::mkdir(folder.File("own").c_str(), 0700);
    ::mkdir(folder.File("own/.~upload-0123").c_str(), 0700);
    WriteFile(folder.File("own/.~#~draft"), "the user's");
    WriteFile(folder.File("own/" + PartOf("x", "copying", ended)), "part");
    ::mkdir(folder.File("precious").c_str(), 0700);
    WriteFile(folder.File("precious/.~#~notes"), "the user's");
    WriteFile(folder.File("precious/" + PartOf("a", "copying", ended)), "the user's too");
    ASSERT_EQ(::symlink(folder.File("precious").c_str(), folder.File("linked").c_str()), 0);

    const std::vector<std::string> prefixes = {PMacHiddenParts::kDownloadPrefix,
                                               PMacHiddenParts::kUploadPrefix};
    std::vector<std::string> remained;
    EXPECT_EQ(PMacHiddenParts::RemoveLeftoversIn(folder.File("own"), PMacHiddenParts::Depth::kFolderOnly,
                                                 prefixes, remained)
                  .size(),
              2u);
    EXPECT_EQ(RawNames(folder.File("own")), std::vector<std::string>{".~#~draft"});
    EXPECT_TRUE(PMacHiddenParts::RemoveLeftoversIn(folder.File("linked"), PMacHiddenParts::Depth::kWholeTree,
                                                   kAllHelperPrefixes, remained)
                    .empty());
    EXPECT_EQ(RawNames(folder.File("precious")), SortedNames({".~#~notes", PartOf("a", "copying", ended)}));
    EXPECT_TRUE(remained.empty());
}

// An operation holds a lock on its part while it works: a part whose process this process cannot see (one
// in another PID namespace, whose ids mean nothing here) but whose lock is held is no leftover. Once the
// lock is free, it is.
TEST(HiddenPartLeftovers, StayWhileTheirOperationHoldsThemWhereverItRuns)
{
    travok::testing::TemporaryFolder folder;
    const pid_t unseen = EndedProcess();
    const std::string copy = PartOf("a", "copying", unseen);
    const std::string waiting = PartOf("a", "replaced", unseen);
    const std::string other = PartOf("b", "copying", unseen);
    WriteFile(folder.File(copy), "part");
    WriteFile(folder.File(waiting), "old a");
    WriteFile(folder.File(other), "part");
    std::vector<int> held;
    for (const std::string& name : {copy, waiting, other}) {
        held.push_back(::open(folder.File(name).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(held.back(), LOCK_EX | LOCK_NB), 0);
    }

    PMacHiddenParts::ClearLeftoversOf(folder.File("a"));
    std::vector<std::string> remained;
    EXPECT_TRUE(
        PMacHiddenParts::RemoveLeftoversIn(folder.Path(), PMacHiddenParts::Depth::kFolderOnly, {}, remained)
            .empty());
    EXPECT_EQ(RawNames(folder.Path()), SortedNames({copy, waiting, other}));

    for (const int descriptor : held)
        ::close(descriptor);
    PMacHiddenParts::ClearLeftoversOf(folder.File("a"));
    EXPECT_EQ(RawNames(folder.Path()), std::vector<std::string>{"a"});
    EXPECT_EQ(ReadFile(folder.File("a")), "old a");
}

// Items of the user's whose names only look like the project's parts (no check, or one that does not hold)
// are the user's, whatever process number they name and however free their lock: no collection takes them,
// neither the next copy into their folder nor the look at a start.
TEST(HiddenPartLeftovers, AreOnlyWhatTheProjectMade)
{
    travok::testing::TemporaryFolder folder;
    const pid_t ended = EndedProcess();
    const std::string report = ".report.removing-" + std::to_string(ended) + "-1";
    const std::string backup = ".backup.removing-" + std::to_string(ended) + "-2";
    const std::string copy = ".a.copying-" + std::to_string(ended) + "-0";
    const std::string forged = Altered(PartOf("b", "copying", ended, 3600));
    const std::string removal = ".~#~_del_notes_1a2b3";
    for (const std::string& name : {report, copy, forged})
        WriteFile(folder.File(name), "the user's");
    for (const std::string& name : {backup, removal}) {
        ASSERT_EQ(::mkdir(folder.File(name).c_str(), 0700), 0);
        WriteFile(folder.File(name + "/file"), "the user's");
    }
    const std::vector<std::string> all = SortedNames({report, backup, copy, forged, removal});

    EXPECT_FALSE(PMacHiddenParts::ClearLeftoversOf(folder.File("a")));
    EXPECT_EQ(RawNames(folder.Path()), all);
    std::vector<std::string> remained;
    EXPECT_TRUE(PMacHiddenParts::RemoveLeftoversIn(
                    folder.Path(), PMacHiddenParts::Depth::kFolderOnly,
                    {PMacHiddenParts::kDownloadPrefix, PMacHiddenParts::kUploadPrefix}, remained)
                    .empty());
    EXPECT_EQ(RawNames(folder.Path()), all);
    EXPECT_EQ(ReadFile(folder.File(backup + "/file")), "the user's");
}

// A part is judged by its lock, not by the process number in its name, which may be another process's by
// now: one made long ago whose lock is free goes although a process of that number runs. One that a running
// process made just now stays, as its lock may not be taken yet.
TEST(HiddenPartLeftovers, AreJudgedByTheirLockNotByAProcessNumberUsedAgain)
{
    travok::testing::TemporaryFolder folder;
    const std::string reused = PartOf("a", "copying", ::getpid(), 3600);
    const std::string justMade = PartOf("b", "copying", ::getpid());
    WriteFile(folder.File(reused), "part");
    WriteFile(folder.File(justMade), "part");
    PMacHiddenParts::ClearLeftoversOf(folder.File("c"));
    EXPECT_EQ(RawNames(folder.Path()), std::vector<std::string>{justMade});
}

// A moved source that a kill left before it was checked against its copy comes back whole, under its name
// or beside it where another item took that name, with what a move leaves out too.
TEST(HiddenPartLeftovers, OfAMovedSourceNotYetCheckedComeBackWhole)
{
    travok::testing::TemporaryFolder folder;
    const pid_t ended = EndedProcess();
    for (const std::string& source : {std::string("src"), std::string("taken.d")}) {
        const std::string part = folder.File(PartOf(source, "checking", ended));
        ASSERT_EQ(::mkdir(part.c_str(), 0700), 0);
        WriteFile(part + "/saved", "saved meanwhile");
        ASSERT_EQ(::mkfifo((part + "/pipe").c_str(), 0600), 0);
    }
    WriteFile(folder.File("taken.d"), "came meanwhile");
    EXPECT_TRUE(PMacHiddenParts::ClearLeftoversOf(folder.File("src")));
    EXPECT_EQ(RawNames(folder.Path()), SortedNames({"src", "taken (2).d", "taken.d"}));
    for (const std::string& back : {folder.File("src"), folder.File("taken (2).d")}) {
        EXPECT_EQ(RawNames(back), SortedNames({"pipe", "saved"}));
        EXPECT_EQ(ReadFile(back + "/saved"), "saved meanwhile");
    }
}

// On a share that two machines mount as sshfs does (the change time shown is the modification time, which no
// rename moves), the part of a move that runs on the other machine (its process unseen here, its lock taken
// through the other mount, its items dated as the user dated them) stays while it may be live: for a day
// after its name says it was made. One made two days ago and quiet since goes.
TEST(HiddenPartLeftovers, OnAShareStayForADayAfterTheyWereMade)
{
    travok::testing::RunOnSshfsLikeFolderMountedTwice(
        [&](const std::string& inFirst, const std::string& inSecond) {
            const pid_t unseen = EndedProcess();
            const std::string running = PartOf("src", "removing", unseen);
            const std::string left = PartOf("old", "removing", unseen, 2 * 24 * 3600);
            const struct timespec weekAgo[2] = {{std::time(nullptr) - 7 * 24 * 3600, 0},
                                                {std::time(nullptr) - 7 * 24 * 3600, 0}};
            for (const std::string& part : {running, left}) {
                const std::string path = inFirst + "/" + part;
                ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
                WriteFile(path + "/file", "being moved");
                ASSERT_EQ(::utimensat(AT_FDCWD, (path + "/file").c_str(), weekAgo, 0), 0);
                ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), weekAgo, 0), 0);
            }
            const int held = ::open((inFirst + "/" + running).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

            PMacHiddenParts::ClearLeftoversOf(inSecond + "/other");
            EXPECT_EQ(RawNames(inSecond), std::vector<std::string>{running});
            EXPECT_EQ(ReadFile(inSecond + "/" + running + "/file"), "being moved");
            ::close(held);
        });
}

// A copy into the hidden name of another copy to the name (one copy made through another) has a part of its
// own, which goes with the parts of the name.
TEST(HiddenPartLeftovers, OfACopyIntoAnotherCopysHiddenNameGoWithTheName)
{
    travok::testing::TemporaryFolder folder;
    const pid_t ended = EndedProcess();
    const std::string outer = PartOf("a", "copying", ended);
    const std::string inner = PartOf(outer, "copying", ended);
    WriteFile(folder.File(inner), "part of a part");
    PMacHiddenParts::ClearLeftoversOf(folder.File("a"));
    EXPECT_EQ(RawNames(folder.Path()), std::vector<std::string>());
}

// A local disk that a FUSE driver serves (fuseblk: exfat-fuse, ntfs-3g) is this machine's alone: its parts
// are judged by process and lock as on any local disk, not kept for a day as on a share, where another
// machine's operation might still work on them.
struct LocalFuseDisk {
    const char* name;
    void (*run)(const std::function<void(const std::string&)>&);
};

void PrintTo(const LocalFuseDisk& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class LeftoversOnALocalFuseDisk : public ::testing::TestWithParam<LocalFuseDisk> {};

TEST_P(LeftoversOnALocalFuseDisk, GoByProcessAndLock)
{
    GetParam().run([&](const std::string& inMounted) {
        const pid_t ended = EndedProcess();
        const std::string killedCopy = PartOf("big.bin", "copying", ended);
        const std::string waiting = PartOf("report.bin", "replaced", ended);
        const std::string running = PartOf("big.bin", "copying", ::getpid());
        WriteFile(inMounted + "/" + killedCopy, std::string(1 << 20, 'k'));
        WriteFile(inMounted + "/" + waiting, "the earlier report");
        WriteFile(inMounted + "/" + running, "part");

        PMacHiddenParts::ClearLeftoversOf(inMounted + "/big.bin");
        EXPECT_EQ(RawNames(inMounted), SortedNames({running, "report.bin"}));
        WriteFile(inMounted + "/" + killedCopy, "part");
        std::vector<std::string> remained;
        EXPECT_EQ(
            PMacHiddenParts::RemoveLeftoversIn(inMounted, PMacHiddenParts::Depth::kFolderOnly, {}, remained)
                .size(),
            1u);
        EXPECT_EQ(RawNames(inMounted), SortedNames({running, "report.bin"}));
        EXPECT_EQ(ReadFile(inMounted + "/report.bin"), "the earlier report");
    });
}

INSTANTIATE_TEST_SUITE_P(Disks, LeftoversOnALocalFuseDisk,
                         ::testing::Values(LocalFuseDisk{"Exfat", &travok::testing::RunOnExfatFileSystem},
                                           LocalFuseDisk{"Ntfs", &travok::testing::RunOnNtfsFileSystem}),
                         [](const ::testing::TestParamInfo<LocalFuseDisk>& inInfo) {
                             return std::string(inInfo.param.name);
                         });

// A copy that fails for want of space where a part of an interrupted operation still holds space (on a share
// such a part stays until it has been left unchanged for a day: another machine's copy might still work on
// it) names that part and the space it holds.
TEST(HiddenPartLeftovers, ThatHoldSpaceAreNamedWhenACopyFindsTheDiskFull)
{
    travok::testing::TemporaryFolder source;
    WriteFile(source.File("big.bin"), std::string(4 << 20, 'b'));
    travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inDisk) {
        const pid_t ended = EndedProcess();
        const std::string part = PartOf("big.bin", "copying", ended);
        WriteFile(inDisk + "/" + part, std::string(6 << 20, 'p'));
        travok::testing::RunOnShareOf(inDisk, [&](const std::string& inShare) {
            std::string message;
            try {
                GFileSystem::CopyFileToPath(PMacFileSystemImp::FromSystemText(source.File("big.bin")),
                                            PMacFileSystemImp::FromSystemText(inShare + "/big.bin"), true,
                                            false);
            } catch (const GException& failure) {
                const GBuffer text = failure.GetFullMessageString().ToBuffer(GUTF8Encoding::GetDefault());
                message.assign(reinterpret_cast<const char*>(text.GetData()), size_t(text.GetLength()));
            }
            EXPECT_NE(message.find("(No space left on device)."), std::string::npos) << message;
            EXPECT_NE(message.find("Parts that interrupted operations left there hold space on it: \""
                                   + inShare + "/" + part + "\" (6.0 MiB)."),
                      std::string::npos)
                << message;
        });
    });
}

}  // namespace
