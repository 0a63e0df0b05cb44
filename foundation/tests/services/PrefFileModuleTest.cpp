/*
 * Tests how GPrefFileModule reads and saves its store file: a missing or unreadable file loads as
 * an empty store, Flush writes only when the store is dirty, and each save makes a new file that
 * replaces the old one whole and keeps its mode. The PrefFile fixture gives each test its own
 * TemporaryFolder, and CountEntries shows a save leaves no side file behind. One test runs the
 * save in a child process under a file size limit so the write stops partway, then checks that the
 * old contents are still there.
 */
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/services/GPrefFileModule.h"
#include "foundation/tests/TestFiles.h"
#include "foundation/tests/services/PrefFileSupport.h"
#include "foundation/tests/services/PrefTestSupport.h"
#include "testing/ChildProcess.h"
#include "testing/TemporaryFolder.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

using foundationtest::ReadFile;

namespace {

using travok::testing::ChildProcess;
using travok::testing::TemporaryFolder;

// Counts names in the folder that do not start with a dot, which skips "." and ".."; tests use it
// to show a save leaves exactly one visible file.
int CountEntries(const std::string& inFolder)
{
    int count = 0;
    DIR* folder = opendir(inFolder.c_str());
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(folder);
    return count;
}

class PrefFile : public testing::Test {
protected:
    GPathName Path() const { return GPathName(mFile.c_str()); }

