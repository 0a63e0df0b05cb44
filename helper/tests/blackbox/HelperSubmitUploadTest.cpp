// Black-box tests of the real Travok_Helper's submission upload against a paced web-service stand-in:
// one upload per submit at a time, a picked file saved while it is sent or still being written, other
// programs' work beside a picked file, and the progress while the service has not answered.

#include "helper/tests/blackbox/EditorSaves.h"
#include "helper/tests/blackbox/HelperPickTest.h"
#include "testing/FuseFileSystems.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using helpertest::HelperPickTest;
using helpertest::WritePickedFile;
using httptest::Reply;
using travok::testing::ReceivedRequest;
using travok::testing::StandInFailure;
using travok::testing::WebServiceStandIn;

class HelperSubmitUploadTest : public HelperPickTest {
protected:
    // The submission's request as the stand-in records it, once it satisfies the condition; false
    // when the submission ended before.
    bool WaitForUpload(const std::function<bool(const ReceivedRequest&)>& condition,
                       std::future<Reply>& submission)
    {
        for (;;) {
            for (const ReceivedRequest& request : service->Received())
                if (request.path == "/api/v1/job" && condition(request))
                    return true;
            if (submission.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready)
                return false;
        }
    }

    std::future<Reply> SubmitInTheBackground(int submitId)
    {
        return std::async(std::launch::async, [this, submitId] { return Submit(submitId); });
    }

    int UploadCount() const
    {
        int count = 0;
        for (const ReceivedRequest& request : service->Received())
            count += request.path == "/api/v1/job" ? 1 : 0;
        return count;
    }
};

