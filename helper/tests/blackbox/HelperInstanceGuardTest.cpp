// Black-box tests of the one-helper guard of the real Travok_Helper: it guards the download folder
// that each start clears, whatever data folder a start has, and a start that cannot take it leaves
// that folder as it is.

#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/HttpTestClient.h"
#include "testing/SmallFileSystem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using helpertest::HelperProcess;

std::string TextOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Every path below the folder, sorted.
std::vector<std::string> EntriesBelow(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

class HelperInstanceGuardTest : public ::testing::Test {
protected:
    // A job in edit with the user's saved changes, as a running helper would have it.
    void PutEditedJob(const HelperProcess& owner)
    {
        edited = owner.DocumentsFolder() + "/VelmoraTravokDocuments/300/r.pdf";
        fs::create_directories(fs::path(edited).parent_path());
        std::ofstream(edited) << "my edits";
    }

    std::string LockFile(const HelperProcess& owner) const
    {
        return owner.DocumentsFolder() + "/.VelmoraTravokDocuments.lock";
    }

    helpertest::PortTurn turn;
    HelperProcess helper;
    std::string edited;
};

// One helper started from a terminal with XDG_DATA_HOME set, one from the session without: the same
// download folder, so the second names the first and ends; nothing moves into its own Trash.
TEST_F(HelperInstanceGuardTest, AStartWithAnotherDataFolderEndsAndLeavesTheJobsAlone)
{
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);
    PutEditedJob(helper);
    const std::vector<std::string> before = EntriesBelow(helper.Home());

    HelperProcess second;
    second.UseHomeOf(helper);
    second.SetEnvironment("XDG_DATA_HOME", helper.Home() + "/other-data");
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(second.WaitForExit(20000), 1);
    EXPECT_EQ(second.StandardError(), "Travok_Helper already runs for this user (process "
                                          + std::to_string(helper.Pid())
                                          + ") at http://127.0.0.1:" + std::to_string(port) + "/api/v1/\n");
    EXPECT_EQ(TextOf(edited), "my edits");
    EXPECT_EQ(EntriesBelow(helper.Home()), before);
    EXPECT_EQ(helper.WaitForExit(0), -2) << "the first helper must still run";
}

