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
#include <functional>
#include <string>
#include <vector>

using foundationtest::ReadFile;
using foundationtest::WriteFile;
using travok::testing::RawNames;

namespace {

struct PartName {
    const char* name;
    const char* text;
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

INSTANTIATE_TEST_SUITE_P(
    Names, HiddenPartNames,
    ::testing::Values(
        PartName{"HandlerCopy", ".~#~report.pdf", true},
        PartName{"HandlerRemoval", ".~#~_del_Files_1a2b3", true},
        PartName{"Download", ".~download-0123abcd", true}, PartName{"Upload", ".~upload-0123abcd", true},
        PartName{"GrowingCopy", ".report.pdf.copying-27011-0", true},
        PartName{"CopyOfAHandlerCopy", "..~#~big.bin.copying-27011-0", true},
        PartName{"GrowingMove", ".tree.moving-1-12", true},
        PartName{"Replacement", ".a.replacement-1-0", true},
        PartName{"WaitingAside", ".a.replaced-99-3", true}, PartName{"UsersHiddenFile", ".bashrc", false},
        PartName{"OfficeLock", ".~lock.report.odt#", false},
        PartName{"VisibleName", "report.copying-1-2", false}, PartName{"OtherTag", ".a.copied-1-2", false},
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

std::string PartOf(const std::string& inName, const char* inTag, pid_t inProcess)
{
    return "." + inName + "." + inTag + "-" + std::to_string(inProcess) + "-0";
}

TEST(HiddenPartFittingNames, StayWithinANameAndApartFromEachOther)
{
    EXPECT_EQ(PMacHiddenParts::FittingName(".~#~", "report.pdf"), ".~#~report.pdf");
    const std::string longName = std::string(251, 'n') + ".txt";
    const std::string otherLongName = std::string(251, 'n') + ".doc";
    const std::string fitted = PMacHiddenParts::FittingName(".~#~", longName);
    EXPECT_EQ(fitted.size(), 255u);
    EXPECT_EQ(fitted.compare(0, 4, ".~#~"), 0);
    EXPECT_NE(fitted, PMacHiddenParts::FittingName(".~#~", otherLongName));
    EXPECT_EQ(fitted, PMacHiddenParts::FittingName(".~#~", longName));
    EXPECT_LE(PMacHiddenParts::FittingName(".~#~", longName, 9).size(), 246u);

    std::string wide;
    for (int i = 0; i < 127; ++i)
        wide += "\xC3\xBC";  // u with diaeresis: the cut falls between characters
    const std::string fittedWide = PMacHiddenParts::FittingName(".", wide, 20);
    EXPECT_LE(fittedWide.size(), 235u);
    EXPECT_TRUE(PMacFileSupport::IsUTF8Text(fittedWide));

    travok::testing::TemporaryFolder folder;
    const std::string sibling = PMacHiddenParts::SiblingFor(folder.File(longName), "replaced");
    EXPECT_LE(PMacFileSupport::NameText(sibling).size(), 255u);
    EXPECT_TRUE(PMacHiddenParts::IsHiddenPart(PMacFileSupport::NameText(sibling)));
}

// The next copy to a name takes away what killed operations left for that name alone: a copy that
// grew goes, an item that waited aside comes back. Parts of running processes and of other names stay.
TEST(HiddenPartLeftovers, GoWithTheNextCopyToTheirName)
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

    PMacHiddenParts::ClearLeftoversOf(folder.File("a"));
    EXPECT_EQ(RawNames(folder.Path()), SortedNames({otherName, runningCopy, "a"}));
    EXPECT_EQ(ReadFile(folder.File("a")), "old a");

    // With the name taken, an item that waited aside was replaced: it goes.
    WriteFile(folder.File(waiting), "older a");
    PMacHiddenParts::ClearLeftoversOf(folder.File("a"));
    EXPECT_EQ(ReadFile(folder.File("a")), "old a");
    EXPECT_EQ(RawNames(folder.Path()), SortedNames({otherName, runningCopy, "a"}));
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
    EXPECT_EQ(RawNames(folder.Path()), SortedNames({other, "a"}));
    EXPECT_EQ(ReadFile(folder.File("a")), "old a");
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
        EXPECT_EQ(RawNames(inMounted), SortedNames({running, waiting}));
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