// A second submitJob of a submit whose upload runs (a double click) is refused and sends nothing: the
// service gets one job.
TEST_F(HelperSubmitUploadTest, ASecondSubmissionOfARunningSubmitIsRefused)
{
    const std::string file = files.File("big.bin");
    WritePickedFile(file, WebServiceStandIn::GeneratedContent(0, 1 << 20));
    Pick({{file}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    // The first upload runs until the service is let answer, however slow the machine is.
    StandInFailure heldAnswer;
    heldAnswer.method = "POST";
    heldAnswer.path = "/api/v1/job";
    heldAnswer.status = 200;
    heldAnswer.body = "{\"status\":true,\"jobId\":\"500\"}";
    heldAnswer.hold = true;
    heldAnswer.times = 1;
    service->SetFailure(heldAnswer);

    std::future<Reply> first = SubmitInTheBackground(1);
    ASSERT_TRUE(WaitForUpload([](const ReceivedRequest&) { return true; }, first));
    const Reply second = Submit(1);
    // The stand-in may not hold the answer yet when the first release comes.
    while (first.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        service->ReleaseHeldAnswers();
    EXPECT_EQ(second.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(second.body,
              "{\"error\":\"Submit 1 is busy: another request for it is running.\",\"status\":false}");
    EXPECT_EQ(first.get().body, "{\"jobId\":\"500\",\"status\":true}");
    EXPECT_EQ(UploadCount(), 1);
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body, "{\"value\":100}");
}

// While a submit's upload runs, what it sends is settled: a selection for that submit and the removal
// of one of its paths are refused as busy, the refused selection opens no dialog (its pick stays for
// the next one), and the service gets what the submit held.
TEST_F(HelperSubmitUploadTest, ASubmitWhoseUploadRunsCannotBeChanged)
{
    const std::string file = files.File("big.bin");
    const std::string newer = files.File("new.pdf");
    WritePickedFile(file, WebServiceStandIn::GeneratedContent(0, 1 << 20));
    WritePickedFile(newer, "new");
    Pick({{file}, {newer}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    StandInFailure heldAnswer;
    heldAnswer.method = "POST";
    heldAnswer.path = "/api/v1/job";
    heldAnswer.status = 200;
    heldAnswer.body = "{\"status\":true,\"jobId\":\"500\"}";
    heldAnswer.hold = true;
    heldAnswer.times = 1;
    service->SetFailure(heldAnswer);

    std::future<Reply> upload = SubmitInTheBackground(1);
    ASSERT_TRUE(WaitForUpload([](const ReceivedRequest&) { return true; }, upload));
    const std::string busy =
        "{\"error\":\"Submit 1 is busy: another request for it is running.\",\"status\":false}";
    const Reply select = Send("GET", "/api/v1/selectJob?submitId=1");
    const Reply remove = Send("DELETE", "/api/v1/selectJob?submitId=1&path=" + file);
    while (upload.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        service->ReleaseHeldAnswers();
    EXPECT_EQ(select.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(select.body, busy);
    EXPECT_EQ(remove.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(remove.body, busy);
    EXPECT_EQ(upload.get().body, "{\"jobId\":\"500\",\"status\":true}");
    const auto parts = service->Received().back().FileParts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].fileName, "big.bin");

    const Reply next = Select();
    EXPECT_TRUE(helpertest::HasText(next.body, "\"path\":\"" + newer + "\"")) << next.body;
    EXPECT_NE(next.body.find("\"submitId\":2"), std::string::npos) << next.body;
}

// How an editor's save lands on the picked file.
struct SaveDuringSubmission {
    const char* name;
    std::function<void(const std::string& inPath, const std::string& inContent)> save;
};

void PrintTo(const SaveDuringSubmission& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class HelperSubmitOfAFileSavedMeanwhile : public HelperSubmitUploadTest,
                                          public ::testing::WithParamInterface<SaveDuringSubmission> {};

// A save that lands while the picked file is sent ends the upload before the service has the whole
// request: no job is made of bytes that were never one save, the answer names the file, and the
// submit stays, so that the next submission sends the new save whole.
TEST_P(HelperSubmitOfAFileSavedMeanwhile, EndsTheUploadNamingTheFile)
{
    const std::string file = files.File("report.pdf");
    const std::uint64_t size = 12 << 20;
    WritePickedFile(file, WebServiceStandIn::GeneratedContent(0, size));
    Pick({{file}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    service->SetRates(4 << 20, 0);

    std::future<Reply> submission = SubmitInTheBackground(1);
    ASSERT_TRUE(
        WaitForUpload([](const ReceivedRequest& request) { return request.bodySize > 0; }, submission))
        << "the upload ended before the save";
    const std::string newer(size, 'n');
    GetParam().save(file, newer);
    const Reply answer = submission.get();
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(answer.body,
              "{\"error\":\"Cannot send " + file + ": it changed while it was sent\",\"status\":false}");
    ASSERT_EQ(UploadCount(), 1);
    EXPECT_FALSE(service->Received().back().complete) << "the service got the whole request";
    EXPECT_EQ(service->Received().back().answerStatus, 0);
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body, "{\"value\":0}");

    service->SetRates(0, 0);
    service->SetNextJobId(600);
    EXPECT_EQ(Submit(1).body, "{\"jobId\":\"600\",\"status\":true}");
    const auto parts = service->Received().back().FileParts();
    ASSERT_EQ(parts.size(), 1u);
    std::ifstream sent(parts[0].savedPath, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(sent), {}) == newer) << "not the newer save";
}

INSTANTIATE_TEST_SUITE_P(
    Saves, HelperSubmitOfAFileSavedMeanwhile,
    ::testing::Values(SaveDuringSubmission{"InPlace",
                                           [](const std::string& inPath, const std::string& inContent) {
                                               std::fstream file(
                                                   inPath, std::ios::binary | std::ios::in | std::ios::out);
                                               file << inContent;
                                           }},
                      SaveDuringSubmission{
                          "RenamedOver",
                          [](const std::string& inPath, const std::string& inContent) {
                              WritePickedFile(inPath + ".saving", inContent);
                              ASSERT_EQ(std::rename((inPath + ".saving").c_str(), inPath.c_str()), 0);
                          }}),
    [](const ::testing::TestParamInfo<SaveDuringSubmission>& info) { return std::string(info.param.name); });

// A save after the last byte went out and before the service answered: the service made its job of
// the save that was sent, so the submission succeeded; the answer gives the job and says beside it
// that the file changed since, and the submit is done.
TEST_F(HelperSubmitUploadTest, ASaveBeforeTheServiceAnswersIsSaidBesideTheJob)
{
    const std::string file = files.File("report.pdf");
    WritePickedFile(file, "the earlier save");
    Pick({{file}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    StandInFailure heldAnswer;
    heldAnswer.method = "POST";
    heldAnswer.path = "/api/v1/job";
    heldAnswer.status = 200;
    heldAnswer.body = "{\"status\":true,\"jobId\":\"500\"}";
    heldAnswer.hold = true;
    heldAnswer.times = 1;
    service->SetFailure(heldAnswer);

    std::future<Reply> submission = SubmitInTheBackground(1);
    ASSERT_TRUE(WaitForUpload([](const ReceivedRequest& request) { return request.complete; }, submission));
    WritePickedFile(file, "the newer save");
    while (submission.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        service->ReleaseHeldAnswers();
    const Reply answer = submission.get();
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.body, "{\"jobId\":\"500\",\"status\":true,\"warnings\":[\"" + file
                               + " changed after it was sent: job 500 holds it as it was sent. Select it and "
                                 "submit again to send it as it is now.\"]}");
    EXPECT_EQ(UploadCount(), 1);
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body, "{\"value\":100}");
    const auto parts = service->Received().back().FileParts();
    ASSERT_EQ(parts.size(), 1u);
    std::ifstream sent(parts[0].savedPath, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(sent), {}), "the earlier save");
}

class HelperSubmitOfAFileWhoseStatusChanges : public HelperSubmitUploadTest,
                                              public ::testing::WithParamInterface<helpertest::StatusChange> {
};

// A chmod or an extended attribute changes no byte of the picked file: the upload goes on, the
// service makes one job, and the submission succeeds without a word beside it.
TEST_P(HelperSubmitOfAFileWhoseStatusChanges, IsNoSave)
{
    const std::string file = files.File("report.pdf");
    const std::uint64_t size = 8 << 20;
    WritePickedFile(file, WebServiceStandIn::GeneratedContent(0, size));
    Pick({{file}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    service->SetRates(4 << 20, 0);

    std::future<Reply> submission = SubmitInTheBackground(1);
    ASSERT_TRUE(WaitForUpload([](const ReceivedRequest& request) { return request.bodySize >= (1 << 20); },
                              submission))
        << "the upload ended before the change";
    const bool changed = GetParam().change(file);
    const Reply answer = submission.get();
    if (!changed)
        GTEST_SKIP() << "the file system here cannot take the change";
    EXPECT_EQ(answer.body, "{\"jobId\":\"1000\",\"status\":true}");
    EXPECT_EQ(UploadCount(), 1);
    EXPECT_TRUE(service->Received().back().complete);
    const auto parts = service->Received().back().FileParts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(WebServiceStandIn::FileHasGeneratedContent(parts[0].savedPath, size));
}

INSTANTIATE_TEST_SUITE_P(Changes, HelperSubmitOfAFileWhoseStatusChanges,
                         ::testing::Values(helpertest::ChangedPermissions(),
                                           helpertest::AddedExtendedAttribute()),
                         [](const ::testing::TestParamInfo<helpertest::StatusChange>& info) {
                             return std::string(info.param.name);
                         });

// The answer to a submission while a picked file is still being saved: nothing was sent.
std::string StillBeingSavedReply(const std::string& file)
{
    return "{\"error\":\"Cannot send " + file
           + ": it is still being saved: nothing was sent, and the submit stays. Call submitJob again once "
             "its application has finished saving it.\",\"status\":false}";
}

class HelperSubmitOfASaveWrittenInPieces : public HelperSubmitUploadTest,
                                           public ::testing::WithParamInterface<helpertest::PiecewiseSave> {};

// A picked file whose writer still writes its save in pieces, steadily or with pauses of more than a
// second between them, is not sent: the submission sends nothing and the submit stays; once the save is
// whole, the next submission sends all of it.
TEST_P(HelperSubmitOfASaveWrittenInPieces, IsNotSentBeforeItIsWhole)
{
    const std::string file = files.File("report.pdf");
    WritePickedFile(file, "the earlier save");
    Pick({{file}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    helpertest::SlowInPlaceSave save(file, GetParam());
    ASSERT_TRUE(save.WaitForPieces(1));

    const Reply answer = Submit(1);
    save.Finish();
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(answer.body, StillBeingSavedReply(file));
    EXPECT_EQ(UploadCount(), 0);
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body, "{\"value\":0}");

    EXPECT_EQ(Submit(1).body, "{\"jobId\":\"1000\",\"status\":true}");
    const auto parts = service->Received().back().FileParts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(helpertest::ContentOf(parts[0].savedPath) == save.Content());
}

INSTANTIATE_TEST_SUITE_P(Writers, HelperSubmitOfASaveWrittenInPieces,
                         ::testing::Values(helpertest::kSteadySave, helpertest::kPausingSave),
                         [](const ::testing::TestParamInfo<helpertest::PiecewiseSave>& info) {
                             return std::string(info.param.name);
                         });

// A writer that holds the picked file open and pauses in the middle of its save for longer than the
// rest before the upload (3.5 s: an export that computes between its parts): its first piece is sent,
// and the service makes the job of it. The answer gives the job and says beside it that the file
// changed since: it waits for the file to rest once more before it answers.
TEST_F(HelperSubmitUploadTest, AWriterThatPausesLongerThanTheRestIsSaidBesideTheJob)
{
    const std::string file = files.File("report.pdf");
    WritePickedFile(file, "the earlier save");
    Pick({{file}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    helpertest::SlowInPlaceSave save(file, {"LongPause", 2, 200000, std::chrono::milliseconds(3500)});
    ASSERT_TRUE(save.WaitForPieces(1));

    const Reply answer = Submit(1);
    save.Finish();
    EXPECT_EQ(answer.body, "{\"jobId\":\"1000\",\"status\":true,\"warnings\":[\"" + file
                               + " changed after it was sent: job 1000 holds it as it was sent. Select it and "
                                 "submit again to send it as it is now.\"]}");
    EXPECT_EQ(UploadCount(), 1);
    const auto parts = service->Received().back().FileParts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(helpertest::ContentOf(parts[0].savedPath) == std::string(200000, 'a'));
}

// A share reached through two mounts, as from two machines (bindfs twice over one folder; sshfs and NFS
// where other clients write): a writer through one mount holds the picked file open, but the kernel
// grants a lease through the other, which knows only its own descriptors. There a writer that cannot be
// seen pauses as long as one that holds the file here: written in pieces with pauses under the held
// rest, the file is not sent; written on after a pause longer than the rest before the upload and the
// rest after it together with a second, it is sent, and the answer says that it changed after: having
// changed just before the upload, it must rest as a held file once more after it.
TEST_F(HelperSubmitUploadTest, AFileWrittenThroughAnotherMountOfItsShareIsNotSentTornUnsaid)
{
    travok::testing::RunOnFolderMountedTwice([&](const std::string& here, const std::string& there) {
        const std::string picked = here + "/report.pdf";
        WritePickedFile(picked, "the earlier save");
        Pick({{picked}});
        ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
        helpertest::SlowInPlaceSave pauses(there + "/report.pdf",
                                           {"Pauses", 2, 100000, std::chrono::milliseconds(2500)});
        ASSERT_TRUE(pauses.WaitForPieces(1));

        const Reply refused = Submit(1);
        pauses.Finish();
        EXPECT_EQ(refused.body, StillBeingSavedReply(picked));
        EXPECT_EQ(UploadCount(), 0);

        helpertest::SlowInPlaceSave longerPause(there + "/report.pdf",
                                                {"LongerPause", 2, 100000, std::chrono::milliseconds(4500)});
        ASSERT_TRUE(longerPause.WaitForPieces(1));
        const Reply sent = Submit(1);
        longerPause.Finish();
        EXPECT_EQ(sent.body, "{\"jobId\":\"1000\",\"status\":true,\"warnings\":[\"" + picked
                                 + " changed after it was sent: job 1000 holds it as it was sent. Select it and "
                                   "submit again to send it as it is now.\"]}");
        ASSERT_EQ(UploadCount(), 1);
        EXPECT_TRUE(helpertest::ContentOf(service->Received().back().FileParts().at(0).savedPath)
                    == std::string(100000, 'a'));
    });
}

// A temporary file inside a picked folder that an editor still writes its save into (LibreOffice's
// "lu<...>.tmp") is no file of the job of its own: the submission sends nothing, naming it, and the
// submit stays; once the save has taken the document's place, the next submission sends it.
TEST_F(HelperSubmitUploadTest, AFolderWithASaveWrittenInItIsNotSentBeforeTheSaveTakesItsPlace)
{
    const std::string folder = files.File("project");
    const std::string document = folder + "/report.odt";
    WritePickedFile(document, "the earlier save");
    Pick({{folder}});
    ASSERT_NE(Send("GET", "/api/v1/selectJob?jobFolder=true").body.find("\"status\":true"),
              std::string::npos);
    helpertest::SaveThroughTemporaryFile save(document, helpertest::SaveThroughTemporaryFile::Kind::kNamed,
                                              "the new save");
    ASSERT_TRUE(save.IsWriting());

    EXPECT_EQ(Submit(1).body, StillBeingSavedReply(folder + "/" + save.ShownName()));
    EXPECT_EQ(UploadCount(), 0);

    ASSERT_TRUE(save.Finish());
    ASSERT_EQ(Submit(1).body, "{\"jobId\":\"1000\",\"status\":true}");
    const auto parts = service->Received().back().FileParts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(helpertest::ContentOf(parts[0].savedPath), "the new save");
}

// What another program does in the folder of a picked file, or of the files of a picked folder.
struct WorkBeside {
    const char* name;
    // Begins the work in the folder, the picked document's; it goes on until what this gives ends.
    std::function<std::shared_ptr<void>(const std::string& folder, const std::string& document)> begin;
    // Whether an office suite shows the picked document meanwhile, holding it open for writing.
    bool documentShown = false;
};

void PrintTo(const WorkBeside& work, std::ostream* out)
{
    *out << work.name;
}

std::shared_ptr<void> KeptWriting(const std::string& path)
{
    auto writer = std::make_shared<helpertest::FileKeptWriting>(path);
    return writer->IsOpen() ? writer : nullptr;
}

std::shared_ptr<void> SavedThroughTemporaryFile(const std::string& document,
                                                helpertest::SaveThroughTemporaryFile::Kind kind)
{
    auto save = std::make_shared<helpertest::SaveThroughTemporaryFile>(document, kind, "the next save");
    return save->IsWriting() ? save : nullptr;
}

// A picked file at rest, its last save written a while ago.
std::string WriteRestingDocument(const std::string& folder)
{
    const std::string document = folder + "/report.odt";
    WritePickedFile(document, "the last save");
    std::filesystem::last_write_time(document,
                                     std::filesystem::last_write_time(document) - std::chrono::seconds(10));
    return document;
}

class HelperSubmitBesideOtherWork : public HelperSubmitUploadTest,
                                    public ::testing::WithParamInterface<WorkBeside> {};

// The user picked the file after saving it: what other programs write beside it, made a moment ago
// or long since, is no save of it (a download, a log, a temporary file, a sync client's files), nor is
// a later save that its application writes beside it before it takes its place. The submission sends
// the last save, whole and without a word beside it.
TEST_P(HelperSubmitBesideOtherWork, LeavesAPickedFileAtRestAsItIs)
{
    const std::string folder = files.File("picked");
    const std::string document = WriteRestingDocument(folder);
    Pick({{document}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    const std::shared_ptr<void> work = GetParam().begin(folder, document);
    ASSERT_TRUE(work) << "the work beside could not begin";
    std::optional<helpertest::DocumentHeldOpen> office;
    if (GetParam().documentShown) {
        office.emplace(document);
        ASSERT_TRUE(office->IsOpen());
    }

    ASSERT_EQ(Submit(1).body, "{\"jobId\":\"1000\",\"status\":true}");
    const auto parts = service->Received().back().FileParts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(helpertest::ContentOf(parts[0].savedPath), "the last save");
}

INSTANTIATE_TEST_SUITE_P(
    Work, HelperSubmitBesideOtherWork,
    ::testing::Values(WorkBeside{"GrowingBrowserDownload",
                                 [](const std::string& folder, const std::string&) {
                                     return KeptWriting(folder + "/movie.mkv.crdownload");
                                 }},
                      WorkBeside{"GrowingDownload",
                                 [](const std::string& folder, const std::string&) {
                                     return KeptWriting(folder + "/image.iso.part");
                                 }},
                      WorkBeside{"NewLog",
                                 [](const std::string& folder, const std::string&) {
                                     return KeptWriting(folder + "/app.log");
                                 }},
                      WorkBeside{"UnnamedTemporaryFile",
                                 [](const std::string& folder, const std::string&) -> std::shared_ptr<void> {
                                     auto writer = std::make_shared<helpertest::FileKeptWriting>(
                                         folder, helpertest::FileKeptWriting::Unnamed{});
                                     return writer->IsOpen() ? writer : nullptr;
                                 }},
                      WorkBeside{"NextSaveThroughANamedTemporaryFile",
                                 [](const std::string&, const std::string& document) {
                                     return SavedThroughTemporaryFile(
                                         document, helpertest::SaveThroughTemporaryFile::Kind::kNamed);
                                 }},
                      WorkBeside{"NextSaveThroughAnUnnamedTemporaryFile",
                                 [](const std::string&, const std::string& document) {
                                     return SavedThroughTemporaryFile(
                                         document, helpertest::SaveThroughTemporaryFile::Kind::kUnnamed);
                                 }},
                      WorkBeside{"SyncClientRenamingOverItsFileBesideADocumentShown",
                                 [](const std::string& folder, const std::string&) -> std::shared_ptr<void> {
                                     return std::make_shared<helpertest::SyncClientWriting>(folder
                                                                                            + "/notes.txt");
                                 },
                                 true}),
    [](const ::testing::TestParamInfo<WorkBeside>& info) { return std::string(info.param.name); });

// An unnamed file in a picked folder is no file of it: its document is sent as it is.
TEST_F(HelperSubmitUploadTest, AnUnnamedFileInAPickedFolderIsNoFileOfIt)
{
    const std::string folder = files.File("project");
    const std::string document = WriteRestingDocument(folder);
    Pick({{folder}});
    ASSERT_NE(Send("GET", "/api/v1/selectJob?jobFolder=true").body.find("\"status\":true"),
              std::string::npos);
    helpertest::SaveThroughTemporaryFile save(document, helpertest::SaveThroughTemporaryFile::Kind::kUnnamed,
                                              "the next save");
    ASSERT_TRUE(save.IsWriting());

    ASSERT_EQ(Submit(1).body, "{\"jobId\":\"1000\",\"status\":true}");
    const auto parts = service->Received().back().FileParts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(helpertest::ContentOf(parts[0].savedPath), "the last save");
}

// On a file system that keeps no birth times (sshfs, exFAT and NTFS through FUSE), a log written beside
// a picked file is no save of it either.
TEST_F(HelperSubmitUploadTest, ALogBesideAPickedFileOnAFileSystemWithoutBirthTimesIsNoSave)
{
    travok::testing::RunOnFileSystemReportingChangeAsModification([&](const std::string& share) {
        const std::string document = WriteRestingDocument(share);
        helpertest::FileKeptWriting log(share + "/app.log");
        ASSERT_TRUE(log.IsOpen());
        Pick({{document}});
        ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);

        ASSERT_EQ(Submit(1).body, "{\"jobId\":\"1000\",\"status\":true}");
        EXPECT_EQ(helpertest::ContentOf(service->Received().back().FileParts().at(0).savedPath),
                  "the last save");
    });
}

// A picked document that an office suite shows, and so holds open for writing, is sent at rest; the
// answer comes once it has rested for 3 s more after the upload.
TEST_F(HelperSubmitUploadTest, APickedDocumentHeldOpenForWritingIsSent)
{
    const std::string file = WriteRestingDocument(files.Path());
    Pick({{file}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    helpertest::DocumentHeldOpen office(file);
    ASSERT_TRUE(office.IsOpen());

    ASSERT_EQ(Submit(1).body, "{\"jobId\":\"1000\",\"status\":true}");
    const auto parts = service->Received().back().FileParts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(helpertest::ContentOf(parts[0].savedPath), "the last save");
}

// A service that answers before it has read the whole upload, and closes, never had the files: its
// job is no success, and the submit stays. The file is far larger than what the sockets' buffers hold.
TEST_F(HelperSubmitUploadTest, AnAnswerBeforeTheWholeUploadIsNoSuccess)
{
    const std::string file = files.File("report.pdf");
    WritePickedFile(file, WebServiceStandIn::GeneratedContent(0, 24 << 20));
    Pick({{file}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    StandInFailure early;
    early.method = "POST";
    early.path = "/api/v1/job";
    early.status = 200;
    early.body = "{\"status\":true,\"jobId\":\"55\"}";
    early.answerAfterBytes = 64 * 1024;
    early.times = 1;
    service->SetFailure(early);

    EXPECT_EQ(Submit(1).body,
              "{\"error\":\"The server answered before it got the whole request body\",\"status\":false}");
    EXPECT_FALSE(service->Received().back().complete);
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body, "{\"value\":0}");

    service->SetNextJobId(600);
    EXPECT_EQ(Submit(1).body, "{\"jobId\":\"600\",\"status\":true}");
    EXPECT_TRUE(service->Received().back().complete);
}

// All of the upload handed over is not all of it received: the progress stays below 100 until the
// service has answered.
TEST_F(HelperSubmitUploadTest, ProgressStaysBelow100UntilTheServiceAnswers)
{
    const std::string file = files.File("report.pdf");
    WritePickedFile(file, WebServiceStandIn::GeneratedContent(0, 1 << 20));
    Pick({{file}});
    ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
    StandInFailure slowAnswer;
    slowAnswer.method = "POST";
    slowAnswer.path = "/api/v1/job";
    slowAnswer.status = 200;
    slowAnswer.body = "{\"status\":true,\"jobId\":\"700\"}";
    slowAnswer.delaySeconds = 60;
    service->SetFailure(slowAnswer);

    std::future<Reply> submission = SubmitInTheBackground(1);
    ASSERT_TRUE(WaitForUpload([](const ReceivedRequest& request) { return request.complete; }, submission));
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body, "{\"value\":99}");
    helper.Signal(SIGKILL);
    submission.wait();
}

// The job's metadata reaches the service as the page wrote it: long numbers keep their digits and
// their form, and names their order; only the blanks between its tokens are left out.
TEST_F(HelperSubmitUploadTest, MetadataReachesTheServiceAsThePageWroteIt)
{
    const struct {
        const char* written;  // in the body
        const char* sent;     // the form field "metadata"
    } cases[] = {
        {"[9007199254740993]", "[9007199254740993]"},
        {R"([{"name":"Invoice no","value":12345678901234567890}])",
         R"([{"name":"Invoice no","value":12345678901234567890}])"},
        {"[123456789012345678901234, 1e2]", "[123456789012345678901234,1e2]"},
        {R"([{"zeta":1,"alpha":2,"mid":{"y":1,"b":2}}])", R"([{"zeta":1,"alpha":2,"mid":{"y":1,"b":2}}])"},
        {"[ {\n\t\"a b\" : \" x , ] \\\" y \" } ,\r\n 4.50 ]", R"([{"a b":" x , ] \" y "},4.50])"},
        {R"([{"text":"caf\u00e9 \ud83d\ude00","none":null,"yes":true}])",
         R"([{"text":"caf\u00e9 \ud83d\ude00","none":null,"yes":true}])"},
    };
    std::vector<std::vector<std::string>> picks;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        picks.push_back({files.File("pick" + std::to_string(i) + ".pdf")});
        WritePickedFile(picks.back().front(), "picked");
    }
    Pick(picks);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_NE(Select().body.find("\"status\":true"), std::string::npos);
        const Reply submit = Send("POST", "/api/v1/submitJob",
                                  "{\"flowId\":\"7\",\"objectId\":\"12\",\"submitId\":"
                                      + std::to_string(i + 1) + ",\"token\":\"secret\",\"twsUrl\":\""
                                      + service->Url() + "\",\"metadata\": " + cases[i].written + "}");
        EXPECT_EQ(submit.body.find("\"warnings\""), std::string::npos) << submit.body;
        ASSERT_NE(submit.body.find("\"status\":true"), std::string::npos) << submit.body;
        EXPECT_EQ(service->Received().back().Field("metadata"), cases[i].sent) << cases[i].written;
    }
}

}  // namespace