// A documents folder that its user may not write (uid 65534 when the test runs as root, whom no mode
// keeps out): the start names the folder, not a lock file to remove, ends and leaves the jobs alone.
TEST_F(HelperInstanceGuardTest, ADocumentsFolderThatCannotBeWrittenIsNamed)
{
    PutEditedJob(helper);
    const std::string documents = helper.DocumentsFolder();
    fs::permissions(documents, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    const std::vector<std::string> before = EntriesBelow(documents);
    helper.RunAsUnprivilegedUser();
    ASSERT_TRUE(helper.Start());

    EXPECT_EQ(helper.WaitForExit(20000), 1);
    EXPECT_EQ(helper.StandardError(),
              "Travok_Helper does not start: " + documents
                  + ", the folder of its download folder, cannot be used (it cannot be written: Permission "
                    "denied). Nothing there was touched. Make it a folder you may write, then start "
                    "Travok_Helper again.\n");
    EXPECT_EQ(TextOf(edited), "my edits");
    EXPECT_EQ(EntriesBelow(documents), before);
}

// An earlier run left its lock file, and the documents folder cannot be written since: the lock file
// opens (or not, on a read-only mount), but no download folder can be cleared or made there. The start
// names the folder, ends and leaves the jobs alone.
class HelperFolderUnwritableSinceTest : public HelperInstanceGuardTest {
protected:
    void RunAndExitOnce(HelperProcess& first)
    {
        ASSERT_TRUE(first.Start());
        const unsigned short port = first.WaitUntilServing();
        ASSERT_NE(port, 0) << first.StandardError();
        first.Exchange(port, httptest::MakeRequest("POST", "/api/v1/exit", port));
        ASSERT_EQ(first.WaitForExit(10000), 0);
        ASSERT_TRUE(fs::exists(LockFile(first)));
    }

    std::string FolderRefusal(const std::string& reason) const
    {
        return "Travok_Helper does not start: " + helper.DocumentsFolder()
               + ", the folder of its download folder, cannot be used (it cannot be written: " + reason
               + "). Nothing there was touched. Make it a folder you may write, then start Travok_Helper "
                 "again.\n";
    }
};

TEST_F(HelperFolderUnwritableSinceTest, ADocumentsFolderMountedReadOnlyIsNamed)
{
    RunAndExitOnce(helper);
    PutEditedJob(helper);
    const std::vector<std::string> before = EntriesBelow(helper.DocumentsFolder());
    HelperProcess second;
    second.UseHomeOf(helper);
    int exitCode = 0;
    travok::testing::RunWithReadOnlyMount(helper.DocumentsFolder(), [&] {
        ASSERT_TRUE(second.Start());
        exitCode = second.WaitForExit(20000);
    });
    if (IsSkipped())
        return;
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(second.StandardError(), FolderRefusal("Read-only file system"));
    EXPECT_EQ(TextOf(edited), "my edits");
    EXPECT_EQ(EntriesBelow(helper.DocumentsFolder()), before);
}

// uid 65534 when the test runs as root, whom no mode keeps out.
TEST_F(HelperFolderUnwritableSinceTest, ADocumentsFolderTheUserMayNoLongerWriteIsNamed)
{
    helper.RunAsUnprivilegedUser();
    RunAndExitOnce(helper);
    PutEditedJob(helper);
    HelperProcess second;
    second.UseHomeOf(helper);
    second.RunAsUnprivilegedUser();
    fs::permissions(helper.DocumentsFolder(), fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);
    const std::vector<std::string> before = EntriesBelow(helper.DocumentsFolder());
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(second.WaitForExit(20000), 1);
    EXPECT_EQ(second.StandardError(), FolderRefusal("Permission denied"));
    EXPECT_EQ(TextOf(edited), "my edits");
    EXPECT_EQ(EntriesBelow(helper.DocumentsFolder()), before);
}

struct UnusableLock {
    const char* name;
    // Puts what stands in the lock file's place.
    std::function<void(const std::string& lockFile, const std::string& home)> make;
    const char* reason;
    // The start runs where the lock file is read-only whoever writes (root too).
    bool readOnlyMount;
    const char* remedy = "Remove that file, or make it a file you may write";
};

// Failures name the case, not the bytes of its function object.
void PrintTo(const UnusableLock& lock, std::ostream* out)
{
    *out << lock.name;
}

std::string UnusableLockName(const ::testing::TestParamInfo<UnusableLock>& info)
{
    return info.param.name;
}

class HelperUnusableLockTest : public HelperInstanceGuardTest,
                               public ::testing::WithParamInterface<UnusableLock> {};

// A start that cannot lock the download folder's lock file ends with exit code 1 and says why and
// what to do, on standard error and in its log; the earlier run's jobs stay where they are.
TEST_P(HelperUnusableLockTest, TheStartEndsAndTouchesNothingOfTheDownloadFolder)
{
    const UnusableLock& c = GetParam();
    PutEditedJob(helper);
    const std::string lockFile = LockFile(helper);
    c.make(lockFile, helper.Home());
    const std::vector<std::string> downloads = EntriesBelow(helper.DocumentsFolder());

    int exitCode = 0;
    const auto start = [&] {
        ASSERT_TRUE(helper.Start());
        exitCode = helper.WaitForExit(20000);
    };
    if (c.readOnlyMount)
        travok::testing::RunWithReadOnlyMount(lockFile, start);
    else
        start();
    if (IsSkipped())
        return;

    EXPECT_EQ(exitCode, 1);
    const std::string line = "Travok_Helper does not start: it cannot lock " + lockFile + " (" + c.reason
                             + "), which keeps a second helper from clearing the download folder beside "
                               "it. Nothing there was touched. "
                             + c.remedy + ", then start Travok_Helper again.";
    EXPECT_EQ(helper.StandardError(), line + "\n");
    EXPECT_EQ(helper.StandardOutput(), "");
    const std::vector<std::string> log = helper.LogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& logLine) {
        return logLine.find(line) != std::string::npos;
    })) << TextOf(helper.LogPath());
    EXPECT_EQ(TextOf(edited), "my edits");
    EXPECT_EQ(EntriesBelow(helper.DocumentsFolder()), downloads);
    EXPECT_EQ(EntriesBelow(helper.Home() + "/.local/share/Trash"), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    LockFiles, HelperUnusableLockTest,
    ::testing::Values(
        UnusableLock{"AFolderInItsPlace",
                     [](const std::string& lockFile, const std::string&) { fs::create_directory(lockFile); },
                     "it is a folder", false, "Move that folder away"},
        UnusableLock{"ALinkInItsPlace",
                     [](const std::string& lockFile, const std::string& home) {
                         std::ofstream(home + "/elsewhere.lock") << "";
                         fs::create_symlink(home + "/elsewhere.lock", lockFile);
                     },
                     "it is a symbolic link", false},
        UnusableLock{"ADanglingLinkInItsPlace",
                     [](const std::string& lockFile, const std::string& home) {
                         fs::create_symlink(home + "/nowhere.lock", lockFile);
                     },
                     "it is a symbolic link", false},
        UnusableLock{"APipeInItsPlace",
                     [](const std::string& lockFile, const std::string&) { mkfifo(lockFile.c_str(), 0600); },
                     "it is no regular file", false},
        UnusableLock{"AReadOnlyFile",
                     [](const std::string& lockFile, const std::string&) {
                         std::ofstream(lockFile) << "";
                         fs::permissions(lockFile, fs::perms::owner_read, fs::perm_options::replace);
                     },
                     "Read-only file system", true}),
    UnusableLockName);

}  // namespace
