#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/core/PMacCopySync.h"
#include "foundation/core/PUNIXDescriptor.h"
#include "testing/SystemCallCount.h"

#include <fcntl.h>

#include <functional>
#include <string>

using filesystemtest::FileSystemTest;
using filesystemtest::MakeFolder;
using filesystemtest::Names;
using filesystemtest::SystemPath;
using filesystemtest::WriteFile;

namespace {

// A folder copy of the tree "src" of the work folder into the folder "out".
struct CostCase {
    const char* name;
    int levels;  // the files spread over this many folders, each inside the one before
    std::function<void(const std::string& inWork)> copy;
    // The system calls a file may take at most; 0 where the copy grows in no hidden tree.
    double callsPerFile;
};

void PrintTo(const CostCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

std::string CostCaseName(const ::testing::TestParamInfo<CostCase>& inInfo)
{
    return inInfo.param.name;
}

class FolderCopyCostTest : public FileSystemTest, public ::testing::WithParamInterface<CostCase> {
protected:
    // The system calls of a copy of a tree of that many files.
    travok::testing::SystemCallCount CountFor(int inFiles)
    {
        const std::string work = Item("run" + std::to_string(inFiles));
        std::string folder = work + "/src";
        MakeFolder(folder);
        MakeFolder(work + "/out");
        for (int level = 0, made = 0; level < GetParam().levels; ++level) {
            if (level > 0) {
                folder += "/level" + std::to_string(level);
                MakeFolder(folder);
            }
            for (const int end = inFiles * (level + 1) / GetParam().levels; made < end; ++made)
                WriteFile(folder + "/file" + std::to_string(made), "data");
        }
        const PUNIXDescriptor out(::open((work + "/out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        mEachFileSynced = PMacCopySync::SettlingOf(out.Get()) == PMacCopySync::TreeSettling::kEachItem;
        const travok::testing::SystemCallCount count =
            travok::testing::CountSystemCalls([&] { GetParam().copy(work); });
        EXPECT_TRUE(count.completed);
        EXPECT_FALSE(Names(work + "/out").empty()) << "nothing was copied";
        return count;
    }

    // Where no journal commits the tree at once, each file is synced, as by cp -a and sync of each file.
    bool mEachFileSynced = false;
};

// Each item of a folder copy is reached by its name in its open folder, not by resolving every folder of
// its path again: a few status calls for each file, however deep it lies. A new folder's copy grows under
// a hidden name and takes its name once whole: its files need no hidden names, locks or syncs of their
// own, and what needs doing once is done per folder, so that a small file takes no more system calls than
// cp -a makes for it (17), or, on a disk whose copies sync each file, cp -a and sync of each file (20).
TEST_P(FolderCopyCostTest, TakesAFewSystemCallsForEachFileAtAnyDepth)
{
    const travok::testing::SystemCallCount few = CountFor(100);
    const travok::testing::SystemCallCount many = CountFor(300);
    EXPECT_LE(double(many.StatCalls() - few.StatCalls()) / 200, 8.0);
    if (GetParam().callsPerFile > 0) {
        EXPECT_LE(double(many.Work() - few.Work()) / 200, GetParam().callsPerFile + (mEachFileSynced ? 3 : 0))
            << many.Work() << " against " << few.Work();
    }
}

const CostCase kCostCases[] = {
    {"CopyFolderFlat", 1,
     [](const std::string& inWork) {
         GPathName copy;
         GFileSystem::CopyFolder(SystemPath(inWork + "/src"), SystemPath(inWork + "/out"), copy, false);
     },
     17},
    {"CopyFolderTenLevelsDeep", 10,
     [](const std::string& inWork) {
         GPathName copy;
         GFileSystem::CopyFolder(SystemPath(inWork + "/src"), SystemPath(inWork + "/out"), copy, false);
     },
     17},
    {"CopyFolderContentsTenLevelsDeep", 10,
     [](const std::string& inWork) {
         GFileSystem::CopyFolderContents(SystemPath(inWork + "/src"), SystemPath(inWork + "/out"), true);
     },
     0},
};

INSTANTIATE_TEST_SUITE_P(Copies, FolderCopyCostTest, ::testing::ValuesIn(kCostCases), CostCaseName);

}  // namespace
