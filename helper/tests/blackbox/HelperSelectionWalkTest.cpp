// Black-box tests of what the real Travok_Helper's selection and submission take from what was picked
// (through the selection hook): names that are no UTF-8 text, links to pipes and to folders, folders
// that cannot be listed or examined, picks that went away. What the selection shows is what is sent,
// or both fail naming the item.

#include "helper/tests/blackbox/HelperPickTest.h"
#include "helper/tests/files/FileBeyondPathLimit.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using helpertest::HasText;
using helpertest::HelperPickTest;
using helpertest::WritePickedFile;
using httptest::Reply;

using HelperSelectionWalkTest = HelperPickTest;

// A folder holding a file whose name is no UTF-8 text: neither the selection nor the submission
// leaves it out silently; both fail naming it (its bytes escaped) and asking to rename it, and nothing
// is uploaded.
TEST_F(HelperSelectionWalkTest, NamesThatAreNoTextFailSelectionAndSubmission)
{
    const std::string folder = files.File("photos");
    WritePickedFile(folder + "/caf\xE9.txt", "0123456789");
    WritePickedFile(folder + "/ok.txt", "abc");
    Pick({{folder}});

    const std::string expected = "The file " + folder
                                 + "/caf\\xE9.txt cannot be uploaded: its name is no valid UTF-8 text. Rename "
                                   "it and select it again.";
    const Reply selected = Send("GET", "/api/v1/selectJob?jobFolder=true");
    EXPECT_EQ(selected.statusLine, "HTTP/1.1 200 OK") << "selectJob answers its failures with 200";
    EXPECT_TRUE(HasText(selected.body, expected)) << selected.body;
    EXPECT_NE(selected.body.find("\"status\":false"), std::string::npos) << selected.body;

    const Reply submitted = Submit(1);
    EXPECT_TRUE(HasText(submitted.body, expected)) << submitted.body;
    EXPECT_NE(submitted.body.find("\"status\":false"), std::string::npos) << submitted.body;
    EXPECT_TRUE(service->Received().empty()) << "something was uploaded";
}

// A hook value whose bytes are no UTF-8 text is refused as a picked name that is no text is: no entry
// with U+FFFD in its name (which names no file) is shown.
TEST_F(HelperSelectionWalkTest, AHookValueThatIsNoTextIsRefusedNamingIt)
{
    WritePickedFile(files.File("caf\xE9.txt"), "0123456789");
    Pick({{files.File("caf\xE9.txt")}});

    const Reply selected = Select();
    EXPECT_EQ(selected.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(selected.body, "{\"error\":\"The file " + files.File("caf\\\\xE9.txt")
                                 + " cannot be uploaded: its name is no valid UTF-8 text. Rename it and "
                                   "select it again.\",\"status\":false}");
}

// Links are judged by what they lead to: a link to a pipe is left out like the pipe, and a folder of
// nothing else is empty; beside a file it leaves the file alone to be uploaded.
TEST_F(HelperSelectionWalkTest, LinksToPipesAreLeftOutLikeThePipes)
{
    ASSERT_EQ(::mkfifo(files.File("pipe").c_str(), 0600), 0);
    fs::create_directories(files.File("only-a-link"));
    fs::create_symlink(files.File("pipe"), files.File("only-a-link/to-pipe"));
    WritePickedFile(files.File("mixed/a.txt"), "a");
    fs::create_symlink(files.File("pipe"), files.File("mixed/to-pipe"));
    Pick({{files.File("only-a-link")}, {files.File("mixed")}});

    EXPECT_EQ(Send("GET", "/api/v1/selectJob?jobFolder=true").body,
              "{\"error\":\"The folder with no files is selected.\",\"status\":false,\"submits\":[]}");
    const Reply mixed = Send("GET", "/api/v1/selectJob?jobFolder=true");
    EXPECT_NE(mixed.body.find("\"size\":1"), std::string::npos) << mixed.body;
    EXPECT_NE(mixed.body.find("\"status\":true"), std::string::npos) << mixed.body;
    service->SetNextJobId(77);
    const Reply submitted = Submit(2);
    EXPECT_EQ(submitted.body, "{\"jobId\":\"77\",\"status\":true}");
    ASSERT_EQ(service->Received().size(), 1u);
    EXPECT_EQ(service->Received().back().FileParts().size(), 1u);

    // What the walk left out is said in the helper's log, not only to a receiver nobody set up.
    const std::vector<std::string> lines = helper.LogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("[ERROR]") != std::string::npos && line.find("Not uploaded: ") != std::string::npos
               && line.find("to-pipe is a pipe, socket or device.") != std::string::npos;
    })) << helper.LogPath();
}

