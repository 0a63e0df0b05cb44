// What the file services' copies, removals and walks cost, in system calls for each file: the calls of
// an operation on a tree of 300 files less those on a tree of 100, counted by process tracing, so that
// the figures do not depend on the machine or its load.

#include "foundation/core/PMacCopySync.h"
#include "foundation/core/PUNIXDescriptor.h"
#include "helper/files/AppleFiles.h"
#include "helper/jobs/SubmittedFiles.h"
#include "helper/tests/files/FileTestSupport.h"
#include "testing/SystemCallCount.h"

#include <QFileInfo>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <functional>

using filetests::CaseName;
using filetests::Folder;
using filetests::MakeFolder;
using filetests::RecordingHandler;
using filetests::WriteFile;
using travok::testing::SystemCallCount;

namespace {

// "tree" in the folder: the files spread over that many folders, each inside the one before.
QString MakeTree(const Folder& inFolder, int inFiles, int inLevels)
{
    QString folder = inFolder.file("tree");
    MakeFolder(folder);
    for (int level = 0, made = 0; level < inLevels; ++level) {
        if (level > 0) {
            folder += QStringLiteral("/level%1").arg(level);
            MakeFolder(folder);
        }
        for (const int end = inFiles * (level + 1) / inLevels; made < end; ++made)
            WriteFile(folder + QStringLiteral("/file%1.txt").arg(made), "data");
    }
    return inFolder.file("tree");
}

struct WalkCost {
    std::string name;
    int levels;
    // The operation on the tree; "out" in the tree's folder is there for copies.
    std::function<bool(const QString& inTree, const QString& inOut)> run;
    // What is counted, and how much of it each file may take.
    std::function<long(const SystemCallCount&)> counted;
    double perFile;
    // A copy, compared with cp -a: where the disk takes a sync of each file (no journal commits the tree at
    // once), with cp -a followed by sync of each file, which makes three calls more for each.
    bool comparedWithCp = false;
};

// Whether copies into the folder sync each file (PMacCopySync::TreeSettling).
bool EachFileIsSyncedIn(const QString& inFolder)
{
    const PUNIXDescriptor folder(
        ::open(inFolder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return PMacCopySync::SettlingOf(folder.Get()) == PMacCopySync::TreeSettling::kEachItem;
}

void PrintTo(const WalkCost& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class WalkCostTest : public ::testing::TestWithParam<WalkCost> {
protected:
    long CountFor(int inFiles)
    {
        Folder folder;
        const QString tree = MakeTree(folder, inFiles, GetParam().levels);
        MakeFolder(folder.file("out"));
        mEachFileSynced = EachFileIsSyncedIn(folder.file("out"));
        const SystemCallCount count = travok::testing::CountSystemCalls([&] {
            if (!GetParam().run(tree, folder.file("out")))
                ::_exit(1);
        });
        EXPECT_TRUE(count.completed) << "the operation failed";
        return GetParam().counted(count);
    }

    bool mEachFileSynced = false;
};

TEST_P(WalkCostTest, TakesAFewSystemCallsForEachFile)
{
    const long few = CountFor(100);
    const long many = CountFor(300);
    const double allowed = GetParam().perFile + (GetParam().comparedWithCp && mEachFileSynced ? 3 : 0);
    EXPECT_LE(double(many - few) / 200, allowed) << many << " against " << few;
}

long StatCalls(const SystemCallCount& inCount)
{
    return inCount.StatCalls();
}

long NonMemoryCalls(const SystemCallCount& inCount)
{
    return inCount.AllButMemoryManagement();
}

long WorkCalls(const SystemCallCount& inCount)
{
    return inCount.Work();
}

bool HandlerCopy(const QString& inTree, const QString& inOut)
{
    RecordingHandler handler;
    return handler.copy(inTree, inOut + "/tree");
}

bool AppleFilesCopy(const QString& inTree, const QString& inOut)
{
    QString error;
    return AppleFiles::copyFile(inTree, inOut, "tree", error);
}

const WalkCost kWalkCosts[] = {
    // Each item of a copy is reached by its name in its open folder: a few status calls for each file,
    // however deep it lies.
    {"HandlerCopyFlat", 1, HandlerCopy, StatCalls, 8},
    {"HandlerCopyTenLevelsDeep", 10, HandlerCopy, StatCalls, 8},
    {"AppleFilesCopyTenLevelsDeep", 10, AppleFilesCopy, StatCalls, 8},
    // A folder copy grows under a hidden name and takes its name once whole: its files need no hidden names,
    // locks or syncs of their own, and a small file takes no more system calls than cp -a makes for it.
    {"HandlerCopyAsCheapAsCp", 1, HandlerCopy, WorkCalls, 17, true},
    {"AppleFilesCopyAsCheapAsCp", 10, AppleFilesCopy, WorkCalls, 17, true},
    // A folder copy sets each file's dates once, with its data.
    {"AppleFilesCopySetsDatesOnce", 1, AppleFilesCopy,
     [](const SystemCallCount& inCount) { return inCount.Of({SYS_utimensat}); }, 1},
    // A removal takes a file away with one call where it can.
    {"RemovalFlat", 1,
     [](const QString& inTree, const QString&) { return RecordingHandler().remove(inTree, true); },
     NonMemoryCalls, 1.5},
    {"RemovalTenLevelsDeep", 10,
     [](const QString& inTree, const QString&) { return RecordingHandler().remove(inTree, true); },
     NonMemoryCalls, 1.5},
    // Walks that need the kinds alone take them from the folders' listings, as find does: no status
    // call for a file. Sizes examine each file once and ask for its resource fork besides.
    {"CountFiles", 10,
     [](const QString& inTree, const QString&) { return RecordingHandler().countFiles(inTree) > 0; },
     StatCalls, 0.05},
    {"ListEntries", 10,
     [](const QString& inTree, const QString&) {
         return !RecordingHandler().listEntries(inTree, true, true, false).isEmpty();
     },
     StatCalls, 0.05},
    {"SubmissionFiles", 10,
     [](const QString& inTree, const QString&) { return !SubmittedFiles::InFolder(inTree).files.isEmpty(); },
     StatCalls, 0.05},
    {"SizeWithResourceFork", 10,
     [](const QString& inTree, const QString&) {
         return RecordingHandler().sizeWithResourceFork(inTree) > 0;
     },
     NonMemoryCalls, 2},
    // In a large folder the forks are asked on a thread beside the walk, which examines each file once.
    {"SizeWithResourceForkBesideTheWalk", 1,
     [](const QString& inTree, const QString&) {
         return RecordingHandler().sizeWithResourceFork(inTree) > 0;
     },
     [](const SystemCallCount& inCount) { return inCount.OfTheBusiestThread(); }, 1.1},
    {"SelectionMeasure", 10,
     [](const QString& inTree, const QString&) { return SubmittedFiles::MeasurePicked(inTree).files > 0; },
     NonMemoryCalls, 2},
    {"HasNoLockedFiles", 10,
     [](const QString& inTree, const QString&) { return RecordingHandler().hasNoLockedFiles(inTree); },
     NonMemoryCalls, 8},
};

INSTANTIATE_TEST_SUITE_P(Walks, WalkCostTest, ::testing::ValuesIn(kWalkCosts), CaseName<WalkCost>);

// A folder copy lists each folder of the source once (and opens each folder it makes once), setting
// dates and permissions as it goes instead of walking the tree again for them.
TEST(WalkCost, AFolderCopyListsEachFolderOnce)
{
    const auto opensFor = [](int inFolders) {
        Folder folder;
        const QString tree = MakeTree(folder, 0, 1);
        for (int i = 0; i < inFolders; ++i) {
            MakeFolder(tree + QStringLiteral("/sub%1").arg(i));
            WriteFile(tree + QStringLiteral("/sub%1/file.txt").arg(i), "data");
        }
        MakeFolder(folder.file("out"));
        const SystemCallCount count = travok::testing::CountSystemCalls([&] {
            if (!AppleFilesCopy(tree, folder.file("out")))
                ::_exit(1);
        });
        EXPECT_TRUE(count.completed);
        return count.directoryOpens;
    };
    EXPECT_LE(double(opensFor(30) - opensFor(10)) / 20, 2.0);
}

}  // namespace
