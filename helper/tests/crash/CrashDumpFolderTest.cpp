#include "helper/crash/CrashDumpFolder.h"

#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

using travok::testing::TemporaryFolder;

// Sets (or with nullopt removes) an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : mName(name)
    {
        if (const char* old = getenv(name))
            mOld = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (mOld)
            setenv(mName, mOld->c_str(), 1);
        else
            unsetenv(mName);
    }

private:
    const char* mName;
    std::optional<std::string> mOld;
};

mode_t ModeOf(const std::string& path)
{
    struct stat info = {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

class CrashDumpFolderTest : public ::testing::Test {
protected:
    TemporaryFolder cache{"crash-cache"};
    std::string folder = cache.File("VelmoraCrashReports");
};

TEST_F(CrashDumpFolderTest, CreatesAPrivateFolderInTheCacheFolder)
{
    ScopedVariable variable("XDG_CACHE_HOME", cache.Path());
    EXPECT_EQ(PrepareCrashDumpFolder().toStdString(), folder);
    mode_t mode = ModeOf(folder);
    EXPECT_TRUE(S_ISDIR(mode));
    EXPECT_EQ(mode & 07777, 0700u);
    EXPECT_EQ(PrepareCrashDumpFolder().toStdString(), folder) << "an existing folder is used again";
}

TEST_F(CrashDumpFolderTest, CreatesAMissingCacheFolderAndFallsBackToTheHomeCache)
{
    {
        ScopedVariable variable("XDG_CACHE_HOME", cache.File("not/yet"));
        EXPECT_EQ(PrepareCrashDumpFolder().toStdString(), cache.File("not/yet/VelmoraCrashReports"));
    }
    ScopedVariable home("HOME", cache.Path());
    ScopedVariable variable("XDG_CACHE_HOME", std::nullopt);
    EXPECT_EQ(PrepareCrashDumpFolder().toStdString(), cache.File(".cache/VelmoraCrashReports"));
}

TEST_F(CrashDumpFolderTest, RefusesWhatIsNotTheUsersOwnPrivateFolder)
{
    ScopedVariable variable("XDG_CACHE_HOME", cache.Path());
    TemporaryFolder elsewhere("crash-elsewhere");

    ASSERT_EQ(symlink(elsewhere.Path().c_str(), folder.c_str()), 0);
    EXPECT_TRUE(PrepareCrashDumpFolder().isEmpty()) << "a link";
    ASSERT_EQ(unlink(folder.c_str()), 0);

    std::ofstream(folder) << "x";
    EXPECT_TRUE(PrepareCrashDumpFolder().isEmpty()) << "a file";
    ASSERT_EQ(unlink(folder.c_str()), 0);

    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0770), 0);
    EXPECT_TRUE(PrepareCrashDumpFolder().isEmpty()) << "group-writable";
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    EXPECT_FALSE(PrepareCrashDumpFolder().isEmpty());

    if (geteuid() == 0) {  // only root can give the folder away
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_TRUE(PrepareCrashDumpFolder().isEmpty()) << "another owner";
    }
}

}  // namespace
