// Black-box tests of the real Travok_Helper's edits against the web-service stand-in: saves that
// land while replaceJob sends the file, saves still being written, saves beside the edited file,
// jobs of two web services with one id, a documents folder without a usable Trash or on a share whose
// links cannot be read back, names too long for a file name, and the replace's texts and log lines.

#include "helper/tests/blackbox/EditorSaves.h"
#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/ChildProcess.h"
#include "testing/FuseFileSystems.h"
#include "testing/HttpTestClient.h"
#include "testing/PrivateMounts.h"
#include "testing/SmallFileSystem.h"
#include "testing/TemporaryFolder.h"
#include "testing/UnprivilegedUser.h"
#include "testing/WebServiceStandIn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace jobeditstest {

namespace fs = std::filesystem;
using helpertest::HelperProcess;
using httptest::MakeRequest;
using httptest::Reply;
using travok::testing::StandInFailure;
using travok::testing::WebServiceStandIn;

std::string ContentOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void Save(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A file that a program wrote a while ago and left alone. Both times are set: bindfs ignores a change of
// the modification time alone.
void SaveRested(const std::string& path, const std::string& content)
{
    Save(path, content);
    struct stat written {};
    ASSERT_EQ(::stat(path.c_str(), &written), 0);
    const timespec earlier[2] = {written.st_atim, {written.st_mtim.tv_sec - 10, written.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), earlier, 0), 0);
}

// An editor that writes the file where it stands, over the bytes of the last save.
void SaveInPlace(const std::string& path, const std::string& content)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.write(content.data(), std::streamsize(content.size()));
}

// An editor that writes a new file beside and renames it over the one it opened.
void SaveByRenamingOver(const std::string& path, const std::string& content)
{
    const std::string beside = path + ".saving";
    Save(beside, content);
    fs::rename(beside, path);
}

// A JSON text value: the tests' texts hold quotes but no other character to escape.
std::string JsonText(const std::string& value)
{
    std::string text = "\"";
    for (const char c : value)
        text += c == '"' ? std::string("\\\"") : std::string(1, c);
    return text + "\"";
}

std::string ErrorReply(const std::string& text)
{
    return "{\"error\":" + JsonText(text) + ",\"status\":false}";
}

// The answer to a replace that sent the file as it was downloaded.
std::string UnchangedReply(const std::string& name)
{
    return "{\"status\":true,\"warnings\":[" + JsonText(name + " is unchanged since it was downloaded")
           + "]}";
}

std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (!fs::exists(folder))
        return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The save of an editor child: ready while the text is being written to an unnamed file, and 0 once
// the text has taken the file's place.
int SaveThroughAnUnnamedFile(travok::testing::ChildProcess::Side& child, const std::string& file,
                             const std::string& text)
{
    helpertest::SaveThroughTemporaryFile save(file, helpertest::SaveThroughTemporaryFile::Kind::kUnnamed,
                                              text);
    if (!save.IsWriting())
        return 2;
    child.ReadyAndWait();
    return save.Finish() ? 0 : 3;
}

// Waits until every thread of the process has stopped (SIGSTOP taken); false when it ended.
bool WaitUntilStopped(pid_t process)
{
    for (;;) {
        std::ifstream status("/proc/" + std::to_string(process) + "/stat");
        std::string line;
        if (!std::getline(status, line))
            return false;
        // The state follows the program's name in parentheses.
        const std::size_t state = line.rfind(')') + 2;
        if (state < line.size() && line[state] == 'T')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Events enough to overflow the kernel's queue of an inotify instance (fs.inotify.max_queued_events):
// writes to two files of the folder by turns, which the kernel does not merge into one event.
void FloodWithEvents(const std::string& folder)
{
    int queued = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    const int first = ::open((folder + "/db.sqlite-wal").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const int second = ::open((folder + "/db.sqlite-shm").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    for (int event = 0; event < queued + 100; ++event)
        ASSERT_EQ(::pwrite(event % 2 == 0 ? first : second, "x", 1, 0), 1);
    ::close(first);
    ::close(second);
}

constexpr std::size_t kLargeSave = 32 << 20;

class HelperJobEditsTest : public ::testing::Test {
protected:
    HelperJobEditsTest()
    {
        travok::testing::WebServiceStandInOptions options;
        options.token = "secret";
        service = std::make_unique<WebServiceStandIn>(options);
        helper.SetSetting("Travok_Helper", "DebugLogging", "1");
        // The selection hook keeps the edited files closed.
        helper.SetEnvironment("TRAVOK_HELPER_SELECTJOB1", "");
    }

    void Start()
    {
        ASSERT_TRUE(helper.Start());
        port = helper.WaitUntilServing();
        ASSERT_NE(port, 0) << "the helper did not serve: " << helper.StandardError();
    }

    Reply Send(const std::string& method, const std::string& path, const std::string& body = "")
    {
        return helper.Exchange(
            port,
            MakeRequest(method, path, port, body.empty() ? "" : "Content-Type: application/json\r\n", body));
    }

    std::string Body(const std::string& jobId, const WebServiceStandIn& from, const std::string& extra = "")
    {
        return "{\"jobId\":" + JsonText(jobId) + ",\"token\":\"secret\",\"twsUrl\":" + JsonText(from.Url())
               + extra + "}";
    }
    std::string EditBody(const std::string& jobId, const std::string& jobName)
    {
        return Body(jobId, *service, ",\"jobName\":" + JsonText(jobName));
    }

    // The user's Documents folder, made in the folder (on a file system of its own).
    std::string DocumentsOn(const std::string& disk)
    {
        const std::string documents = disk + "/Documents";
        fs::create_directories(documents);
        std::ofstream(helper.Home() + "/.config/user-dirs.dirs")
            << "XDG_DOCUMENTS_DIR=\"" << documents << "\"\n";
        return documents;
    }

    std::string Downloads() const { return helper.DocumentsFolder() + "/VelmoraTravokDocuments"; }
    std::string Trash() const { return helper.Home() + "/.local/share/Trash/files"; }
    std::string Log() const { return ContentOf(helper.LogPath()); }

    // Job 300 in edit as r.pdf, with the user's save of kLargeSave bytes where its editor opened it.
    std::string EditJob300WithALargeSave()
    {
        service->AddJobWithContent("300", "server", "r.pdf");
        Start();
        EXPECT_EQ(Send("POST", "/api/v1/editJob", EditBody("300", "r.pdf")).body, "{\"status\":true}");
        const std::string opened = Downloads() + "/300/r.pdf";
        Save(opened, std::string(kLargeSave, 'O'));
        return opened;
    }

    // replaceJob of job 300, answered on another thread.
    std::future<Reply> StartReplace300()
    {
        return std::async(std::launch::async,
                          [this] { return Send("POST", "/api/v1/replaceJob", Body("300", *service)); });
    }

    // Waits until the stand-in has received at least `bytes` of the upload of job 300: true; false
    // once the replace has answered.
    bool WaitForUploadOf300(std::uint64_t bytes, const std::future<Reply>& replace)
    {
        while (replace.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            for (const auto& request : service->Received())
                if (request.method == "POST" && request.path == "/api/v1/job/300"
                    && (request.bodySize >= bytes || request.complete))
                    return true;
        }
        return false;
    }

    // Jobs 912 (notes.txt, saved once), 913 and 914 (plan.txt) in edit, then the helper stopped while
    // another program rewrites files in the folder of 913: the kernel's queue of the helper's inotify
    // events overflows. The helper is left stopped.
    void EditThreeJobsAndOverflowTheStoppedHelpersEvents()
    {
        ASSERT_NO_FATAL_FAILURE(EditThreeJobsAndStopTheHelper());
        FloodWithEvents(Downloads() + "/913");
    }

    void EditThreeJobsAndStopTheHelper()
    {
        service->AddJobWithContent("912", "notes", "notes.txt");
        service->AddJobWithContent("913", "data", "data.sqlite");
        service->AddJobWithContent("914", "plan", "plan.txt");
        Start();
        ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("912", "notes.txt")).body, "{\"status\":true}");
        ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("913", "data.sqlite")).body, "{\"status\":true}");
        ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("914", "plan.txt")).body, "{\"status\":true}");
        Save(Downloads() + "/912/notes.txt", "my first save");
        helper.Signal(SIGSTOP);
        ASSERT_TRUE(WaitUntilStopped(helper.Pid()));
    }

    helpertest::PortTurn turn;
    std::unique_ptr<WebServiceStandIn> service;
    HelperProcess helper;
    unsigned short port = 0;
};

// How an editor saves while the file is sent.
struct SaveDuringUpload {
    const char* name;
    std::function<void(const std::string& path, const std::string& content)> save;
};

void PrintTo(const SaveDuringUpload& editor, std::ostream* out)
{
    *out << editor.name;
}

class HelperSavesDuringTheUpload : public HelperJobEditsTest,
                                   public ::testing::WithParamInterface<SaveDuringUpload> {};