    TemporaryFolder mFolder;
    // Built after mFolder because members are built in declaration order; swapping the two lines
    // would call File on a folder not yet made.
    std::string mFile = mFolder.File("App.uprefs");
};

// A store with no file behind it starts clean, so Flush has nothing to write and must not create
// an empty file.
TEST_F(PrefFile, MissingFileLoadsEmptyAndCleanAndWritesNothing)
{
    GPrefFileModule module(Path(), GUnicodeEncoding::GetDefault());
    EXPECT_FALSE(module.IsDirty());
    module.Flush();
    EXPECT_FALSE(FileExists(mFile));
}

TEST_F(PrefFile, CleanStoreIsNotWrittenEvenWhenItsFileWasDeleted)
{
    GPrefFileModule module(Path(), GUnicodeEncoding::GetDefault());
    module.SetValue(GBuffer("S"), GBuffer("k"), GString("v"));
    module.Flush();
    ASSERT_TRUE(FileExists(mFile));
    // Deleting the file does not make the module dirty; Flush writes on the dirty flag alone, not
    // on whether the file exists.
    std::remove(mFile.c_str());
    module.Flush();
    EXPECT_FALSE(FileExists(mFile));
    // Setting the same value again still marks the store dirty, which brings the file back.
    module.SetValue(GBuffer("S"), GBuffer("k"), GString("v"));
    module.Flush();
    EXPECT_TRUE(FileExists(mFile));
}

TEST_F(PrefFile, SaveReplacesTheFileWholeAndKeepsItsPermissions)
{
    GPrefFileModule module(Path(), GUnicodeEncoding::GetDefault());
    module.SetValue(GBuffer("S"), GBuffer("k"), GString("first"));
    module.Flush();
    // Changing the mode between saves shows that the second save gives the new file the old file's
    // mode rather than a default.
    ASSERT_EQ(chmod(mFile.c_str(), 0640), 0);
    module.SetValue(GBuffer("S"), GBuffer("k"), GString("second"));
    module.Flush();
    struct stat info {};
    ASSERT_EQ(stat(mFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // One entry means the save left no temporary file beside the store.
    EXPECT_EQ(CountEntries(mFolder.Path()), 1);
    // A second module reading the same path proves the new file holds "second".
    GPrefFileModule reread(Path(), GUnicodeEncoding::GetDefault());
    EXPECT_EQ(PrefText(reread.GetValue(GBuffer("S"), GBuffer("k"))), "second");
}

TEST_F(PrefFile, SaveWritesANewFileInsteadOfRewritingTheOld)
{
    GPrefFileModule module(Path(), GUnicodeEncoding::GetDefault());
    module.SetValue(GBuffer("S"), GBuffer("k"), GString("first"));
    module.Flush();
    const std::string first = ReadFile(mFile);
    const std::string oldLink = mFolder.File("old-link");
    // A hard link keeps the first file's data reachable; if the save rewrote that file in place,
    // the link would show the new contents too.
    ASSERT_EQ(link(mFile.c_str(), oldLink.c_str()), 0);
    module.SetValue(GBuffer("S"), GBuffer("k"), GString("second"));
    module.Flush();
    EXPECT_EQ(ReadFile(oldLink), first);
    EXPECT_NE(ReadFile(mFile), first);
}

TEST_F(PrefFile, SaveThatFailsHalfwayKeepsTheOldStoreWhole)
{
    GPrefFileModule module(Path(), GUnicodeEncoding::GetDefault());
    module.SetValue(GBuffer("S"), GBuffer("k"), GString("first"));
    module.Flush();
    const std::string first = ReadFile(mFile);
    // The child may write only 4 KiB per file, so the new store stops in the middle.
    ChildProcess child([&module](ChildProcess::Side&) {
        // With SIGXFSZ ignored, writing past the limit fails with an error instead of ending the
        // child, so the module's exception path is reached.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits are both 4096 bytes; the 20000-character value below makes the
        // store larger than that.
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 1;
        module.SetValue(GBuffer("S"), GBuffer("k"), GString(std::string(20000, 'x').c_str()));
        try {
            module.Flush();
        } catch (const GException&) {
            return 0;
        }
        return 2;
    });
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.Wait(), 0);
    // The failed save leaves the file as it was and no partial file beside it.
    EXPECT_EQ(ReadFile(mFile), first);
    EXPECT_EQ(CountEntries(mFolder.Path()), 1);
}

TEST_F(PrefFile, SaveCreatesMissingFolders)
{
    // The store lies two folders below the temporary folder, and neither folder exists yet.
    std::string nested = mFolder.File("a/b/Store.prefs");
    GPrefFileModule module(GPathName(nested.c_str()), GUnicodeEncoding::GetDefault());
    module.SetValue(GBuffer("S"), GBuffer("k"), GString("v"));
    module.Flush();
    EXPECT_TRUE(FileExists(nested));
}

TEST_F(PrefFile, SetPathWritesTheWholeStoreAtOnce)
{
    GPrefFileModule module(Path(), GUnicodeEncoding::GetDefault());
    module.SetValue(GBuffer("S"), GBuffer("k"), GString("v"));
    module.Flush();
    std::string moved = mFolder.File("Moved.uprefs");
    // SetPath writes the whole current store to the new path at once and leaves the module clean,
    // so the new file matches the old one byte for byte.
    module.SetPath(GPathName(moved.c_str()));
    EXPECT_FALSE(module.IsDirty());
    EXPECT_EQ(ReadFile(moved), ReadFile(mFile));
}

TEST_F(PrefFile, UnreadableFileLeavesTheStoreEmpty)
{
    // A folder at the store's path makes the file unreadable; the module must load empty instead
    // of throwing.
    ASSERT_EQ(mkdir(mFile.c_str(), 0700), 0);
    GPrefFileModule module(Path(), GUnicodeEncoding::GetDefault());
    GTable<GBuffer> names;
    module.GetSectionNames(names);
    EXPECT_EQ(names.GetCount(), 0);
}

TEST_F(PrefFile, RelativePathsAreRefused)
{
    GPrefFileModule module(GPathName("relative.prefs"), GUnicodeEncoding::GetDefault());
    module.SetValue(GBuffer("S"), GBuffer("k"), GString("v"));
    // A relative path fails with kInvalidPath at Flush, not at construction, and the store stays
    // dirty so the unsaved change is kept.
    try {
        module.Flush();
        FAIL() << "saved beside the current folder";
    } catch (const GException& e) {
        EXPECT_EQ(e.GetID(), GErrorID::kInvalidPath);
    }
    EXPECT_TRUE(module.IsDirty());
}

}  // namespace
