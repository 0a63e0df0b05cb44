/*
 * Exercises a preference store that several openers share through one file on disk. Each store
 * keeps its own changes, and Flush merges them into what the file already holds rather than
 * replacing it, while Reload pulls in what others wrote. A second file beside the store, named
 * from the store's path, serves as the lock and stays in place afterwards. Tests open stores in
 * one process or in a parent and a child process, then reopen the file to see what survived.
 */
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/services/GPrefSharedFileModule.h"
#include "foundation/tests/TestFiles.h"
#include "foundation/tests/services/PrefFileSupport.h"
#include "foundation/tests/services/PrefTestSupport.h"
#include "testing/ChildProcess.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

using foundationtest::ReadFile;

namespace {

using travok::testing::ChildProcess;
using travok::testing::TemporaryFolder;

const GBuffer kSharedSection("Shared");

std::string Value(GPrefModule& inModule, const char* inKey)
{
    return PrefText(inModule.GetValue(kSharedSection, GBuffer(inKey)));
}

// The lock name adds "lock" to the whole file name, so ".uprefs" becomes ".uprefslock", while a
// name with no extension gets ".lock".
TEST(SharedPrefStore, LockFileNameAppendsLockToTheExtension)
{
    EXPECT_EQ(PrefText(GPrefSharedFileModule::GetLockFilePath(GPathName("/p/Velmora.uprefs")).GetText()),
              "/p/Velmora.uprefslock");
    EXPECT_EQ(PrefText(GPrefSharedFileModule::GetLockFilePath(GPathName("/p/Store")).GetText()),
              "/p/Store.lock");
}

TEST(SharedPrefStore, TwoProcessesKeepEachOthersKeys)
{
    TemporaryFolder folder;
    GPathName path(folder.File("Velmora.uprefs").c_str());
    GUnicodeEncoding* unicode = GUnicodeEncoding::GetDefault();
    {
        GPrefSharedFileModule seed(path, unicode);
        seed.SetValue(kSharedSection, GBuffer("Old"), GString("seed"));
        seed.SetValue(kSharedSection, GBuffer("Doomed"), GString("seed"));
        seed.Flush();
    }
    // Opened before the child writes, so its copy of the file lacks the child's key until its own
    // flush merges it in.
    GPrefSharedFileModule mine(path, unicode);

    ChildProcess other([&](ChildProcess::Side& ioChild) {
        {
            GPrefSharedFileModule theirs(path, unicode);
            theirs.SetValue(kSharedSection, GBuffer("Theirs"), GString("child"));
            theirs.Flush();
        }
        ioChild.ReadyAndWait();
        return 0;
    });
    // The parent waits for the child to report ready and then for exit code 0, so the child's key
    // is on disk before this process changes anything.
    ASSERT_TRUE(other.AwaitReady());
    ASSERT_EQ(other.Wait(), 0);

    mine.SetValue(kSharedSection, GBuffer("Mine"), GString("parent"));
    mine.RemoveKey(kSharedSection, GBuffer("Doomed"));
    mine.Flush();
    EXPECT_EQ(Value(mine, "Theirs"), "child");

    GPrefSharedFileModule reread(path, nullptr);
    EXPECT_EQ(Value(reread, "Old"), "seed");
    EXPECT_EQ(Value(reread, "Theirs"), "child");
    EXPECT_EQ(Value(reread, "Mine"), "parent");
    EXPECT_FALSE(reread.HasKey(kSharedSection, GBuffer("Doomed")));
    EXPECT_TRUE(FileExists(folder.File("Velmora.uprefslock")));
    EXPECT_EQ(ReadFile(folder.File("Velmora.uprefs")).substr(0, 2), std::string("\xFF\xFE", 2));
}

TEST(SharedPrefStore, ChangedValuesWinOverTheFile)
{
    TemporaryFolder folder;
    GPathName path(folder.File("Velmora.uprefs").c_str());
    GUnicodeEncoding* unicode = GUnicodeEncoding::GetDefault();
    GPrefSharedFileModule first(path, unicode);
    GPrefSharedFileModule second(path, unicode);
    first.SetValue(kSharedSection, GBuffer("k"), GString("first"));
    first.Flush();
    // Both stores hold the key; the later flush writes its own changed value over the "first" now
    // in the file, and Reload then shows "second" to the first store.
    second.SetValue(kSharedSection, GBuffer("k"), GString("second"));
    second.Flush();
    first.Reload();
    EXPECT_EQ(Value(first, "k"), "second");
}

}  // namespace