// The upload of a save is ended when the next save lands: the service never gets a body of two
// saves, nor the earlier save as if it were the last; the newer save stays, with the job in edit.
TEST_P(HelperSavesDuringTheUpload, EndTheUploadAndKeepTheNewerSaveInEdit)
{
    const std::string opened = EditJob300WithALargeSave();
    ASSERT_FALSE(HasFailure());
    // Made beforehand: the save lands the sooner once the upload runs, well before its last bytes.
    const std::string newer(kLargeSave, 'N');
    service->SetRates(4 << 20, 0);
    auto replace = StartReplace300();
    ASSERT_TRUE(WaitForUploadOf300(1 << 20, replace)) << replace.get().body;
    GetParam().save(opened, newer);

    const Reply reply = replace.get();
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(reply.body, ErrorReply("Failed to replace job: the file " + Downloads()
                                     + "/300/r.pdf changed while it was sent: replace it again."));
    const auto upload = service->Received().back();
    EXPECT_EQ(upload.path, "/api/v1/job/300");
    EXPECT_FALSE(upload.complete) << "the service got the whole body";
    EXPECT_EQ(upload.answerStatus, 0);
    EXPECT_TRUE(ContentOf(opened) == newer) << "the newer save left its path";
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":true}");
    EXPECT_TRUE(NamesIn(Trash()).empty());

    // Replaced again, the newer save goes, whole.
    service->SetRates(0, 0);
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body, "{\"status\":true}");
    const auto again = service->Received().back();
    ASSERT_EQ(again.FileParts().size(), 1u);
    EXPECT_TRUE(ContentOf(again.FileParts().front().savedPath) == newer);
    EXPECT_EQ(NamesIn(Trash()), std::vector<std::string>{"r.pdf"});
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":false}");
}

INSTANTIATE_TEST_SUITE_P(Editors, HelperSavesDuringTheUpload,
                         ::testing::Values(SaveDuringUpload{"InPlace", SaveInPlace},
                                           SaveDuringUpload{"RenamedOver", SaveByRenamingOver}),
                         [](const ::testing::TestParamInfo<SaveDuringUpload>& info) {
                             return std::string(info.param.name);
                         });

// A save after the last byte went out and before the service answered: the service has the earlier
// save, so the replace is no success, and the newer save neither goes to the Trash nor leaves edit.
TEST_F(HelperJobEditsTest, ASaveBeforeTheServiceAnswersIsNotTakenForSent)
{
    const std::string opened = EditJob300WithALargeSave();
    ASSERT_FALSE(HasFailure());
    StandInFailure held;
    held.method = "POST";
    held.path = "/api/v1/job/300";
    held.status = 200;
    held.body = "{\"status\":true}";
    held.hold = true;
    held.times = 1;
    service->SetFailure(held);
    auto replace = StartReplace300();
    ASSERT_TRUE(WaitForUploadOf300(kLargeSave + 1, replace)) << replace.get().body;
    SaveInPlace(opened, "newer");
    service->ReleaseHeldAnswers();

    EXPECT_EQ(replace.get().body, ErrorReply("Failed to replace job: the file " + opened
                                             + " changed while it was sent: replace it again."));
    EXPECT_EQ(ContentOf(opened).substr(0, 5), "newer");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":true}");
    EXPECT_TRUE(NamesIn(Trash()).empty());
}

class HelperStatusChangesDuringTheUpload : public HelperJobEditsTest,
                                           public ::testing::WithParamInterface<helpertest::StatusChange> {};

// A chmod or an extended attribute changes no byte of the file: the upload of the save goes on, the
// service gets it once and whole, and the replace succeeds.
TEST_P(HelperStatusChangesDuringTheUpload, AreNoSave)
{
    service->AddJobWithContent("300", "server", "r.pdf");
    Start();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("300", "r.pdf")).body, "{\"status\":true}");
    const std::string opened = Downloads() + "/300/r.pdf";
    const std::string edited(8 << 20, 'E');
    Save(opened, edited);
    service->SetRates(4 << 20, 0);
    auto replace = StartReplace300();
    ASSERT_TRUE(WaitForUploadOf300(1 << 20, replace)) << replace.get().body;
    const bool changed = GetParam().change(opened);

    const Reply reply = replace.get();
    if (!changed)
        GTEST_SKIP() << "the file system here cannot take the change";
    EXPECT_EQ(reply.body, "{\"status\":true}");
    int uploads = 0;
    for (const auto& request : service->Received())
        uploads += request.method == "POST" && request.path == "/api/v1/job/300" ? 1 : 0;
    EXPECT_EQ(uploads, 1);
    const auto upload = service->Received().back();
    EXPECT_TRUE(upload.complete);
    ASSERT_EQ(upload.FileParts().size(), 1u);
    EXPECT_TRUE(ContentOf(upload.FileParts().front().savedPath) == edited);
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":false}");
    EXPECT_EQ(NamesIn(Trash()), std::vector<std::string>{"r.pdf"});
}

INSTANTIATE_TEST_SUITE_P(Changes, HelperStatusChangesDuringTheUpload,
                         ::testing::Values(helpertest::ChangedPermissions(),
                                           helpertest::AddedExtendedAttribute()),
                         [](const ::testing::TestParamInfo<helpertest::StatusChange>& info) {
                             return std::string(info.param.name);
                         });

// The answer to a replace while the file is still being saved: nothing was sent.
// outcome: what became of the upload.
std::string StillBeingSavedReply(const std::string& file, const std::string& beside = "",
                                 const std::string& outcome = "nothing was sent")
{
    return ErrorReply("Failed to replace job: the file " + file + " is still being saved"
                      + (beside.empty() ? "" : " (" + beside + " beside it is being written)") + ": " + outcome
                      + ", and the job stays in edit. Call replaceJob again once its application has finished "
                        "saving it.");
}

class HelperSavesWrittenInPieces : public HelperJobEditsTest,
                                   public ::testing::WithParamInterface<helpertest::PiecewiseSave> {};

// A writer that holds the file open and writes its save in pieces, steadily or with pauses of more
// than a second between them: a replace meanwhile sends nothing and changes nothing (the job stays in
// edit, nothing goes to the Trash); once the save is written whole, the replace sends all of it.
TEST_P(HelperSavesWrittenInPieces, AreNotSentBeforeTheyAreWhole)
{
    service->AddJobWithContent("300", "server", "r.pdf");
    Start();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("300", "r.pdf")).body, "{\"status\":true}");
    const std::string opened = Downloads() + "/300/r.pdf";
    const std::size_t requests = service->Received().size();
    helpertest::SlowInPlaceSave save(opened, GetParam());
    ASSERT_TRUE(save.WaitForPieces(1));

    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body, StillBeingSavedReply(opened));
    save.Finish();
    EXPECT_EQ(service->Received().size(), requests) << "something was sent";
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":true}");
    EXPECT_TRUE(NamesIn(Trash()).empty());
    EXPECT_TRUE(ContentOf(opened) == save.Content()) << "the save was disturbed";

    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body, "{\"status\":true}");
    const auto upload = service->Received().back();
    ASSERT_EQ(upload.FileParts().size(), 1u);
    EXPECT_TRUE(ContentOf(upload.FileParts().front().savedPath) == save.Content());
}

INSTANTIATE_TEST_SUITE_P(Writers, HelperSavesWrittenInPieces,
                         ::testing::Values(helpertest::kSteadySave, helpertest::kPausingSave),
                         [](const ::testing::TestParamInfo<helpertest::PiecewiseSave>& info) {
                             return std::string(info.param.name);
                         });

class HelperSavesThroughATemporaryFile
    : public HelperJobEditsTest,
      public ::testing::WithParamInterface<helpertest::SaveThroughTemporaryFile::Kind> {};

// An editor that writes its save into a temporary file beside the edited one and puts it in the
// file's place at the end: while it writes, the file still holds the save before, which a replace
// neither sends nor takes for the last (the job stays in edit, nothing goes to the Trash). Once the
// new save has taken its place, the replace sends it.
TEST_P(HelperSavesThroughATemporaryFile, AreNotPassedOver)
{
    service->AddJobWithContent("300", "server", "r.odt");
    Start();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("300", "r.odt")).body, "{\"status\":true}");
    const std::string opened = Downloads() + "/300/r.odt";
    Save(opened, "my first save");
    const std::size_t requests = service->Received().size();
    helpertest::SaveThroughTemporaryFile save(opened, GetParam(), "my second save");
    ASSERT_TRUE(save.IsWriting());

    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body,
              StillBeingSavedReply(opened, save.ShownName()));
    EXPECT_EQ(service->Received().size(), requests) << "something was sent";
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":true}");
    EXPECT_TRUE(NamesIn(Trash()).empty());
    EXPECT_EQ(ContentOf(opened), "my first save");

    ASSERT_TRUE(save.Finish());
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body, "{\"status\":true}");
    EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "my second save");
    EXPECT_EQ(NamesIn(Trash()), std::vector<std::string>{"r.odt"});
}

