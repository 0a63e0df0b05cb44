// Black-box tests of what the real Travok_Helper's selection and submission take from a picked folder
// (through the selection hook): names that are no UTF-8 text, and links to pipes.

#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/HttpTestClient.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using helpertest::HelperProcess;
using httptest::Exchange;
using httptest::MakeRequest;
using httptest::Reply;
using travok::testing::TemporaryFolder;
using travok::testing::WebServiceStandIn;

void WritePickedFile(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

class HelperSelectionWalkTest : public ::testing::Test {
protected:
    HelperSelectionWalkTest()
    {
        travok::testing::WebServiceStandInOptions options;
        options.token = "secret";
        service = std::make_unique<WebServiceStandIn>(options);
    }

    // One selection per folder, each picked through the hook.
    void Pick(const std::vector<std::string>& folders)
    {
        for (std::size_t i = 0; i < folders.size(); ++i)
            helper.SetEnvironment("TRAVOK_HELPER_SELECTJOB" + std::to_string(i + 1),
                                  QUrl::toPercentEncoding(QString::fromStdString(folders[i])).toStdString());
        ASSERT_TRUE(helper.Start());
        port = helper.WaitUntilServing();
        ASSERT_NE(port, 0) << "the helper did not serve";
    }

    Reply Send(const std::string& method, const std::string& path, const std::string& body = "")
    {
        return Exchange(port, MakeRequest(method, path, port,
                                          body.empty() ? "" : "Content-Type: application/json\r\n", body));
    }

    Reply Submit(int submitId)
    {
        return Send("POST", "/api/v1/submitJob",
                    "{\"flowId\":\"7\",\"objectId\":\"12\",\"submitId\":" + std::to_string(submitId)
                        + ",\"token\":\"secret\",\"twsUrl\":\"" + service->Url() + "\"}");
    }

    helpertest::PortTurn turn;
    std::unique_ptr<WebServiceStandIn> service;
    HelperProcess helper;
    TemporaryFolder files{"helper-walked"};
    unsigned short port = 0;
};

// A folder holding a file whose name is no UTF-8 text: neither the selection nor the submission
// leaves it out silently; both fail naming it (its bytes escaped) and asking to rename it, and nothing
// is uploaded.
TEST_F(HelperSelectionWalkTest, NamesThatAreNoTextFailSelectionAndSubmission)
{
    const std::string folder = files.File("photos");
    WritePickedFile(folder + "/caf\xE9.txt", "0123456789");
    WritePickedFile(folder + "/ok.txt", "abc");
    Pick({folder});

    const std::string expected = "The file " + folder
                                 + "/caf\\\\xE9.txt cannot be uploaded: its name is no valid UTF-8 text. Rename "
                                   "it and select it again.";
    const Reply selected = Send("GET", "/api/v1/selectJob?jobFolder=true");
    EXPECT_NE(selected.body.find(expected), std::string::npos) << selected.body;
    EXPECT_NE(selected.body.find("\"status\":false"), std::string::npos) << selected.body;

    const Reply submitted = Submit(1);
    EXPECT_NE(submitted.body.find(expected), std::string::npos) << submitted.body;
    EXPECT_NE(submitted.body.find("\"status\":false"), std::string::npos) << submitted.body;
    EXPECT_TRUE(service->Received().empty()) << "something was uploaded";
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
    Pick({files.File("only-a-link"), files.File("mixed")});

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

}  // namespace
