// Black-box tests of how the real Travok_Helper keeps what was picked (through the selection hook): one
// spelling per picked item, whatever the pick or a page's DELETE wrote, the first pick's name checked as
// a job name, one folder that two picks of a submit reach refused, and a folder with no files among
// several picks.

#include "helper/tests/blackbox/HelperPickTest.h"
#include "testing/PrivateMounts.h"

#include <sys/mount.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using helpertest::HasText;
using helpertest::HelperPickTest;
using helpertest::WritePickedFile;
using httptest::Reply;

class HelperPickedPathsTest : public HelperPickTest {
protected:
    // The "file[i][path]" values of the last upload.
    std::set<std::string> SentPaths() const
    {
        std::set<std::string> paths;
        for (const auto& [name, value] : service->Received().back().Fields())
            if (name.rfind("file[", 0) == 0)
                paths.insert(value);
        return paths;
    }
    // The picked folder "tree", with a.txt and sub/b.txt, by its real path.
    std::string Tree()
    {
        WritePickedFile(files.File("tree/a.txt"), "a");
        WritePickedFile(files.File("tree/sub/b.txt"), "bb");
        return fs::canonical(files.File("tree")).string();
    }
};

// A pick ending in "/" or holding "." and ".." parts is kept as the path of the item it names: its
// entry shows that path, its name is the default job name, and the paths inside the job start with it.
TEST_F(HelperPickedPathsTest, PicksAreKeptAsThePathsOfTheItemsTheyName)
{
    const std::string tree = Tree();
    Pick({{tree + "/"}, {tree + "/./sub/.."}});

    for (const int submitId : {1, 2}) {
        SCOPED_TRACE(submitId);
        EXPECT_EQ(Select().body,
                  "{\"status\":true,\"submits\":[{\"count\":1,\"defaultName\":\"tree\",\"entries\":[{"
                  "\"isFolder\":true,\"path\":\""
                      + tree + "\",\"size\":3}],\"submitId\":" + std::to_string(submitId) + "}]}");
        service->SetNextJobId(100 + submitId);
        ASSERT_EQ(Submit(submitId).body,
                  "{\"jobId\":\"" + std::to_string(100 + submitId) + "\",\"status\":true}");
        EXPECT_EQ(service->Received().back().Field("jobName"), "tree");
        EXPECT_EQ(service->Received().back().Field("origin"), tree);
        EXPECT_EQ(SentPaths(), (std::set<std::string>{"tree/a.txt", "tree/sub/b.txt"}));
    }
}

// The first pick's name heads every path inside the job when the page gives no job name: it is checked
// as a job name, and a submission under a name the service could not take fails and sends nothing.
TEST_F(HelperPickedPathsTest, TheDefaultNameIsCheckedAsAJobName)
{
    const std::string name(250, 'n');
    WritePickedFile(files.File(name), "a");
    Pick({{files.File(name)}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);

    EXPECT_EQ(Submit(1).body, "{\"error\":\"Invalid job name \\\"" + name
                                  + "\\\": it is longer than 247 bytes\",\"status\":false}");
    EXPECT_TRUE(service->Received().empty()) << "something was sent";
}

// A page gives back an entry's path spelled otherwise (a trailing "/", "." parts, doubled "/"): it
// leaves the submit all the same, and is not sent.
TEST_F(HelperPickedPathsTest, APathGivenBackInAnotherSpellingLeavesTheSubmit)
{
    const std::string folder = fs::canonical(files.Path()).string();
    std::vector<std::string> picked;
    for (const char* name : {"f1.txt", "f2.txt", "f3.txt", "f4.txt"}) {
        WritePickedFile(folder + "/" + name, name);
        picked.push_back(folder + "/" + name);
    }
    Pick({picked});
    ASSERT_NE(Select().body.find("\"count\":4"), std::string::npos);

    for (const std::string& spelling : {folder + "/f1.txt/", folder + "/./f2.txt", folder + "//f3.txt"})
        EXPECT_EQ(Send("DELETE", "/api/v1/selectJob?submitId=1&path=" + spelling).body, "{\"status\":true}")
            << spelling;
    EXPECT_EQ(Send("DELETE", "/api/v1/selectJob?submitId=1&path=" + folder + "/not-picked.txt").body,
              "{\"status\":true}");
    service->SetNextJobId(300);
    ASSERT_EQ(Submit(1).body, "{\"jobId\":\"300\",\"status\":true}");
    const auto parts = service->Received().back().FileParts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].fileName, "f4.txt");
}

// Two picks of a submit that reach one folder would send its files twice: the selection (200) and the
// submission (500) fail naming both picks, and nothing is sent.
struct PicksOfOneFolder {
    const char* name;
    // Makes the picks in the folder; the picks and the folder they both hold, as the refusal names them.
    std::function<std::vector<std::string>(const std::string& folder)> arrange;
};

void PrintTo(const PicksOfOneFolder& picks, std::ostream* out)
{
    *out << picks.name;
}

class HelperPicksOfOneFolder : public HelperPickedPathsTest,
                               public ::testing::WithParamInterface<PicksOfOneFolder> {};

std::string TwoPicksText(const std::string& first, const std::string& second, const std::string& folder)
{
    return "The picks " + first + " and " + second + " both hold the folder " + folder
           + ": it would be sent twice. Select only one of them.";
}