INSTANTIATE_TEST_SUITE_P(Files, HelperSavesThroughATemporaryFile,
                         ::testing::Values(helpertest::SaveThroughTemporaryFile::Kind::kNamed,
                                           helpertest::SaveThroughTemporaryFile::Kind::kUnnamed),
                         [](const auto& info) { return helpertest::NameOf(info.param); });

// Another program rewrites a file in the folder of another job while the helper does not get to read
// the events (stopped): the kernel's queue overflows, and what was heard of the edited job's folder is
// lost with it, the unnamed file that its editor saves into among it. That folder is no longer known
// by its watch: the helper looks for unnamed files held there through the processes' descriptors.
TEST_F(HelperJobEditsTest, AnUnnamedFileIsFoundAfterTheWatchesLostEvents)
{
    ASSERT_NO_FATAL_FAILURE(EditThreeJobsAndOverflowTheStoppedHelpersEvents());
    const std::string opened = Downloads() + "/912/notes.txt";
    const std::size_t requests = service->Received().size();
    helpertest::SaveThroughTemporaryFile save(opened, helpertest::SaveThroughTemporaryFile::Kind::kUnnamed,
                                              "my second save");
    helper.Signal(SIGCONT);
    ASSERT_TRUE(save.IsWriting());

    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("912", *service)).body,
              StillBeingSavedReply(opened, save.ShownName()));
    EXPECT_EQ(service->Received().size(), requests) << "something was sent";
    EXPECT_EQ(ContentOf(opened), "my first save");

    ASSERT_TRUE(save.Finish());
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("912", *service)).body, "{\"status\":true}");
    EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "my second save");
}

// A process of the user that nobody may look into (it made itself non-dumpable, as ssh-agent and
// gpg-agent do) while the job folders' events were lost (the queue overflowed while the helper was
// stopped): the folder of 912 is looked at through /proc once, which cannot tell what that process
// holds, so the file's own rest decides, and a file at rest is sent and leaves the edit. Then the watch
// tells again: an unnamed file that a hidden editor saves into in the folder of 914 afterwards is heard
// of, and its save goes with the next replace.
TEST_F(HelperJobEditsTest, AProcessHiddenFromTheLookHoldsNoFileAtRestInEdit)
{
    helper.RunAsUnprivilegedUser();
    ASSERT_NO_FATAL_FAILURE(EditThreeJobsAndOverflowTheStoppedHelpersEvents());
    SaveRested(Downloads() + "/912/notes.txt", "my first save");
    travok::testing::ChildProcess agent([](travok::testing::ChildProcess::Side& child) {
        if (!travok::testing::BecomeUnprivilegedUser() || ::prctl(PR_SET_DUMPABLE, 0) != 0)
            return 1;
        child.ReadyAndWait();
        return 0;
    });
    ASSERT_TRUE(agent.AwaitReady());
    helper.Signal(SIGCONT);

    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("912", *service)).body, "{\"status\":true}");
    EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "my first save");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?912").body, "{\"status\":false}");
    EXPECT_EQ(NamesIn(Trash()), std::vector<std::string>{"notes.txt"});

    const std::string opened = Downloads() + "/914/plan.txt";
    SaveRested(opened, "my first plan");
    travok::testing::ChildProcess editor([&](travok::testing::ChildProcess::Side& child) {
        if (!travok::testing::BecomeUnprivilegedUser() || ::prctl(PR_SET_DUMPABLE, 0) != 0)
            return 1;
        return SaveThroughAnUnnamedFile(child, opened, "my second plan");
    });
    ASSERT_TRUE(editor.AwaitReady());
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("914", *service)).body,
              StillBeingSavedReply(opened, "an unnamed file"));
    EXPECT_EQ(ContentOf(opened), "my first plan");

    ASSERT_EQ(editor.Wait(), 0);
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("914", *service)).body, "{\"status\":true}");
    EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "my second plan");
}

// A limit of the user's that an inotify watch needs, lowered to 0 in a user namespace of the helper's
// own, and how the helper names it.
struct InotifyLimit {
    const char* name;
    const char* setting;
    const char* cause;
};

void PrintTo(const InotifyLimit& limit, std::ostream* out)
{
    *out << limit.name;
}

class HelperJobEditsAtAnInotifyLimit : public HelperJobEditsTest,
                                       public ::testing::WithParamInterface<InotifyLimit> {
protected:
    void StartAtTheLimit(int value = 0)
    {
        helper.SetLauncher(
            {"/usr/bin/unshare", "--user", "--map-root-user", "--", "/bin/sh", "-c",
             "echo " + std::to_string(value) + " >/proc/sys/user/" + GetParam().setting + " && exec \"$@\"",
             "sh"});
        for (const char* job : {"912", "913", "914"})
            service->AddJobWithContent(job, "notes", "notes.txt");
        Start();
    }

    // Sets the limit in the helper's user namespace; false when that failed.
    bool SetTheLimit(int value)
    {
        const std::string userNamespace = "/proc/" + std::to_string(helper.Pid()) + "/ns/user";
        travok::testing::ChildProcess setter([&](travok::testing::ChildProcess::Side&) {
            const int entered = ::open(userNamespace.c_str(), O_RDONLY | O_CLOEXEC);
            if (entered < 0 || ::setns(entered, CLONE_NEWUSER) != 0)
                return 1;
            std::ofstream(std::string("/proc/sys/user/") + GetParam().setting) << value << "\n";
            return 0;
        });
        return setter.Wait() == 0;
    }

    // An editor in the helper's user namespace, as the user's editors are, and dumpable (whatever the
    // test process is), so that the look through /proc sees into it.
    int SaveSeenByTheLook(travok::testing::ChildProcess::Side& child, const std::string& file)
    {
        const std::string userNamespace = "/proc/" + std::to_string(helper.Pid()) + "/ns/user";
        const int entered = ::open(userNamespace.c_str(), O_RDONLY | O_CLOEXEC);
        if (entered < 0 || ::setns(entered, CLONE_NEWUSER) != 0 || ::prctl(PR_SET_DUMPABLE, 1) != 0)
            return 1;
        return SaveThroughAnUnnamedFile(child, file, "my second save");
    }
};

std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Where the user's inotify instances or watches are used up, the job's folder cannot be watched: one
// error line names the cause, not one per edit, and the unnamed files there are looked for through the
// descriptors of the user's processes. Once the limit allows, the next request watches the folders
// again: an unnamed file that a hidden editor (not dumpable) saves into is heard of, which the look
// could not see.
TEST_P(HelperJobEditsAtAnInotifyLimit, TheWatchComesBackOnceTheLimitAllows)
{
    StartAtTheLimit();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("912", "notes.txt")).body, "{\"status\":true}");
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("913", "notes.txt")).body, "{\"status\":true}");
    const std::string said = std::string("cannot be watched (") + GetParam().cause + ")";
    EXPECT_EQ(CountOf(Log(), said), 1u) << Log();
    EXPECT_EQ(CountOf(Log(), "cannot be watched ("), 1u) << Log();

    const std::string seen = Downloads() + "/912/notes.txt";
    Save(seen, "my first save");
    travok::testing::ChildProcess editor(
        [&](travok::testing::ChildProcess::Side& child) { return SaveSeenByTheLook(child, seen); });
    ASSERT_TRUE(editor.AwaitReady());
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("912", *service)).body,
              StillBeingSavedReply(seen, "an unnamed file"));
    EXPECT_EQ(ContentOf(seen), "my first save");
    ASSERT_EQ(editor.Wait(), 0);
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("912", *service)).body, "{\"status\":true}");
    EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "my second save");

    ASSERT_TRUE(SetTheLimit(128));
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("914", "notes.txt")).body, "{\"status\":true}");
    const std::string hidden = Downloads() + "/913/notes.txt";
    SaveRested(hidden, "my first save");
    travok::testing::ChildProcess hiddenEditor([&](travok::testing::ChildProcess::Side& child) {
        if (::prctl(PR_SET_DUMPABLE, 0) != 0)
            return 1;
        return SaveThroughAnUnnamedFile(child, hidden, "my second save");
    });
    ASSERT_TRUE(hiddenEditor.AwaitReady());
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("913", *service)).body,
              StillBeingSavedReply(hidden, "an unnamed file"));
    EXPECT_EQ(ContentOf(hidden), "my first save");
    EXPECT_EQ(CountOf(Log(), "cannot be watched ("), 1u) << Log();
}

