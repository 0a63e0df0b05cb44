#include "foundation/core/PMacDisplacedItem.h"

#include "foundation/tests/TestFiles.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

using foundationtest::ReadFile;
using foundationtest::WriteFile;

namespace {

std::size_t CountItems(const std::string& inFolder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(inFolder))
        ++count;
    return count;
}

// Another copy took the name while this one failed: its finished copy stays, and the old folder, which
// it replaced, does not come back over it.
TEST(DisplacedItem, LeavesWhatAnotherOperationPutUnderTheName)
{
    const travok::testing::TemporaryFolder folder("displaced");
    const std::string target = folder.File("target");
    ::mkdir(target.c_str(), 0755);
    WriteFile(target + "/old", "old");
    {
        PMacDisplacedItem displaced;
        displaced.Displace(target);
        ::mkdir(target.c_str(), 0755);
        WriteFile(target + "/other", "the other copy");
    }
    EXPECT_EQ(ReadFile(target + "/other"), "the other copy");
    EXPECT_FALSE(std::filesystem::exists(target + "/old"));
    EXPECT_EQ(CountItems(folder.Path()), 1u) << "the old folder stayed aside";
}

}  // namespace
