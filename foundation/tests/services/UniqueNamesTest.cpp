/*
 * Tests GFileSystem::CreateUniqueFile and CreateUniqueFolder in a test folder. Names are compared
 * against patterns in which each '#' must be a digit. The tests cover where the counter goes in a
 * template, failure after every candidate is taken, an extension added by a file kind, and a
 * counter that carries on from one call to the next, across templates.
 */
#include "foundation/core/GErrorIDs.h"

#include "foundation/tests/services/FileSystemTestSupport.h"

#include <set>

using filesystemtest::Exists;
using filesystemtest::FileSystemTest;
using filesystemtest::Sorted;
using filesystemtest::SystemText;
using filesystemtest::ThrownID;

namespace {

// '#' in the pattern stands for one decimal digit.
bool Matches(const std::string& inText, const std::string& inPattern)
{
    // Lengths must match, because each '#' stands for exactly one character.
    if (inText.size() != inPattern.size())
        return false;
    for (size_t i = 0; i < inText.size(); ++i) {
        bool digit = inText[i] >= '0' && inText[i] <= '9';
        // A '#' needs a digit; any other pattern character must be equal.
        if (inPattern[i] == '#' ? !digit : inPattern[i] != inText[i])
            return false;
    }
    return true;
}

class UniqueNamesTest : public FileSystemTest {
protected:
    std::string UniqueFile(const std::string& inTemplate)
    {
        GPathName created;
        GFileSystem::CreateUniqueFile(ItemPath(inTemplate), created, nullptr, false);
        EXPECT_TRUE(Exists(SystemText(created)));
        // Strips the test folder and its separator, so a name like "report_3.txt" is returned.
        return SystemText(created).substr(mFolder.Path().size() + 1);
    }
};

TEST_F(UniqueNamesTest, TemplatesPlaceTheCounter)
{
    // Trailing X runs become one digit per X. A name with no X gets five digits, placed before the
    // extension, or at the end for a dot name like ".hidden". "data.XML" gets one digit in place
    // of its X.
    const std::pair<const char*, const char*> cases[] = {
        {"report_X.txt", "report_#.txt"},
        {"photoXX.jpg", "photo##.jpg"},
        {"data.txt", "data#####.txt"},
        {"Xray_XX", "Xray_##"},
        {"data.XML", "data.#ML"},
        {"Vel_DownLoad_XXXXXXXX", "Vel_DownLoad_########"},
        {"sub/dir/.hidden", "sub/dir/.hidden#####"},
    };
    for (const auto& entry : cases) {
        std::string name = UniqueFile(entry.first);
        EXPECT_TRUE(Matches(name, entry.second)) << entry.first << " gave " << name;
    }
    GPathName folder;
    GFileSystem::CreateUniqueFolder(ItemPath("Work"), folder);
    std::string name = SystemText(folder).substr(mFolder.Path().size() + 1);
    EXPECT_TRUE(Matches(name, "Work#####")) << name;
}

TEST_F(UniqueNamesTest, AllCandidatesTakenFailsAfterTryingEachOnce)
{
    std::vector<std::string> names;
    // One X gives only ten candidates, 0 to 9, and all ten are taken here.
    for (int i = 0; i < 10; ++i)
        names.push_back(UniqueFile("slot_X"));
    EXPECT_EQ(Sorted(names).size(), 10u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 10u);
    GPathName created = ItemPath("left");
    // The eleventh call fails with kUniqueNameFailed and leaves created empty.
    EXPECT_EQ(ThrownID([&] { GFileSystem::CreateUniqueFile(ItemPath("slot_X"), created, nullptr, false); }),
              GErrorID::kUniqueNameFailed);
    EXPECT_TRUE(created.IsEmpty());
}

TEST_F(UniqueNamesTest, KindAddsExtensionAndCodes)
{
    GPathName created;
    // The kind that FindByKind(9) returns adds the ".tmp" extension.
    GFileSystem::CreateUniqueFile(ItemPath("job_XX"), created, GFileKind::FindByKind(9), true);
    EXPECT_TRUE(Matches(SystemText(created), Item("job_##.tmp"))) << SystemText(created);
    EXPECT_TRUE(Exists(SystemText(created)));
}

// The counter goes on from the last number used, wraps at the end of the range and
// starts at 0 for a template whose range it has outgrown.
TEST_F(UniqueNamesTest, CounterGoesOnFromTheLastNumberUsed)
{
    // substr(4) skips "seq_".
    const int first = std::stoi(UniqueFile("seq_XX").substr(4));
    // The next name takes the next number, modulo 100.
    EXPECT_EQ(std::stoi(UniqueFile("seq_XX").substr(4)), (first + 1) % 100);
    // Calls until the counter reaches 99, at most 100 times.
    for (int i = 0; i < 100 && UniqueFile("wrap_XX") != "wrap_99"; ++i) {
    }
    // After 99 the counter wraps, so a different two-digit template starts at 00.
    EXPECT_EQ(UniqueFile("after_XX"), "after_00");
    // Ten more calls leave the counter at 10, beyond one digit, so "tiny_X" restarts at 0 and then
    // takes 1.
    for (int i = 0; i < 10; ++i)
        UniqueFile("big_XX");
    EXPECT_EQ(UniqueFile("tiny_X"), "tiny_0");
    EXPECT_EQ(UniqueFile("tiny_X"), "tiny_1");
}

}  // namespace