// The job's folder renamed aside and a copy put in its place while an editor saves into an unnamed file
// there, which it links in at the job's path: the save is found in the folder renamed aside, though no
// watch tells the helper that it had the path.
TEST_P(HelperJobEditsAtAnInotifyLimit, AnUnnamedFileInTheFolderRenamedAsideIsFound)
{
    StartAtTheLimit();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("912", "notes.txt")).body, "{\"status\":true}");
    const std::string folder = Downloads() + "/912";
    const std::string opened = folder + "/notes.txt";
    SaveRested(opened, "my first save");
    travok::testing::ChildProcess editor(
        [&](travok::testing::ChildProcess::Side& child) { return SaveSeenByTheLook(child, opened); });
    ASSERT_TRUE(editor.AwaitReady());
    fs::rename(folder, folder + ".old");
    fs::copy(folder + ".old", folder, fs::copy_options::recursive);

    const std::size_t requests = service->Received().size();
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("912", *service)).body,
              StillBeingSavedReply(opened, "an unnamed file"));
    EXPECT_EQ(service->Received().size(), requests) << "something was sent";
    ASSERT_EQ(editor.Wait(), 0);
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("912", *service)).body, "{\"status\":true}");
    EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "my second save");
}

// An editor that reaches the job's folder through another path (the documents bind-mounted elsewhere)
// saves into an unnamed file there: it is the job's folder all the same.
TEST_P(HelperJobEditsAtAnInotifyLimit, AnUnnamedFileMadeThroughAnotherPathToTheFolderIsFound)
{
    const std::string documents = helper.DocumentsFolder();
    const travok::testing::TemporaryFolder alias("fix-i84-watch-alias");
    travok::testing::RunInPrivateMounts(
        [&](std::string& outDenied) {
            return travok::testing::MountStep(
                ::mount(documents.c_str(), alias.Path().c_str(), nullptr, MS_BIND, nullptr) == 0,
                "binding " + documents, outDenied);
        },
        [&] {
            StartAtTheLimit();
            ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("912", "notes.txt")).body,
                      "{\"status\":true}");
            const std::string opened = Downloads() + "/912/notes.txt";
            SaveRested(opened, "my first save");
            const std::string throughAlias = alias.Path() + opened.substr(documents.size());
            travok::testing::ChildProcess editor([&](travok::testing::ChildProcess::Side& child) {
                return SaveSeenByTheLook(child, throughAlias);
            });
            ASSERT_TRUE(editor.AwaitReady());

            EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("912", *service)).body,
                      StillBeingSavedReply(opened, "an unnamed file"));
            ASSERT_EQ(editor.Wait(), 0);
            EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("912", *service)).body, "{\"status\":true}");
            EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "my second save");
        });
}

INSTANTIATE_TEST_SUITE_P(
    Limits, HelperJobEditsAtAnInotifyLimit,
    ::testing::Values(
        InotifyLimit{"Instances", "max_inotify_instances",
                     "this user's inotify instances are used up: fs.inotify.max_user_instances"},
        InotifyLimit{"Watches", "max_inotify_watches",
                     "this user's inotify watches are used up: fs.inotify.max_user_watches"}),
    [](const ::testing::TestParamInfo<InotifyLimit>& info) { return std::string(info.param.name); });

class HelperJobFolderReplacedAtTheWatchLimit : public HelperJobEditsAtAnInotifyLimit {};

// The watched job folder renamed aside and a copy put in its place once the user's watches are used up:
// the copy cannot be watched, so the helper says why and looks for unnamed files in it through the
// processes' descriptors, and finds the save that an editor writes there.
TEST_P(HelperJobFolderReplacedAtTheWatchLimit, IsLookedAtThroughTheProcesses)
{
    StartAtTheLimit(1000);
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("912", "notes.txt")).body, "{\"status\":true}");
    const std::string folder = Downloads() + "/912";
    const std::string opened = folder + "/notes.txt";
    SaveRested(opened, "my first save");
    ASSERT_TRUE(SetTheLimit(0));
    fs::rename(folder, folder + ".old");
    fs::copy(folder + ".old", folder, fs::copy_options::recursive);
    travok::testing::ChildProcess editor(
        [&](travok::testing::ChildProcess::Side& child) { return SaveSeenByTheLook(child, opened); });
    ASSERT_TRUE(editor.AwaitReady());

    const std::size_t requests = service->Received().size();
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("912", *service)).body,
              StillBeingSavedReply(opened, "an unnamed file"));
    EXPECT_EQ(service->Received().size(), requests) << "something was sent";
    EXPECT_EQ(CountOf(Log(), std::string("cannot be watched (") + GetParam().cause + ")"), 1u) << Log();
    ASSERT_EQ(editor.Wait(), 0);
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("912", *service)).body, "{\"status\":true}");
    EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "my second save");
    EXPECT_EQ(CountOf(Log(), "cannot be watched ("), 1u) << Log();
}

INSTANTIATE_TEST_SUITE_P(
    Limits, HelperJobFolderReplacedAtTheWatchLimit,
    ::testing::Values(InotifyLimit{"Watches", "max_inotify_watches",
                                   "this user's inotify watches are used up: fs.inotify.max_user_watches"}),
    [](const ::testing::TestParamInfo<InotifyLimit>& info) { return std::string(info.param.name); });

// How a job's folder is replaced by a copy (another inode) while its editor saves into an unnamed file
// there: a backup tool that restores it keeps the folder it replaces, a file manager's copy-and-delete
// move removes it.
struct FolderReplacement {
    const char* name;
    bool keepsTheReplaced;
};

void PrintTo(const FolderReplacement& replacement, std::ostream* out)
{
    *out << replacement.name;
}

class HelperJobFolderReplacedByACopy : public HelperJobEditsTest,
                                       public ::testing::WithParamInterface<FolderReplacement> {};

// The save begun in the folder before is linked in at the job's path, into the copy: the helper
// watches the folder by its path, and the unnamed file heard of before the folder was replaced is still
// a save in progress. Once it has taken the file's place in the copy, the replace sends it.
TEST_P(HelperJobFolderReplacedByACopy, IsWatchedAgainAndKeepsTheSaveBegunBefore)
{
    service->AddJobWithContent("912", "notes", "notes.txt");
    Start();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("912", "notes.txt")).body, "{\"status\":true}");
    const std::string folder = Downloads() + "/912";
    const std::string opened = folder + "/notes.txt";
    SaveRested(opened, "my first save");
    helpertest::SaveThroughTemporaryFile save(opened, helpertest::SaveThroughTemporaryFile::Kind::kUnnamed,
                                              "my second save");
    ASSERT_TRUE(save.IsWriting());
    fs::copy(folder, folder + ".copy", fs::copy_options::recursive);
    if (GetParam().keepsTheReplaced)
        fs::rename(folder, Downloads() + "/912.replaced");
    else
        fs::remove_all(folder);
    fs::rename(folder + ".copy", folder);

    const std::size_t requests = service->Received().size();
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("912", *service)).body,
              StillBeingSavedReply(opened, "an unnamed file"));
    EXPECT_EQ(service->Received().size(), requests) << "something was sent";
    EXPECT_EQ(ContentOf(opened), "my first save");

    ASSERT_TRUE(save.Finish());
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("912", *service)).body, "{\"status\":true}");
    EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "my second save");
}

INSTANTIATE_TEST_SUITE_P(Replacements, HelperJobFolderReplacedByACopy,
                         ::testing::Values(FolderReplacement{"Restored", true},
                                           FolderReplacement{"MovedByCopyAndDelete", false}),
                         [](const ::testing::TestParamInfo<FolderReplacement>& info) {
                             return std::string(info.param.name);
                         });

// What another program leaves in a job's folder that looks like an unnamed file being written and is
// none: an unnamed file written once and then left alone while its program holds it (root's too), a
// file named like an unnamed one ("#<digits>") read and removed, and a document saved through an unnamed
// file that its program keeps open. Each in a process of its own, which holds what it opened until the
// test ends; false when it could not be done.
struct LeftLikeAnUnnamedSave {
    const char* name;
    std::function<bool(const std::string& folder, const std::string& document)> leave;
    // An unnamed file written just now is a save in progress until it has rested.
    bool restsFirst;
};

void PrintTo(const LeftLikeAnUnnamedSave& left, std::ostream* out)
{
    *out << left.name;
}

bool WriteAll(int file, const std::string& text)
{
    return ::write(file, text.data(), text.size()) == ssize_t(text.size());
}

bool HoldAnUnnamedFileWrittenOnce(const std::string& folder, const std::string&)
{
    const int file = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    return file >= 0 && WriteAll(file, "a cache");
}

bool ReadAndRemoveAFileNamedLikeOne(const std::string& folder, const std::string&)
{
    const std::string named = folder + "/#4711";
    Save(named, "the user's");
    return ContentOf(named) == "the user's" && ::unlink(named.c_str()) == 0;
}

