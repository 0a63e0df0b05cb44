// Black-box tests of what the real Travok_Helper's selection and submission take from what was picked
// (through the selection hook): names that are no UTF-8 text, links to pipes and to folders, folders
// that cannot be listed or examined, picks that went away. What the selection shows is what is sent,
// or both fail naming the item; links to folders are not followed, and both answers name them.

#include "helper/tests/blackbox/HelperPickTest.h"
#include "helper/tests/files/FileBeyondPathLimit.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

// What one upload sent: the "file[i][path]" values and the bytes of its file parts.
struct Sent {
    std::set<std::string> paths;
    std::string bytes;
};

Sent SentBy(const travok::testing::ReceivedRequest& inUpload)
{
    Sent sent;
    for (const auto& [name, value] : inUpload.Fields())
        if (name.rfind("file[", 0) == 0)
            sent.paths.insert(value);
    for (const auto& part : inUpload.FileParts()) {
        std::ifstream saved(part.savedPath, std::ios::binary);
        sent.bytes.append(std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>());
    }
    return sent;
}

// A link to a folder outside the pick is not followed by either walk: the selection neither counts
// nor measures what it leads to (a hidden key in it included), the submission sends none of it, and
// both answers name the link and where it leads as a warning, their status true. The helper's own
// hidden items are neither counted nor sent.
TEST_F(HelperSelectionWalkTest, ALinkToAFolderOutsideThePickIsLeftOutWithAWarning)
{
    const std::string tree = files.File("tree");
    WritePickedFile(tree + "/a.txt", std::string(177, 'a'));
    WritePickedFile(files.File("outside/.ssh/id_ed25519"), "PRIVATE KEY");
    WritePickedFile(files.File("outside/b.txt"), std::string(1500, 'b'));
    WritePickedFile(tree + "/.~upload-1234/4711.pdf", "the helper's own");
    WritePickedFile(tree + "/.~#~a.txt", "a copy under way");
    fs::create_symlink("../outside", tree + "/home");
    Pick({{tree}});

    const std::string warnings =
        "\"warnings\":[\"The link " + tree + "/home is not uploaded: it leads to the folder "
        + fs::canonical(files.File("outside")).string() + ", and links to folders are not followed.\"]";
    EXPECT_EQ(Select().body,
              "{\"status\":true,\"submits\":[{\"count\":1,\"defaultName\":\"tree\",\"entries\":[{"
              "\"isFolder\":true,\"path\":\""
                  + tree + "\",\"size\":177}],\"submitId\":1}]," + warnings + "}");
    service->SetNextJobId(88);
    EXPECT_EQ(Submit(1).body, "{\"jobId\":\"88\",\"status\":true," + warnings + "}");
    ASSERT_EQ(service->Received().size(), 1u);
    const Sent sent = SentBy(service->Received().back());
    EXPECT_EQ(sent.paths, (std::set<std::string>{"tree/a.txt"}));
    EXPECT_EQ(sent.bytes, std::string(177, 'a')) << "something from outside the pick was sent";
}