// A link to a folder in a picked folder is followed by both walks: the selection counts the files it
// leads to, and the submission sends them, under the link's name; the helper's own hidden items are
// neither counted nor sent.
TEST_F(HelperSelectionWalkTest, FilesBehindALinkToAFolderAreSentAsTheyAreCounted)
{
    const std::string tree = files.File("tree");
    WritePickedFile(tree + "/a.txt", std::string(177, 'a'));
    WritePickedFile(files.File("elsewhere/b.txt"), std::string(1500, 'b'));
    WritePickedFile(files.File("elsewhere/sub/c.txt"), std::string(2000, 'c'));
    WritePickedFile(tree + "/.~upload-1234/4711.pdf", "the helper's own");
    WritePickedFile(tree + "/.~#~a.txt", "a copy under way");
    fs::create_symlink("../elsewhere", tree + "/linked");
    Pick({{tree}});

    const Reply selected = Select();
    EXPECT_NE(selected.body.find("\"path\":\"" + tree + "\",\"size\":3677}"), std::string::npos)
        << selected.body;
    service->SetNextJobId(88);
    EXPECT_EQ(Submit(1).body, "{\"jobId\":\"88\",\"status\":true}");
    ASSERT_EQ(service->Received().size(), 1u);
    const auto upload = service->Received().back();
    std::set<std::string> paths;
    std::uint64_t sent = 0;
    for (const auto& [name, value] : upload.Fields())
        if (name.rfind("file[", 0) == 0)
            paths.insert(value);
    for (const auto& part : upload.FileParts())
        sent += part.size;
    EXPECT_EQ(paths, (std::set<std::string>{"tree/a.txt", "tree/linked/b.txt", "tree/linked/sub/c.txt"}));
    EXPECT_EQ(sent, 3677u);
}