// A log that its program named like an unnamed file, removed while the program holds it and writes on.
bool WriteOnAFileNamedLikeOneRemoved(const std::string& folder, const std::string&)
{
    const std::string named = folder + "/#77";
    const int file = ::open(named.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0 || ::unlink(named.c_str()) != 0 || !WriteAll(file, "a line\n"))
        return false;
    std::thread([file] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            WriteAll(file, "a line\n");
        }
    }).detach();
    return true;
}

bool SaveThroughAnUnnamedFileAndKeepItOpen(const std::string& folder, const std::string& document)
{
    const int file = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    const std::string linked = folder + "/.saving";
    if (file < 0 || !WriteAll(file, "my second save")
        || ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(file)).c_str(), AT_FDCWD, linked.c_str(),
                    AT_SYMLINK_FOLLOW)
               != 0
        || ::rename(linked.c_str(), document.c_str()) != 0)
        return false;
    // Saved a while ago, as a document left open in its program is.
    const timespec earlier[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 10, 0}};
    return ::futimens(file, earlier) == 0;
}

class HelperJobFolderLeftLikeAnUnnamedSave : public HelperJobEditsTest,
                                             public ::testing::WithParamInterface<LeftLikeAnUnnamedSave> {};

// An unnamed file that has rested is no save in progress, nor is what was never one: the replace sends
// the file and the job leaves the edit.
TEST_P(HelperJobFolderLeftLikeAnUnnamedSave, IsNoSaveInProgress)
{
    service->AddJobWithContent("912", "notes", "notes.txt");
    Start();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("912", "notes.txt")).body, "{\"status\":true}");
    const std::string folder = Downloads() + "/912";
    const std::string opened = folder + "/notes.txt";
    SaveRested(opened, "my second save");
    travok::testing::ChildProcess program([&](travok::testing::ChildProcess::Side& child) {
        if (!GetParam().leave(folder, opened))
            return 1;
        child.ReadyAndWait();
        return 0;
    });
    ASSERT_TRUE(program.AwaitReady());
    if (GetParam().restsFirst)
        std::this_thread::sleep_for(std::chrono::milliseconds(3200));

    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("912", *service)).body, "{\"status\":true}");
    EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "my second save");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?912").body, "{\"status\":false}");
    EXPECT_EQ(program.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HelperJobFolderLeftLikeAnUnnamedSave,
    ::testing::Values(
        LeftLikeAnUnnamedSave{"UnnamedFileWrittenOnce", HoldAnUnnamedFileWrittenOnce, true},
        LeftLikeAnUnnamedSave{"NamedLikeOneRemovedAndWrittenOn", WriteOnAFileNamedLikeOneRemoved, false},
        LeftLikeAnUnnamedSave{"NamedLikeOneReadAndRemoved", ReadAndRemoveAFileNamedLikeOne, false},
        LeftLikeAnUnnamedSave{"DocumentSavedThroughOneKeptOpen", SaveThroughAnUnnamedFileAndKeepItOpen,
                              false}),
    [](const ::testing::TestParamInfo<LeftLikeAnUnnamedSave>& info) { return std::string(info.param.name); });

// Four programs open files without pause in the folder of job 913: the kernel's queue of the helper's
// events overflows (at first while the helper is stopped) and goes on overflowing. The answer for job
// 912 comes while they go on, and its folder's watch tells what the flood did not: an unnamed file that
// a hidden editor (not dumpable) saves into there is heard of.
TEST_F(HelperJobEditsTest, AFloodInAnotherJobsFolderHoldsUpNoAnswerAndHidesNoSave)
{
    helper.RunAsUnprivilegedUser();
    ASSERT_NO_FATAL_FAILURE(EditThreeJobsAndStopTheHelper());
    std::atomic<bool> flooding{true};
    std::vector<std::thread> flood;
    for (int program = 0; program < 4; ++program)
        flood.emplace_back([&, program] {
            const std::string file = Downloads() + "/913/db-" + std::to_string(program) + ".wal";
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (flooding && std::chrono::steady_clock::now() < end) {
                const int opened = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (opened >= 0)
                    ::close(opened);
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    helper.Signal(SIGCONT);
    // A request that reads the events that came: the overflow among them.
    service->AddJobWithContent("915", "more", "more.txt");
    EXPECT_EQ(Send("POST", "/api/v1/editJob", EditBody("915", "more.txt")).body, "{\"status\":true}");
    const std::string opened = Downloads() + "/912/notes.txt";
    SaveRested(opened, "my first save");
    travok::testing::ChildProcess editor([&](travok::testing::ChildProcess::Side& child) {
        if (!travok::testing::BecomeUnprivilegedUser() || ::prctl(PR_SET_DUMPABLE, 0) != 0)
            return 1;
        return SaveThroughAnUnnamedFile(child, opened, "my second save");
    });
    ASSERT_TRUE(editor.AwaitReady());

    const std::string answer = Send("POST", "/api/v1/replaceJob", Body("912", *service)).body;
    const bool answeredDuringTheFlood = flooding;
    flooding = false;
    for (std::thread& program : flood)
        program.join();
    EXPECT_TRUE(answeredDuringTheFlood);
    EXPECT_EQ(answer, StillBeingSavedReply(opened, "an unnamed file"));
    EXPECT_EQ(ContentOf(opened), "my first save");
}

// A save through a temporary file that begins after the upload and before the service's answer: the
// service has the save before it, and the new one, which takes the file's place later, finds the job
// still in edit and its file where its editor left it.
TEST_F(HelperJobEditsTest, ASaveBegunBeforeTheServiceAnswersKeepsTheJobInEdit)
{
    service->AddJobWithContent("300", "server", "r.odt");
    Start();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("300", "r.odt")).body, "{\"status\":true}");
    const std::string opened = Downloads() + "/300/r.odt";
    Save(opened, "my first save");
    StandInFailure held;
    held.method = "POST";
    held.path = "/api/v1/job/300";
    held.status = 200;
    held.body = "{\"status\":true}";
    held.hold = true;
    held.times = 1;
    service->SetFailure(held);
    auto replace = StartReplace300();
    ASSERT_TRUE(WaitForUploadOf300(kLargeSave, replace)) << replace.get().body;
    helpertest::SaveThroughTemporaryFile save(opened, helpertest::SaveThroughTemporaryFile::Kind::kNamed,
                                              "my second save");
    ASSERT_TRUE(save.IsWriting());
    service->ReleaseHeldAnswers();

    EXPECT_EQ(replace.get().body,
              StillBeingSavedReply(opened, save.ShownName(), "the web service got the save before it"));
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":true}");
    EXPECT_TRUE(NamesIn(Trash()).empty());
    ASSERT_TRUE(save.Finish());
    EXPECT_EQ(ContentOf(opened), "my second save");
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body, "{\"status\":true}");
    EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "my second save");
}

// An office suite keeps the document it shows open for writing: a document saved and then left alone is
// no save in progress, and the replace sends it while the suite still holds it.
TEST_F(HelperJobEditsTest, ADocumentHeldOpenForWritingIsSentOnceItRests)
{
    service->AddJobWithContent("300", "server", "r.odt");
    Start();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("300", "r.odt")).body, "{\"status\":true}");
    const std::string opened = Downloads() + "/300/r.odt";
    Save(opened, "my edits");
    helpertest::DocumentHeldOpen office(opened);
    ASSERT_TRUE(office.IsOpen());

    ASSERT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body, "{\"status\":true}");
    const auto upload = service->Received().back();
    ASSERT_EQ(upload.FileParts().size(), 1u);
    EXPECT_EQ(ContentOf(upload.FileParts().front().savedPath), "my edits");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":false}");
    EXPECT_EQ(NamesIn(Trash()), std::vector<std::string>{"r.odt"});
}

// "Save As" in another format beside the job's file: the file is still the download, so a replace
// would send the download back and drop the edits. It is refused, naming the save, and changes
// nothing; an editor's lock and backup files beside an unchanged file are no saves, and a changed file
// is sent whatever lies beside it.
TEST_F(HelperJobEditsTest, ASaveBesideTheUnchangedFileIsNamedAndNothingIsSent)
{
    service->AddJobWithContent("300", "the download", "report.doc");
    service->AddJobWithContent("301", "the download", "notes.doc");
    Start();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("300", "report.doc")).body, "{\"status\":true}");
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("301", "notes.doc")).body, "{\"status\":true}");
    const std::string folder = Downloads() + "/300";
    Save(folder + "/report.odt", "my edits in another format");
    Save(folder + "/.~lock.report.odt#", "the office suite's lock");
    const std::size_t requests = service->Received().size();

    EXPECT_EQ(
        Send("POST", "/api/v1/replaceJob", Body("300", *service)).body,
        ErrorReply("Failed to replace job: report.doc is unchanged since it was downloaded; report.odt was "
                   "saved beside it: save your changes as report.doc, in its own format, then replace "
                   "the job again."));
    EXPECT_EQ(service->Received().size(), requests) << "something was sent";
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":true}");
    EXPECT_TRUE(NamesIn(Trash()).empty());
    EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{".~lock.report.odt#", "report.doc", "report.odt"}));

    Save(folder + "/report.doc", "my edits in its own format");
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body, "{\"status\":true}");
    EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath),
              "my edits in its own format");

    Save(Downloads() + "/301/.~lock.notes.doc#", "the office suite's lock");
    Save(Downloads() + "/301/notes.doc~", "a backup");
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("301", *service)).body, UnchangedReply("notes.doc"));
    EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "the download");
}

