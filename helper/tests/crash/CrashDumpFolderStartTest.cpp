// The dump folder as the crash handler finds it at start-up: the user's own folder is made private,
// any other is refused with a line on standard error, and then a crash leaves no dump.

#include "helper/tests/crash/CrashedProgram.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace {

using crashtest::CrashedProgram;

// One start-up case: make builds what stands at the dump folder's path, given that path and a
// second, unrelated folder; rootOnly cases run only as root; refusal is a piece of the expected
// one-line error, or null when a dump is expected.
struct StartFolderCase {
    const char* name;
    std::function<void(const std::string& folder, const std::string& elsewhere)> make;
    bool rootOnly;
    const char* refusal;  // null: dumps are written
};

// gtest prints a parameter with PrintTo when one is found, so failures name the case instead of
// dumping its bytes.
void PrintTo(const StartFolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class CrashDumpFolderStartTest : public ::testing::TestWithParam<StartFolderCase> {};

TEST_P(CrashDumpFolderStartTest, WritesOnlyIntoAPrivateFolderOfTheUsersOwn)
{
    const StartFolderCase& c = GetParam();
    // Giving a folder to another owner takes root, so without it the case is skipped rather than
    // failed.
    if (c.rootOnly && geteuid() != 0)
        GTEST_SKIP() << "only root can give the folder away";
    CrashedProgram program;
    // Only the parent is made here, so that make alone decides what stands at the folder's own
    // path.
    std::filesystem::create_directories(std::filesystem::path(program.DumpFolder()).parent_path());
    travok::testing::TemporaryFolder elsewhere("crash-elsewhere");
    c.make(program.DumpFolder(), elsewhere.Path());

    const int status = program.Run("segv");
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string errors = program.ErrorOutput();
    if (c.refusal) {
        EXPECT_EQ(errors.rfind("Travok_Helper: crashes will leave no dump: ", 0), 0u) << errors;
        EXPECT_NE(errors.find(c.refusal), std::string::npos) << errors;
        // The first newline must be the last character, so the error is exactly one line ending in
        // a newline.
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
        // Through a link, the folder it names.
        EXPECT_TRUE(std::filesystem::is_empty(program.DumpFolder())) << "a dump was written";
        return;
    }
    EXPECT_EQ(errors, "");
    const std::string dump = program.WaitForReportedDump();
    ASSERT_FALSE(dump.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(dump));
    struct stat info = {};
    // lstat looks at the path itself, so a link would show its own mode and not its target's.
    ASSERT_EQ(lstat(program.DumpFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, CrashDumpFolderStartTest,
    ::testing::Values(StartFolderCase{"OwnFolderOpenToOthers",
                                      [](const std::string& f, const std::string&) {
                                          ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
                                          // mkdir's mode is cut by the umask, so chmod sets 0755
                                          // exactly: the user's own folder, open to others, which
                                          // start-up tightens to 0700.
                                          ASSERT_EQ(chmod(f.c_str(), 0755), 0);
                                      },
                                      false, nullptr},
                      StartFolderCase{"LinkToAnotherFolder",
                                      [](const std::string& f, const std::string& elsewhere) {
                                          ASSERT_EQ(symlink(elsewhere.c_str(), f.c_str()), 0);
                                      },
                                      false, "is not a folder"},
                      StartFolderCase{"AnotherUsersFolder",
                                      [](const std::string& f, const std::string&) {
                                          ASSERT_EQ(mkdir(f.c_str(), 0755), 0);
                                          // The folder is handed to a different owner, which the
                                          // handler refuses.
                                          ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
                                      },
                                      true, "belongs to another user"}),
    [](const ::testing::TestParamInfo<StartFolderCase>& info) { return info.param.name; });

}  // namespace
