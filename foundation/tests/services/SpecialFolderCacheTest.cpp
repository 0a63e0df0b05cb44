/*
 * Checks which special-folder kinds are cached at their first lookup and which are rebuilt from
 * the environment each time. The fixture releases the cache after each test so that later tests
 * start clean.
 */
#include "foundation/tests/services/FileSystemTestSupport.h"

#include <cstdlib>
#include <string>

using filesystemtest::FileSystemTest;
using filesystemtest::SystemText;

namespace {

class SpecialFolderCacheTest : public FileSystemTest {
protected:
    void TearDown() override
    {
        GFileSystem::ReleaseSpecialFolders();
        FileSystemTest::TearDown();
    }
};

std::string Variable(const char* inName)
{
    const char* value = std::getenv(inName);
    return value != nullptr ? value : "";
}

void Restore(const char* inName, const std::string& inValue)
{
    if (inValue.empty())
        unsetenv(inName);
    else
        setenv(inName, inValue.c_str(), 1);
}

// A derived kind caches its base as well; the preference folders leave -3 and -4 alone.
TEST_F(SpecialFolderCacheTest, DerivedKindsCacheTheirBaseButPreferenceFoldersDoNot)
{
    GFileSystem::ReleaseSpecialFolders();
    // Read before the environment changes, so these two values, and the base that kind 53 is built
    // on, are cached from the usual variables.
    const std::string support = SystemText(GFileSystem::GetSpecialFolder(53));
    const std::string preferences = SystemText(GFileSystem::GetSpecialFolder(35));
    const std::string oldData = Variable("XDG_DATA_HOME");
    const std::string oldConfig = Variable("XDG_CONFIG_HOME");
    setenv("XDG_DATA_HOME", Item("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", Item("config").c_str(), 1);
    // Kind -8 still gives the cached base, so it plus the appended folder name equals kind 53;
    // kind 35 is unchanged, while kind -4 follows the new XDG_CONFIG_HOME.
    const std::string base = SystemText(GFileSystem::GetSpecialFolder(-8));
    const std::string cachedPreferences = SystemText(GFileSystem::GetSpecialFolder(35));
    const std::string userPreferences = SystemText(GFileSystem::GetSpecialFolder(-4));
    Restore("XDG_DATA_HOME", oldData);
    Restore("XDG_CONFIG_HOME", oldConfig);

    EXPECT_EQ(base + "/Velmora", support);
    EXPECT_EQ(cachedPreferences, preferences);
    EXPECT_EQ(userPreferences, Item("config"));
    EXPECT_EQ(SystemText(GFileSystem::GetSpecialFolder(22)),
              SystemText(GFileSystem::GetSpecialFolder(11)) + "/Lng");
}

}  // namespace