// A "Save As" under a name that is no UTF-8 text is a save beside the unchanged file all the same: it is
// named, its odd bytes escaped, and nothing is sent.
TEST_F(HelperJobEditsTest, ASaveBesideUnderANameThatIsNoTextIsNamed)
{
    service->AddJobWithContent("300", "the download", "report.doc");
    Start();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("300", "report.doc")).body, "{\"status\":true}");
    Save(Downloads() + "/300/bad\xFFname.odt", "my edits in another format");
    const std::size_t requests = service->Received().size();

    EXPECT_EQ(
        Send("POST", "/api/v1/replaceJob", Body("300", *service)).body,
        ErrorReply("Failed to replace job: report.doc is unchanged since it was downloaded; "
                   "bad\\\\xFFname.odt was saved beside it: save your changes as report.doc, in its own "
                   "format, then replace the job again."));
    EXPECT_EQ(service->Received().size(), requests) << "something was sent";
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":true}");
}

// Other programs keep files of their own beside a document: Windows its thumbnails and folder settings
// (in a shared folder), JetBrains' editors their safe-write files, and LibreOffice and GIO leave their
// temporary files behind when they are killed. None of them is a "Save As": the unchanged file beside
// them is sent, saying so. Nor is the temporary file that a first save is still written into: the file
// is still being saved.
TEST_F(HelperJobEditsTest, OtherProgramsFilesBesideAnUnchangedFileAreNoSaves)
{
    service->AddJobWithContent("300", "the download", "report.doc");
    service->AddJobWithContent("301", "the download", "notes.doc");
    Start();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("300", "report.doc")).body, "{\"status\":true}");
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("301", "notes.doc")).body, "{\"status\":true}");
    const std::string report = Downloads() + "/300/report.doc";
    helpertest::SaveThroughTemporaryFile firstSave(report, helpertest::SaveThroughTemporaryFile::Kind::kNamed,
                                                   "my first save");
    ASSERT_TRUE(firstSave.IsWriting());
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body,
              StillBeingSavedReply(report, firstSave.ShownName()));

    const std::string folder = Downloads() + "/301";
    for (const std::string name : {"Thumbs.db", "desktop.ini", "notes.doc___jb_tmp___",
                                   "notes.doc___jb_old___", "lu4711k2x9.tmp", ".goutputstream-X1Y2Z3"})
        SaveRested(folder + "/" + name, "not a save");
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("301", *service)).body, UnchangedReply("notes.doc"));
    EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "the download");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?301").body, "{\"status\":false}");
}

class HelperProgramsOwnFilesBeingWritten : public HelperJobEditsTest,
                                           public ::testing::WithParamInterface<std::string> {};

// Programs rewrite their own files beside a document and hold them open while they do: Windows its
// thumbnails and folder settings, LibreOffice its lock, an editor its backup. None of them is a save of
// the document: the edited file beside them is sent.
TEST_P(HelperProgramsOwnFilesBeingWritten, AreNoSaveInProgress)
{
    service->AddJobWithContent("300", "the download", "report.txt");
    Start();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("300", "report.txt")).body, "{\"status\":true}");
    const std::string opened = Downloads() + "/300/report.txt";
    SaveRested(opened, "my edits");
    helpertest::FileKeptWriting program(Downloads() + "/300/" + GetParam());
    ASSERT_TRUE(program.IsOpen());

    ASSERT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body, "{\"status\":true}");
    EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "my edits");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":false}");
}

INSTANTIATE_TEST_SUITE_P(Files, HelperProgramsOwnFilesBeingWritten,
                         ::testing::Values("Thumbs.db", "desktop.ini", ".~lock.report.txt#", "report.txt~"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (const char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// A pipe that a viewer listens on, or a folder, beside the unchanged file is no "Save As": the file is
// sent, saying that it is unchanged.
TEST_F(HelperJobEditsTest, APipeOrAFolderBesideAnUnchangedFileIsNoSave)
{
    service->AddJobWithContent("300", "the download", "report.doc");
    service->AddJobWithContent("301", "the download", "notes.doc");
    Start();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("300", "report.doc")).body, "{\"status\":true}");
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("301", "notes.doc")).body, "{\"status\":true}");
    ASSERT_EQ(::mkfifo((Downloads() + "/300/viewer-pipe").c_str(), 0600), 0);
    fs::create_directory(Downloads() + "/301/images");

    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body, UnchangedReply("report.doc"));
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("301", *service)).body, UnchangedReply("notes.doc"));
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?301").body, "{\"status\":false}");
}

// A writer that holds the file open and pauses in the middle of its save for longer than the rest
// before the upload (an export that computes between its parts): the half it wrote was sent, but the
// file is not taken for sent while its writer holds it and writes on. The job stays in edit, the file
// where its writer finishes it. Five seconds: longer than the rest.
TEST_F(HelperJobEditsTest, AWriterThatPausesLongerThanTheRestKeepsTheJobInEdit)
{
    service->AddJobWithContent("300", "server", "r.txt");
    Start();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("300", "r.txt")).body, "{\"status\":true}");
    const std::string opened = Downloads() + "/300/r.txt";
    helpertest::SlowInPlaceSave save(opened, {"LongPause", 2, 50000, std::chrono::seconds(5)});
    ASSERT_TRUE(save.WaitForPieces(1));

    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body,
              ErrorReply("Failed to replace job: the file " + opened
                         + " changed while it was sent: replace it again."));
    save.Finish();
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":true}");
    EXPECT_TRUE(NamesIn(Trash()).empty());
    EXPECT_TRUE(ContentOf(opened) == save.Content()) << "the save was disturbed";
}

// A "Save As" into another folder (LibreOffice offers the Documents folder when a document is saved in
// its own format) leaves the edited file as it was downloaded: the replace sends it as it is, and says
// that it is unchanged, so that the page can ask the user.
TEST_F(HelperJobEditsTest, AnUnchangedFileIsSentSayingSo)
{
    service->AddJobWithContent("300", "the download", "report.docx");
    Start();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("300", "report.docx")).body, "{\"status\":true}");

    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body, UnchangedReply("report.docx"));
    EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "the download");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":false}");
    EXPECT_EQ(NamesIn(Trash()), std::vector<std::string>{"report.docx"});
}

// A service that answers before it has read the whole upload, and closes, never had the file: the
// replace is no success, the save stays in edit and nothing goes to the Trash.
TEST_F(HelperJobEditsTest, AnAnswerBeforeTheWholeFileIsNoSuccess)
{
    const std::string opened = EditJob300WithALargeSave();
    ASSERT_FALSE(HasFailure());
    StandInFailure early;
    early.method = "POST";
    early.path = "/api/v1/job/300";
    early.status = 200;
    early.body = "{\"status\":true}";
    early.answerAfterBytes = 64 * 1024;
    early.times = 1;
    service->SetFailure(early);

    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body,
              ErrorReply("Failed to replace job: The server answered before it got the whole request body"));
    EXPECT_FALSE(service->Received().back().complete);
    EXPECT_TRUE(ContentOf(opened) == std::string(kLargeSave, 'O')) << "the save left its path";
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":true}");
    EXPECT_TRUE(NamesIn(Trash()).empty());

    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body, "{\"status\":true}");
    EXPECT_TRUE(service->Received().back().complete);
}

// A token goes into a header line of the requests to the web service: one with a line end, which
// would add header lines of the caller's choosing, is refused before anything is sent.
TEST_F(HelperJobEditsTest, ATokenWithALineEndIsRefused)
{
    service->AddJobWithContent("1", "server", "r.pdf");
    Start();
    const std::string body =
        "{\"jobId\":\"1\",\"jobName\":\"r.pdf\",\"token\":\"secret\\r\\nX-Injected: yes\","
        "\"twsUrl\":"
        + JsonText(service->Url()) + "}";
    EXPECT_EQ(
        Send("POST", "/api/v1/editJob", body).body,
        ErrorReply("Failed to edit job: invalid parameters list (the token holds a control character)"));
    EXPECT_TRUE(service->Received().empty());
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?1").body, "{\"status\":false}");
}