// A folder that holds nothing but a link to a folder holds no file to send: the selection says it is
// empty (naming the link), and its submission sends nothing.
TEST_F(HelperSelectionWalkTest, AFolderHoldingOnlyALinkToAFolderIsEmpty)
{
    WritePickedFile(files.File("outside/b.txt"), "b");
    fs::create_directories(files.File("tree"));
    fs::create_symlink(files.File("outside"), files.File("tree/outside"));
    Pick({{files.File("tree")}});

    EXPECT_EQ(Select().body,
              "{\"error\":\"The folder with no files is selected.\",\"status\":false,\"submits\":[],"
              "\"warnings\":[\"The link "
                  + files.File("tree/outside") + " is not uploaded: it leads to the folder "
                  + fs::canonical(files.File("outside")).string()
                  + ", and links to folders are not followed.\"]}");
    const Reply submitted = Submit(1);
    EXPECT_NE(submitted.body.find("\"error\":\"Failed to submit job: no file to upload for this submit id\""),
              std::string::npos)
        << submitted.body;
    EXPECT_TRUE(service->Received().empty()) << "something was sent";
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

INSTANTIATE_TEST_SUITE_P(Picks, HelperSelectionOfWhatCannotBeSentWhole,
                         ::testing::Values(UnsendablePick{"FolderReadableButNotSearchable",
                                                          [](const std::string& inFolder) {
                                                              WritePickedFile(inFolder + "/tree/sub/b.txt",
                                                                              "b");
                                                              ::chmod((inFolder + "/tree/sub").c_str(), 0444);
                                                              return "Can't examine " + inFolder
                                                + "/tree/sub/b.txt (Permission denied): it cannot be uploaded.";
                                                          }}),
                         [](const ::testing::TestParamInfo<UnsendablePick>& info) {
                             return std::string(info.param.name);
                         });

// Links to folders that lead out of the pick, up to a folder that holds it or to one the walk could
// not list, fail neither walk: the picked folder's own file is sent, and each link is named in a
// warning of both answers. The helper runs as an ordinary user, for whom permissions hold.
struct LinkOutOfThePick {
    const char* name;
    // Makes the links in the picked folder "tree" of the folder; the warnings, in no order.
    std::function<std::set<std::string>(const std::string& inFolder)> arrange;
};

void PrintTo(const LinkOutOfThePick& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class HelperSelectionOfLinksOutOfThePick : public HelperPickTest,
                                           public ::testing::WithParamInterface<LinkOutOfThePick> {};

// The "warnings" of an answer, in no order; empty when it has none.
std::set<std::string> WarningsOf(const std::string& inBody)
{
    std::set<std::string> warnings;
    const std::string key = "\"warnings\":[";
    const size_t start = inBody.find(key);
    if (start == std::string::npos)
        return warnings;
    const std::string list = inBody.substr(start + key.size(), inBody.find(']', start) - start - key.size());
    for (size_t at = 0; at < list.size();) {
        const size_t end = list.find("\",\"", at);
        warnings.insert(list.substr(at + 1, (end == std::string::npos ? list.size() - 1 : end) - at - 1));
        at = end == std::string::npos ? list.size() : end + 2;
    }
    return warnings;
}

TEST_P(HelperSelectionOfLinksOutOfThePick, AreLeftOutWithAWarningAndThePickIsSent)
{
    HandOverPickedFiles();
    const std::string folder = files.Path();
    const std::string tree = folder + "/tree";
    WritePickedFile(tree + "/a.txt", "a");
    const std::set<std::string> expected = GetParam().arrange(folder);
    helper.RunAsUnprivilegedUser();
    Pick({{tree}});

    const Reply selected = Select();
    EXPECT_NE(selected.body.find("{\"isFolder\":true,\"path\":\"" + tree + "\",\"size\":1}"),
              std::string::npos)
        << selected.body;
    EXPECT_NE(selected.body.find("\"status\":true"), std::string::npos) << selected.body;
    EXPECT_EQ(WarningsOf(selected.body), expected) << selected.body;
    service->SetNextJobId(90);
    const Reply submitted = Submit(1);
    EXPECT_NE(submitted.body.find("{\"jobId\":\"90\",\"status\":true,"), std::string::npos) << submitted.body;
    EXPECT_EQ(WarningsOf(submitted.body), expected) << submitted.body;
    ASSERT_EQ(service->Received().size(), 1u);
    EXPECT_EQ(SentBy(service->Received().back()).paths, (std::set<std::string>{"tree/a.txt"}));
}

std::string LinkWarning(const std::string& inLink, const std::string& inTarget)
{
    return "The link " + inLink + " is not uploaded: it leads to the folder " + inTarget
           + ", and links to folders are not followed.";
}

INSTANTIATE_TEST_SUITE_P(
    Picks, HelperSelectionOfLinksOutOfThePick,
    ::testing::Values(
        LinkOutOfThePick{"LinkToTheParent",
                         [](const std::string& inFolder) -> std::set<std::string> {
                             fs::create_symlink("..", inFolder + "/tree/up");
                             return {LinkWarning(inFolder + "/tree/up", fs::canonical(inFolder).string())};
                         }},
        LinkOutOfThePick{"LinkToTheRoot",
                         [](const std::string& inFolder) -> std::set<std::string> {
                             fs::create_symlink("/", inFolder + "/tree/root");
                             return {LinkWarning(inFolder + "/tree/root", "/")};
                         }},
        LinkOutOfThePick{
            "TwoLinksToOneSharedFolder",
            [](const std::string& inFolder) -> std::set<std::string> {
                WritePickedFile(inFolder + "/shared/f.pdf", "f");
                fs::create_symlink("../shared", inFolder + "/tree/a");
                fs::create_symlink("../shared", inFolder + "/tree/b");
                const std::string shared = fs::canonical(inFolder + "/shared").string();
                return {LinkWarning(inFolder + "/tree/a", shared), LinkWarning(inFolder + "/tree/b", shared)};
            }},
        LinkOutOfThePick{"LinkToAFolderThatCannotBeListed",
                         [](const std::string& inFolder) -> std::set<std::string> {
                             WritePickedFile(inFolder + "/locked/b.txt", "b");
                             fs::permissions(inFolder + "/locked", fs::perms::none);
                             fs::create_symlink("../locked", inFolder + "/tree/locked");
                             return {LinkWarning(inFolder + "/tree/locked",
                                                 fs::canonical(inFolder + "/locked").string())};
                         }}),
    [](const ::testing::TestParamInfo<LinkOutOfThePick>& info) { return std::string(info.param.name); });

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