TEST_P(HelperPicksOfOneFolder, FailSelectionAndSubmissionNamingThem)
{
    const std::string tree = Tree();
    const std::vector<std::string> arranged = GetParam().arrange(tree);
    Pick({{arranged[0], arranged[1]}});

    const std::string expected =
        "{\"error\":\"" + TwoPicksText(arranged[0], arranged[1], arranged[2]) + "\",\"status\":false}";
    const Reply selected = Select();
    EXPECT_EQ(selected.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(selected.body, expected);
    const Reply submitted = Submit(1);
    EXPECT_EQ(submitted.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(submitted.body, expected);
    EXPECT_TRUE(service->Received().empty()) << "something was sent";
}

INSTANTIATE_TEST_SUITE_P(
    Picks, HelperPicksOfOneFolder,
    ::testing::Values(PicksOfOneFolder{"AFolderAndItsSubfolder",
                                       [](const std::string& tree) -> std::vector<std::string> {
                                           return {tree, tree + "/sub", tree + "/sub"};
                                       }},
                      PicksOfOneFolder{"ASubfolderAndItsFolder",
                                       [](const std::string& tree) -> std::vector<std::string> {
                                           return {tree + "/sub", tree, tree + "/sub"};
                                       }},
                      PicksOfOneFolder{"AFolderAndALinkToIt",
                                       [](const std::string& tree) -> std::vector<std::string> {
                                           fs::create_symlink(tree, tree + "-link");
                                           return {tree, tree + "-link", tree};
                                       }}),
    [](const ::testing::TestParamInfo<PicksOfOneFolder>& info) { return std::string(info.param.name); });

// One folder mounted at two places and picked at both (a private mount namespace, where the helper
// runs too).
TEST_F(HelperPickedPathsTest, OneFolderMountedAtTwoPlacesAndPickedAtBothIsRefused)
{
    const std::string tree = Tree();
    const std::string parent = fs::path(tree).parent_path().string();
    fs::create_directories(parent + "/pm1");
    fs::create_directories(parent + "/pm2");
    travok::testing::RunInPrivateMounts(
        [&](std::string& outDenied) {
            for (const char* place : {"/pm1", "/pm2"})
                if (!travok::testing::MountStep(
                        ::mount(tree.c_str(), (parent + place).c_str(), nullptr, MS_BIND, nullptr) == 0,
                        "binding " + tree, outDenied))
                    return false;
            return true;
        },
        [&] {
            Pick({{parent + "/pm1", parent + "/pm2"}});
            const std::string expected = "{\"error\":\""
                                         + TwoPicksText(parent + "/pm1", parent + "/pm2", parent + "/pm1")
                                         + "\",\"status\":false}";
            EXPECT_EQ(Select().body, expected);
            EXPECT_EQ(Submit(1).body, expected);
            EXPECT_TRUE(service->Received().empty()) << "something was sent";
        });
}

// A folder with no files to send (empty, or holding only a link to a folder) picked after a file: the
// submits built before the folder's own submit are listed with the failure, and the one holding both
// sends the file alone.
struct FolderWithNoFiles {
    const char* name;
    std::function<void(const std::string& folder)> arrange;
};

void PrintTo(const FolderWithNoFiles& folder, std::ostream* out)
{
    *out << folder.name;
}

class HelperFolderWithNoFilesBesideAFile : public HelperPickedPathsTest,
                                           public ::testing::WithParamInterface<FolderWithNoFiles> {};

TEST_P(HelperFolderWithNoFilesBesideAFile, ListsTheSubmitsBeforeItAndSendsTheFile)
{
    const std::string folder = fs::canonical(files.Path()).string();
    WritePickedFile(folder + "/a.txt", "abc");
    fs::create_directories(folder + "/none");
    GetParam().arrange(folder);
    Pick({{folder + "/a.txt", folder + "/none"}});

    const Reply selected = Select();
    EXPECT_EQ(selected.body.rfind(
                  "{\"error\":\"The folder with no files is selected.\",\"status\":false,\"submits\":[{"
                  "\"count\":2,\"defaultName\":\"a.txt\",\"entries\":[{\"isFolder\":false,\"path\":\""
                      + folder + "/a.txt\",\"size\":3},{\"isFolder\":true,\"path\":\"" + folder
                      + "/none\",\"size\":0}],\"submitId\":1},{\"count\":1,\"defaultName\":\"a.txt\","
                        "\"entries\":[{\"isFolder\":false,\"path\":\""
                      + folder + "/a.txt\",\"size\":3}],\"submitId\":2}]",
                  0),
              0u)
        << selected.body;
    service->SetNextJobId(400);
    ASSERT_EQ(Submit(1).body.rfind("{\"jobId\":\"400\",\"status\":true", 0), 0u);
    EXPECT_EQ(SentPaths(), std::set<std::string>{"a.txt/a.txt"});
    EXPECT_NE(Submit(3).body.find("Failed to submit job: no file to upload for this submit id"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, HelperFolderWithNoFilesBesideAFile,
    ::testing::Values(FolderWithNoFiles{"Empty", [](const std::string&) {}},
                      FolderWithNoFiles{"OnlyALinkToAFolder",
                                        [](const std::string& folder) {
                                            WritePickedFile(folder + "/outside/b.txt", "b");
                                            fs::create_symlink(folder + "/outside", folder + "/none/outside");
                                        }}),
    [](const ::testing::TestParamInfo<FolderWithNoFiles>& info) { return std::string(info.param.name); });

}  // namespace