// Two web services with a job 4711 each: the job in edit is the one of the service it came from.
TEST_F(HelperJobEditsTest, AJobInEditBelongsToTheServiceItCameFrom)
{
    travok::testing::WebServiceStandInOptions options;
    options.token = "secret";
    WebServiceStandIn test(options);
    service->AddJobWithContent("4711", "production", "r.pdf");
    test.AddJobWithContent("4711", "test", "r.pdf");
    Start();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("4711", "r.pdf")).body, "{\"status\":true}");
    const std::string opened = Downloads() + "/4711/r.pdf";
    Save(opened, "my edits for production");

    const std::string refusal =
        ErrorReply("Job 4711 is in edit for " + service->Url() + ", not for " + test.Url() + ".");
    EXPECT_EQ(Send("POST", "/api/v1/editJob", Body("4711", test, ",\"jobName\":\"r.pdf\"")).body, refusal);
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("4711", test)).body, refusal);
    EXPECT_EQ(Send("POST", "/api/v1/cancelEditJob?4711", "{\"twsUrl\":" + JsonText(test.Url()) + "}").body,
              refusal);
    EXPECT_TRUE(test.Received().empty()) << "the test service was asked";
    EXPECT_EQ(ContentOf(opened), "my edits for production");
    EXPECT_TRUE(NamesIn(Trash()).empty());
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?4711").body, "{\"status\":true}");

    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("4711", *service)).body, "{\"status\":true}");
    EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "my edits for production");
    EXPECT_EQ(Send("POST", "/api/v1/editJob", Body("4711", test, ",\"jobName\":\"r.pdf\"")).body,
              "{\"status\":true}");
    EXPECT_EQ(ContentOf(opened), "test");
    EXPECT_EQ(Send("POST", "/api/v1/cancelEditJob?4711", "{\"twsUrl\":" + JsonText(test.Url()) + "}").body,
              "{\"status\":true}");
}

// Documents on a file system of their own where the user may not make a Trash (its root is root's):
// nothing of the user's is deleted, and a new edit never goes inside the earlier job folder.
TEST_F(HelperJobEditsTest, WithoutATrashTheEditIsNeverDeletedNorNested)
{
    // Large enough for the download's free-space reserve; a tmpfs takes memory only for what it holds.
    travok::testing::RunOnSmallFileSystem(std::size_t(2) << 30, [&](const std::string& disk) {
        const std::string documents = DocumentsOn(disk);
        travok::testing::HandOverToUnprivilegedUser(documents);
        helper.RunAsUnprivilegedUser();
        service->AddJobWithContent("11", "server", "r.pdf");
        Start();
        ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("11", "r.pdf")).body, "{\"status\":true}");
        const std::string folder = documents + "/VelmoraTravokDocuments/11";
        Save(folder + "/r.pdf", "my edits");

        EXPECT_EQ(
            Send("POST", "/api/v1/cancelEditJob?11").body,
            ErrorReply("Failed to cancel the edit of job 11: " + folder
                       + "/r.pdf could not go to the Trash, so it is left where it is and the job stays in "
                         "edit."));
        EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?11").body, "{\"status\":true}");
        EXPECT_EQ(
            Send("POST", "/api/v1/editJob", EditBody("11", "r.pdf")).body,
            ErrorReply("Failed to edit job 11: its earlier folder " + folder
                       + " could not go to the Trash and is left as it is: move it away, then edit again."));
        EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"r.pdf"});
        EXPECT_EQ(ContentOf(folder + "/r.pdf"), "my edits");
        EXPECT_NE(
            Log().find("[ERROR] Failed to move " + folder + "/r.pdf to the Trash: it is left where it is"),
            std::string::npos)
            << Log();

        // The service takes the edit; the file stays the user's.
        EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("11", *service)).body, "{\"status\":true}");
        EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "my edits");
        EXPECT_EQ(ContentOf(folder + "/r.pdf"), "my edits");
        EXPECT_NE(Log().find("[ERROR] The replaced file " + folder
                             + "/r.pdf could not go to the Trash: it is "
                               "left where it is"),
                  std::string::npos)
            << Log();
    });
}

// Documents bind-mounted from a folder of the file system that holds the home Trash: no rename crosses
// the mount, so the Trash at the top of the mount takes what the home Trash cannot. Cancels and new
// edits of a job work as anywhere else.
TEST_F(HelperJobEditsTest, DocumentsBindMountedFromTheHomeTrashsFileSystemHaveATrashOfTheirOwn)
{
    const std::string documents = helper.DocumentsFolder();
    const std::string elsewhere = helper.Home() + "/elsewhere";
    fs::create_directories(elsewhere);
    travok::testing::RunInPrivateMounts(
        [&](std::string& outDenied) {
            return travok::testing::MountStep(
                ::mount(elsewhere.c_str(), documents.c_str(), nullptr, MS_BIND, nullptr) == 0,
                "binding " + elsewhere, outDenied);
        },
        [&] {
            service->AddJobWithContent("11", "server", "r.pdf");
            Start();
            const std::string folder = Downloads() + "/11";
            const std::string trash = documents + "/.Trash-" + std::to_string(::getuid());
            ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("11", "r.pdf")).body, "{\"status\":true}");
            Save(folder + "/r.pdf", "my first edits");
            EXPECT_EQ(Send("POST", "/api/v1/cancelEditJob?11").body, "{\"status\":true}");
            EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?11").body, "{\"status\":false}");
            EXPECT_EQ(ContentOf(trash + "/files/r.pdf"), "my first edits");
            EXPECT_NE(ContentOf(trash + "/info/r.pdf.trashinfo").find("\nPath=" + folder + "/r.pdf\n"),
                      std::string::npos);

            // An edit whose earlier folder holds a save: the folder goes to the Trash too.
            ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("11", "r.pdf")).body, "{\"status\":true}");
            Save(folder + "/r.odt", "saved beside");
            EXPECT_EQ(Send("POST", "/api/v1/editJob", EditBody("11", "r.pdf")).body, "{\"status\":true}");
            EXPECT_EQ(ContentOf(trash + "/files/11/r.odt"), "saved beside");
            EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"r.pdf"});
            EXPECT_TRUE(NamesIn(Trash()).empty()) << "the home Trash took something";
        });
}

// On a full disk the Trash can take an item but not its note, without which nothing puts the item
// back: the item stays where it is, and each answer says what happened. A cancel fails with the job
// in edit, a replace that the service took leaves the file at its path, and a start leaves the last
// run's folder.
TEST_F(HelperJobEditsTest, OnAFullDiskNothingGoesToTheTrashWithoutItsNote)
{
    // Large enough for the download's free-space reserve; a tmpfs takes memory only for what it holds.
    travok::testing::RunOnSmallFileSystem(std::size_t(2) << 30, [&](const std::string& disk) {
        const std::string documents = DocumentsOn(disk);
        const std::string trash = disk + "/.Trash-" + std::to_string(::getuid());
        fs::create_directories(trash + "/files");
        fs::create_directories(trash + "/info");
        fs::permissions(trash, fs::perms::owner_all, fs::perm_options::replace);
        service->AddJobWithContent("1", "server 1", "r.pdf");
        service->AddJobWithContent("2", "server 2", "r.pdf");
        Start();
        ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("1", "r.pdf")).body, "{\"status\":true}");
        ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("2", "r.pdf")).body, "{\"status\":true}");
        const std::string folder = documents + "/VelmoraTravokDocuments";
        Save(folder + "/1/r.pdf", "edit 1");
        Save(folder + "/2/r.pdf", "edit 2");
        travok::testing::FillSmallFileSystem(disk);

        EXPECT_EQ(Send("POST", "/api/v1/cancelEditJob?2").body,
                  ErrorReply("Failed to cancel the edit of job 2: " + folder
                             + "/2/r.pdf could not go to the Trash, so it is left where it is and the job "
                               "stays in edit."));
        EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?2").body, "{\"status\":true}");
        EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("1", *service)).body, "{\"status\":true}");
        EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "edit 1");
        EXPECT_NE(Log().find("[ERROR] The replaced file " + folder
                             + "/1/r.pdf could not go to the Trash: it is left where it is"),
                  std::string::npos)
            << Log();
        EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"1", "1/r.pdf", "2", "2/r.pdf"}));
        EXPECT_EQ(ContentOf(folder + "/1/r.pdf"), "edit 1");
        EXPECT_EQ(ContentOf(folder + "/2/r.pdf"), "edit 2");
        EXPECT_EQ(NamesIn(trash), (std::vector<std::string>{"files", "info"}));

        ASSERT_EQ(Send("POST", "/api/v1/exit").body, "{\"status\":true}");
        ASSERT_EQ(helper.WaitForExit(10000), 0);
        HelperProcess restarted;
        restarted.UseHomeOf(helper);
        restarted.SetEnvironment("TRAVOK_HELPER_SELECTJOB1", "");
        ASSERT_TRUE(restarted.Start());
        EXPECT_NE(restarted.WaitUntilServing(), 0) << restarted.StandardError();
        EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"1", "1/r.pdf", "2", "2/r.pdf"}));
        EXPECT_EQ(NamesIn(trash), (std::vector<std::string>{"files", "info"}));
        const std::string log = ContentOf(restarted.LogPath());
        EXPECT_NE(log.find("[ERROR] Failed to remove " + folder), std::string::npos) << log;
        EXPECT_EQ(log.find("went to the Trash"), std::string::npos) << log;
    });
}

