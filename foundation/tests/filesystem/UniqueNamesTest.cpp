#include "FileSystemTestSupport.h"

#include <regex>
#include <set>

using namespace filesystemtest;

namespace {

class UniqueNamesTest : public FileSystemTest {
protected:
    std::string UniqueFile(const std::string& inTemplate)
    {
        GPathName created;
        GFileSystem::CreateUniqueFile(ItemPath(inTemplate), created, nullptr, false);
        EXPECT_TRUE(Exists(Text(created)));
        return Text(created).substr(mFolder.Path().size() + 1);
    }
};

TEST_F(UniqueNamesTest, TemplatesPlaceTheCounter)
{
    const std::pair<const char*, const char*> cases[] = {
        {"report_X.txt", "report_[0-9]\\.txt"},   {"photoXX.jpg", "photo[0-9]{2}\\.jpg"},
        {"data.txt", "data[0-9]{5}\\.txt"},       {"Xray_XX", "Xray_[0-9]{2}"},
        {"data.XML", "data\\.[0-9]ML"},           {"Vel_DownLoad_XXXXXXXX", "Vel_DownLoad_[0-9]{8}"},
        {"sub/dir/.hidden", "sub/dir/\\.hidden[0-9]{5}"},
    };
    for (const auto& entry : cases) {
        std::string name = UniqueFile(entry.first);
        EXPECT_TRUE(std::regex_match(name, std::regex(entry.second))) << entry.first << " gave " << name;
    }
    GPathName folder;
    GFileSystem::CreateUniqueFolder(ItemPath("Work"), folder);
    std::string name = Text(folder).substr(mFolder.Path().size() + 1);
    EXPECT_TRUE(std::regex_match(name, std::regex("Work[0-9]{5}"))) << name;
}

TEST_F(UniqueNamesTest, AllCandidatesTakenFailsAfterTryingEachOnce)
{
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i)
        names.push_back(UniqueFile("slot_X"));
    EXPECT_EQ(Sorted(names).size(), 10u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 10u);
    GPathName created = ItemPath("left");
    EXPECT_EQ(ThrownID([&] { GFileSystem::CreateUniqueFile(ItemPath("slot_X"), created, nullptr, false); }), 40063);
    EXPECT_TRUE(created.IsEmpty());
}

TEST_F(UniqueNamesTest, KindAddsExtensionAndCodes)
{
    GPathName created;
    GFileSystem::CreateUniqueFile(ItemPath("job_XX"), created, GFileKind::FindByKind(9), true);
    EXPECT_TRUE(std::regex_match(Text(created), std::regex(".*/job_[0-9]{2}\\.tmp"))) << Text(created);
    EXPECT_TRUE(Exists(Text(created)));
}

}  // namespace