// A picked file that was moved away before the submission fails it naming the file: the other picks
// are not sent without it.
TEST_F(HelperSelectionWalkTest, APickedFileMovedAwayFailsTheSubmissionNamingIt)
{
    WritePickedFile(files.File("a.txt"), "a");
    WritePickedFile(files.File("b.txt"), "b");
    Pick({{files.File("a.txt"), files.File("b.txt")}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    fs::rename(files.File("b.txt"), files.File("b moved.txt"));

    const Reply submitted = Submit(1);
    EXPECT_EQ(submitted.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(submitted.body, "{\"error\":\"Cannot upload " + files.File("b.txt")
                                  + ": it is not there any more (moved or deleted after it was picked). "
                                    "Select it again.\",\"status\":false}");
    EXPECT_TRUE(service->Received().empty()) << "the other pick was sent without it";
}

// A picked folder that cannot be sent whole fails the selection (status 200, as its other failures)
// and the submission (500), each naming the item; nothing is sent. The helper runs as an ordinary user,
// for whom permissions hold.
struct UnsendablePick {
    const char* name;
    // Makes the picked folder "tree" in the folder; the failure text.
    std::function<std::string(const std::string& inFolder)> arrange;
};

void PrintTo(const UnsendablePick& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class HelperSelectionOfWhatCannotBeSentWhole : public HelperPickTest,
                                               public ::testing::WithParamInterface<UnsendablePick> {};

TEST_P(HelperSelectionOfWhatCannotBeSentWhole, FailsSelectionAndSubmissionNamingIt)
{
    HandOverPickedFiles();
    const std::string folder = files.Path();
    const std::string tree = folder + "/tree";
    WritePickedFile(tree + "/a.txt", "a");
    const std::string expected = GetParam().arrange(folder);
    helper.RunAsUnprivilegedUser();
    Pick({{tree}});

    const Reply selected = Select();
    EXPECT_EQ(selected.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(selected.body, "{\"error\":\"" + expected + "\",\"status\":false}");
    const Reply submitted = Submit(1);
    EXPECT_EQ(submitted.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(submitted.body, "{\"error\":\"" + expected + "\",\"status\":false}");
    EXPECT_TRUE(service->Received().empty()) << "something was sent";
}

std::string LinkMessage(const std::string& inLink, const std::string& inTarget)
{
    return "The link " + inLink + " cannot be uploaded: it leads to " + inTarget
           + ", a folder that holds it. Remove the link and select again.";
}

INSTANTIATE_TEST_SUITE_P(
    Picks, HelperSelectionOfWhatCannotBeSentWhole,
    ::testing::Values(UnsendablePick{"LinkToTheParent",
                                     [](const std::string& inFolder) {
                                         fs::create_symlink("..", inFolder + "/tree/up");
                                         return LinkMessage(inFolder + "/tree/up",
                                                            fs::canonical(inFolder).string());
                                     }},
                      UnsendablePick{"LinkToTheRoot",
                                     [](const std::string& inFolder) {
                                         fs::create_symlink("/", inFolder + "/tree/root");
                                         return LinkMessage(inFolder + "/tree/root", "/");
                                     }},
                      UnsendablePick{"TwoLinksToOneSharedFolder",
                                     [](const std::string& inFolder) {
                                         WritePickedFile(inFolder + "/shared/f.pdf", "f");
                                         fs::create_symlink("../shared", inFolder + "/tree/a");
                                         fs::create_symlink("../shared", inFolder + "/tree/b");
                                         return inFolder + "/tree/a and " + inFolder
                                                + "/tree/b lead to one folder, "
                                                + fs::canonical(inFolder + "/shared").string()
                                                + ": it would be sent twice. Remove one of the links and "
                                                  "select again.";
                                     }},
                      UnsendablePick{"LinkToAFolderThatCannotBeListed",
                                     [](const std::string& inFolder) {
                                         WritePickedFile(inFolder + "/locked/b.txt", "b");
                                         fs::permissions(inFolder + "/locked", fs::perms::none);
                                         fs::create_symlink("../locked", inFolder + "/tree/locked");
                                         return "Can't list folder: " + inFolder
                                                + "/tree/locked (Permission denied): it cannot be uploaded.";
                                     }},
                      UnsendablePick{"FolderReadableButNotSearchable",
                                     [](const std::string& inFolder) {
                                         WritePickedFile(inFolder + "/tree/sub/b.txt", "b");
                                         ::chmod((inFolder + "/tree/sub").c_str(), 0444);
                                         return "Can't examine " + inFolder
                                  + "/tree/sub/b.txt (Permission denied): it cannot be uploaded.";
                                     }}),
    [](const ::testing::TestParamInfo<UnsendablePick>& info) { return std::string(info.param.name); });

// A file whose path is beyond the system's limit is no file the walk may drop.
TEST_F(HelperSelectionWalkTest, AFileBeyondThePathLimitFailsSelectionAndSubmission)
{
    const std::string tree = files.File("tree");
    WritePickedFile(tree + "/a.txt", "a");
    const filetests::FileBeyondPathLimit deep(tree);
    Pick({{tree}});

    const std::string expected =
        "Can't examine " + deep.Path() + " (File name too long): it cannot be uploaded.";
    EXPECT_EQ(Select().body, "{\"error\":\"" + expected + "\",\"status\":false}");
    EXPECT_EQ(Submit(1).body, "{\"error\":\"" + expected + "\",\"status\":false}");
    EXPECT_TRUE(service->Received().empty()) << "something was sent";
}

}  // namespace