// Documents on a share where a symbolic link can be made but not read back (sshfs on some servers): the
// upload could not open the file through a link, and sends a copy instead, as where no link can be
// made. The upload's hidden folder goes with it.
TEST_F(HelperJobEditsTest, OnAShareWhoseLinksCannotBeReadBackACopyIsSent)
{
    travok::testing::RunOnFileSystemWithUnreadableLinks([&](const std::string& share) {
        const std::string folder = DocumentsOn(share) + "/VelmoraTravokDocuments";
        service->AddJobWithContent("5050", "server", "report.txt");
        Start();
        ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("5050", "report.txt")).body, "{\"status\":true}");
        Save(folder + "/5050/report.txt", "my edits");

        EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("5050", *service)).body, "{\"status\":true}");
        const auto parts = service->Received().back().FileParts();
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].fileName, "5050.txt");
        EXPECT_EQ(ContentOf(parts[0].savedPath), "my edits");
        EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"5050"});
        // The share goes at once only once the helper, which works in it, has ended.
        ASSERT_EQ(Send("POST", "/api/v1/exit").body, "{\"status\":true}");
        ASSERT_EQ(helper.WaitForExit(10000), 0);
    });
}

// On a share (FUSE on no local disk: bindfs here, as sshfs and NFS are) a writer through another mount
// is unseen, so a file there rests once it has not changed for the rest of a file held open. A file whose
// own stamps show it unchanged for longer goes at once: no rest is waited for, before the upload or after
// it (the fastest of three replaces takes less than the second that the shorter rest lasts).
TEST_F(HelperJobEditsTest, OnAShareAFileAtRestGoesAtOnce)
{
    travok::testing::TemporaryFolder backing;
    travok::testing::RunOnShareOf(backing.Path(), [&](const std::string& share) {
        const std::string folder = DocumentsOn(share) + "/VelmoraTravokDocuments";
        const std::vector<std::string> jobs = {"921", "922", "923"};
        for (const std::string& job : jobs)
            service->AddJobWithContent(job, "server", "report.txt");
        Start();
        double fastest = 60;
        for (const std::string& job : jobs) {
            ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody(job, "report.txt")).body, "{\"status\":true}");
            SaveRested(folder + "/" + job + "/report.txt", "my edits");
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body(job, *service)).body, "{\"status\":true}");
            fastest = std::min(
                fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            EXPECT_EQ(ContentOf(service->Received().back().FileParts().at(0).savedPath), "my edits");
        }
        EXPECT_LT(fastest, 0.9);
        // The share goes at once only once the helper, which works in it, has ended.
        ASSERT_EQ(Send("POST", "/api/v1/exit").body, "{\"status\":true}");
        ASSERT_EQ(helper.WaitForExit(10000), 0);
    });
}

// Leaves the tmpfs at disk room for this many more files and folders, whatever its bytes.
void LeaveInodes(const std::string& disk, unsigned long free)
{
    struct statvfs counts {};
    ASSERT_EQ(statvfs(disk.c_str(), &counts), 0);
    const std::string options = "nr_inodes=" + std::to_string(counts.f_files - counts.f_ffree + free);
    ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, options.c_str()), 0)
        << std::strerror(errno);
}

// Documents on a disk without room for one more file: the edit says which folder or file could not be
// made, and why.
TEST_F(HelperJobEditsTest, AFolderOrFileThatCannotBeMadeIsNamedWithTheCause)
{
    // Large enough for the download's free-space reserve; a tmpfs takes memory only for what it holds.
    travok::testing::RunOnSmallFileSystem(std::size_t(2) << 30, [&](const std::string& disk) {
        const std::string documents = DocumentsOn(disk);
        service->AddJobWithContent("1", "server 1", "r.pdf");
        service->AddJobWithContent("2", "server 2", "r.pdf");
        Start();
        ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("1", "r.pdf")).body, "{\"status\":true}");
        const std::string folder = documents + "/VelmoraTravokDocuments";

        LeaveInodes(disk, 0);
        const Reply noFolder = Send("POST", "/api/v1/editJob", EditBody("2", "r.pdf"));
        EXPECT_EQ(noFolder.body.rfind("{\"error\":\"Failed to create folder " + folder + "/.~download-", 0),
                  0u)
            << noFolder.body;
        EXPECT_NE(noFolder.body.find(": No space left on device\",\"status\":false}"), std::string::npos)
            << noFolder.body;

        LeaveInodes(disk, 1);
        const Reply noFile = Send("POST", "/api/v1/editJob", EditBody("2", "r.pdf"));
        EXPECT_EQ(
            noFile.body.rfind(
                "{\"error\":\"Failed to download job. Could not open file " + folder + "/.~download-", 0),
            0u)
            << noFile.body;
        EXPECT_NE(noFile.body.find("/2: No space left on device\",\"status\":false}"), std::string::npos)
            << noFile.body;
        EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"1", "1/r.pdf"}));
    });
}

// Job ids name the job's files: one too long for them is refused, naming the limit; the upload
// name is the id with the file's whole suffix, or its last one where the whole does not fit a file
// name.
TEST_F(HelperJobEditsTest, NamesThatDoNotFitAFileName)
{
    const std::string longestId(247, '7');
    const std::string earlyDot = "Q3. Report " + std::string(240, 'x') + ".pdf";  // 255 bytes
    service->AddJobWithContent(longestId, "long id", "r.pdf");
    service->AddJobWithContent("4711", "early dot", "r.pdf");
    service->AddJobWithContent("4712", "two dots", "r.pdf");
    Start();

    const std::string tooLong(248, '7');
    EXPECT_EQ(Send("POST", "/api/v1/editJob", EditBody(tooLong, "r.pdf")).body,
              ErrorReply("Invalid job id \"" + tooLong + "\": it is longer than 247 bytes"));
    EXPECT_FALSE(fs::exists(Downloads() + "/" + tooLong));

    struct Case {
        std::string jobId;
        std::string jobName;
        std::string uploadName;
    };
    for (const Case& c : {Case{longestId, "r.pdf", longestId + ".pdf"}, Case{"4711", earlyDot, "4711.pdf"},
                          Case{"4712", "rep.v2.final.pdf", "4712.v2.final.pdf"}}) {
        ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody(c.jobId, c.jobName)).body, "{\"status\":true}")
            << c.jobName;
        EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body(c.jobId, *service)).body, UnchangedReply(c.jobName))
            << c.jobName;
        const auto parts = service->Received().back().FileParts();
        ASSERT_EQ(parts.size(), 1u) << c.jobName;
        EXPECT_EQ(parts.front().fileName, c.uploadName);
    }
}

// What a replace says when the service closes the connection without an answer, or when the edited
// file is missing (an editor between deleting and writing it anew).
TEST_F(HelperJobEditsTest, ReplaceFailuresSayWhatWentWrong)
{
    service->AddJobWithContent("300", "server", "r.pdf");
    Start();
    ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody("300", "r.pdf")).body, "{\"status\":true}");
    const std::string opened = Downloads() + "/300/r.pdf";

    StandInFailure silent;
    silent.method = "POST";
    silent.path = "/api/v1/job/300";
    silent.closeConnection = true;
    silent.times = 1;
    service->SetFailure(silent);
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body,
              ErrorReply("Failed to replace job: Empty reply from server"));

    fs::remove(opened);
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", Body("300", *service)).body,
              ErrorReply("Failed to replace job: the edited file is missing at " + opened + "."));
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":true}");
}

// Debug lines name no token, also one in the query of the service's address, and no line keeps a
// placeholder for a value that is not there.
TEST_F(HelperJobEditsTest, TheDebugLogKeepsNoTokenAndNoPlaceholder)
{
    service->AddJobWithContent("300", "server", "r.pdf");
    Start();
    const std::string withQuery = service->Url() + "?token=qu3ry-s3cret&x=1";
    EXPECT_EQ(Send("POST", "/api/v1/editJob",
                   "{\"jobId\":\"300\",\"jobName\":\"r.pdf\",\"token\":\"secret\",\"twsUrl\":"
                       + JsonText(withQuery) + "}")
                  .body,
              "{\"status\":true}");
    EXPECT_EQ(Send("GET", "/api/v1/defaultApp?").statusLine, "HTTP/1.1 200 OK");
    const std::string log = Log();
    EXPECT_EQ(log.find("qu3ry-s3cret"), std::string::npos) << log;
    EXPECT_NE(log.find(service->Url() + "?token=***&x=***"), std::string::npos) << log;
    EXPECT_EQ(log.find("%1"), std::string::npos) << log;
}

}  // namespace jobeditstest
