// Editing jobs against the web-service stand-in, in the test's own home.
#include "helper/jobs/JobFolders.h"
#include "helper/jobs/OpenableDocument.h"
#include "helper/tests/jobs/JobTestSupport.h"
#include "network/support/JsonConversions.h"
#include "network/webservice/LocalHost.h"
#include "testing/HTTPTestPeer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>

#include <future>

using travok::testing::StandInFailure;
using travok::testing::WebServiceStandIn;
using namespace jobtests;

namespace {

class JobEditing : public JobManagerTest {};

TEST_F(JobEditing, DownloadsIntoTheJobFolderUnderItsNameAndOpensIt)
{
    // Generated content of 300000 bytes, checked after the download by its size and pattern rather
    // than byte for byte.
    mService->AddGeneratedJob("4711", 300000, "report.pdf");
    std::string error;
    // The optional lang member of the body is passed on to the service's job query.
    ASSERT_TRUE(Edit(EditBody("4711", "report.pdf", {{"lang", "de"}}), error)) << error;

    // The file lands in a folder named by the job id, under the job's name.
    const QString file = Downloads() + "/4711/report.pdf";
    EXPECT_TRUE(WebServiceStandIn::FileHasGeneratedContent(file.toStdString(), 300000));
    // The id names one folder only: no second folder of the same name inside it.
    EXPECT_FALSE(QFileInfo::exists(Downloads() + "/4711/4711"));
    EXPECT_TRUE(mJobs->JobInEdit("4711"));
    // One opening, of the downloaded file as a local file URL.
    ASSERT_EQ(mOpened.size(), 1u);
    EXPECT_EQ(mOpened[0], QUrl::fromLocalFile(file));

    // The first request is the job query and the second the download of its link; a failure before
    // the second would end the test here.
    const auto received = mService->Received();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, "/api/v1/job/4711");
    EXPECT_EQ(received[0].Query("lang"), "de");
    // The job query carries the fixture's token as a bearer token.
    EXPECT_EQ(received[0].Header("Authorization"), "Bearer secret");
    // The download link needs no token, and gets none.
    EXPECT_EQ(received[1].path, "/download/4711");
    EXPECT_FALSE(received[1].HasHeader("Authorization"));
}

TEST_F(JobEditing, TheSelectionHookKeepsEditedFilesClosed)
{
    // The environment keeps the variable until the end of the test. Restart then makes a manager
    // that starts with the selection hook set.
    ScopedEnvironment environment;
    environment.Set("TRAVOK_HELPER_SELECTJOB1", "%2Ftmp%2Fa.pdf");
    Restart();
    mService->AddJobWithContent("12", "text", "notes.txt");
    std::string error;
    ASSERT_TRUE(Edit(EditBody("12", "notes.txt"), error)) << error;
    EXPECT_EQ(ReadAll(Downloads() + "/12/notes.txt"), "text");
    // Under the hook the file is downloaded but nothing is opened.
    EXPECT_TRUE(mOpened.empty());
}

TEST_F(JobEditing, AnEmptyJobFileBecomesAnEmptyFile)
{
    // An empty job still gives a file, of size zero, and the job counts as in edit.
    mService->AddJobWithContent("5", "", "empty.txt");
    std::string error;
    ASSERT_TRUE(Edit(EditBody("5", "empty.txt"), error)) << error;
    const QFileInfo file(Downloads() + "/5/empty.txt");
    EXPECT_TRUE(file.isFile());
    EXPECT_EQ(file.size(), 0);
    EXPECT_TRUE(mJobs->JobInEdit("5"));
}

struct EditFailure {
    const char* name;
    std::function<void(WebServiceStandIn&)> arrange;
    QVariantMap body;  // replaces members of a valid body; a null value removes the member
    const char* error;
};

// Parameterized on EditFailure, named after each case's name.
class JobEditingFailures : public JobManagerTest, public ::testing::WithParamInterface<EditFailure> {};

// Each failure answers false with its exact text, makes no job folder and leaves the job out of
// edit, whether it comes from the body, the service or the download link.
TEST_P(JobEditingFailures, AnswerTheirTextAndCreateNoFolder)
{
    // The job exists, so only the arranged fault or the changed body can make the edit fail.
    mService->AddJobWithContent("4711", "content", "report.pdf");
    GetParam().arrange(*mService);
    // The valid body is built first and changed member by member, so each case names only what
    // differs.
    QVariantMap body = JsonToVariantMap(EditBody("4711", "report.pdf"));
    for (auto it = GetParam().body.cbegin(); it != GetParam().body.cend(); ++it) {
        // A null value removes the member, e.g. {"token", QVariant()} drops the token; any other
        // value replaces or adds it.
        if (it.value().isNull())
            body.remove(it.key());
        else
            body.insert(it.key(), it.value());
    }
    std::string error;
    // EditJob is called directly with the changed body as compact JSON.
    EXPECT_FALSE(mJobs->EditJob(VariantMapToJson(body, QJsonDocument::Compact).toStdString(), error));
    EXPECT_EQ(error, GetParam().error);
    // No job folder is left even where the failure comes after the link was asked for.
    EXPECT_FALSE(QFileInfo::exists(Downloads() + "/4711"));
    EXPECT_FALSE(mJobs->JobInEdit("4711"));
}

// For cases in which only the body is wrong and the service answers as usual.
const auto kNothing = [](WebServiceStandIn&) {};

StandInFailure Answer(int status, const std::string& body)
{
    StandInFailure failure;
    failure.path = "/api/v1/job/4711";
    failure.status = status;
    failure.body = body;
    return failure;
}

StandInFailure LinkAnswer(int status)
{
    StandInFailure failure;
    failure.path = "/download/4711";
    failure.status = status;
    failure.body = "";
    return failure;
}

INSTANTIATE_TEST_SUITE_P(
    Edit, JobEditingFailures,
    ::testing::Values(
        EditFailure{
            "NoToken", kNothing, {{"token", QVariant()}}, "Failed to edit job: invalid parameters list"},
        EditFailure{"EmptyName", kNothing, {{"jobName", ""}}, "Failed to edit job: invalid parameters list"},
        EditFailure{"MissingKeys",
                    kNothing,
                    {{"jobId", QVariant()}, {"twsUrl", QVariant()}},
                    "Failed to edit job: invalid parameters list"},
        EditFailure{"NoLink",
                    [](WebServiceStandIn& s) { s.SetJobLink("4711", ""); },
                    {},
                    "Failed to download job. Unable to get link."},
        EditFailure{"LinkToALocalFile",
                    [](WebServiceStandIn& s) { s.SetJobLink("4711", "file:///etc/passwd"); },
                    {},
                    "Failed to download job. The link is not an http or https URL."},
        EditFailure{
            "ServiceRefuses",
            [](WebServiceStandIn& s) { s.SetFailure(Answer(200, R"({"status":false,"error":"Locked"})")); },
            {},
            "Locked"},
        EditFailure{"EmptyAnswer",
                    [](WebServiceStandIn& s) { s.SetFailure(Answer(200, "")); },
                    {},
                    "Cannot get data from the Web Service: the response is empty"},
        EditFailure{"UnknownJob", kNothing, {{"jobId", "999"}}, "Job 999 not found"},
        EditFailure{"WrongToken", kNothing, {{"token", "guess"}}, "Invalid or missing token"},
        EditFailure{
            "FtpServiceUrl",
            kNothing,
            {{"twsUrl", "ftp://127.0.0.1/"}},
            "Invalid web service URL \"ftp://127.0.0.1/\": an http or https URL with a host is expected"},
        EditFailure{"ServiceUrlWithoutHost",
                    kNothing,
                    {{"twsUrl", "http:///api"}},
                    "Invalid web service URL \"http:///api\": an http or https URL with a host is expected"},
        EditFailure{"ServiceUrlWithALeadingBlank",
                    kNothing,
                    {{"twsUrl", " http://127.0.0.1:1/"}},
                    "Invalid web service URL \" http://127.0.0.1:1/\": an http or https URL with a host is "
                    "expected"},
        EditFailure{"ServiceUrlWithoutSchemeHidesItsPassword",
                    kNothing,
                    {{"twsUrl", "jane:pa55word@127.0.0.1:1"}},
                    "Invalid web service URL \"jane:***@127.0.0.1:1\": an http or https URL with a host is "
                    "expected"},
        EditFailure{"ServiceRefusesWithoutAText",
                    [](WebServiceStandIn& s) { s.SetFailure(Answer(200, R"({"status":false})")); },
                    {},
                    "The web service refused the request without an error text: {\"status\":false}"},
        // Quoted as the service wrote it, its members in its own order.
        EditFailure{
            "ServiceRefusalQuotedInItsOwnOrder",
            [](WebServiceStandIn& s) { s.SetFailure(Answer(200, R"({"status":false,"job":"locked"})")); },
            {},
            "The web service refused the request without an error text: {\"status\":false,\"job\":"
            "\"locked\"}"},
        EditFailure{"LinkUnauthorized",
                    [](WebServiceStandIn& s) { s.SetFailure(LinkAnswer(401)); },
                    {},
                    "Failed to download job. The link answered 401 Unauthorized."},
        EditFailure{"LinkForbidden",
                    [](WebServiceStandIn& s) { s.SetFailure(LinkAnswer(403)); },
                    {},
                    "Failed to download job. The link answered 403 Forbidden."},
        EditFailure{"LinkNotFound",
                    [](WebServiceStandIn& s) { s.SetFailure(LinkAnswer(404)); },
                    {},
                    "Failed to download job. The link answered 404 Not Found."},
        EditFailure{"LinkFails",
                    [](WebServiceStandIn& s) { s.SetFailure(LinkAnswer(500)); },
                    {},
                    "Failed to download job. The link answered 500 Internal Server Error."},
        EditFailure{"LinkAnswersNoContent",
                    [](WebServiceStandIn& s) { s.SetFailure(LinkAnswer(204)); },
                    {},
                    "Failed to download job. The link answered 204 No Content."},
        EditFailure{"LinkAnswersAPartOnly",
                    [](WebServiceStandIn& s) {
                        // A 206 answer with a Content-Range of ten bytes out of 1000 and a body
                        // that starts like a PDF: a part is refused even when it looks right.
                        StandInFailure failure = LinkAnswer(206);
                        failure.headers = {{"Content-Range", "bytes 0-9/1000"}};
                        failure.body = "%PDF-1.4\n%";
                        s.SetFailure(failure);
                    },
                    {},
                    "Failed to download job. The link answered 206 Partial Content."},
        EditFailure{"LinkRedirects",
                    [](WebServiceStandIn& s) {
                        // A redirect carries a Location. The expected text shows the target with
                        // its path cut after its first part, and says it was not followed.
                        StandInFailure failure = LinkAnswer(302);
                        failure.headers = {{"Location", "https://files.example.com/download/4711"}};
                        s.SetFailure(failure);
                    },
                    {},
                    "Failed to download job. The link answered 302 Found, pointing to "
                    "https://files.example.com/download/... (not followed)."},
        EditFailure{
            "LinkWithAHeadLineAboveTheLimit",
            [](WebServiceStandIn& s) {
                // One header line of 110000 bytes, above the 102400-byte limit that the expected
                // text names.
                StandInFailure failure = LinkAnswer(200);
                failure.headers = {{"X-Padding", std::string(110000, 'x')}};
                s.SetFailure(failure);
            },
            {},
            "Failed to download job. A line of the answer's head is longer than 102400 bytes (100 KiB)"},
        EditFailure{"LinkDropsTheConnection",
                    [](WebServiceStandIn& s) {
                        StandInFailure failure = LinkAnswer(200);
                        failure.closeConnection = true;
                        s.SetFailure(failure);
                    },
                    {},
                    "Failed to download job. Connection dropped by remote host"}),
    [](const ::testing::TestParamInfo<EditFailure>& info) { return std::string(info.param.name); });

// An id and a name that must be refused before anything is asked or written, with the exact
// refusal.
struct BadName {
    const char* name;
    QString jobId;
    QString jobName;
    const char* error;
};

class JobEditingRefusals : public JobManagerTest, public ::testing::WithParamInterface<BadName> {};

// Each refused id or name leaves the folder beside the download folder as it was: no request is
// made and nothing goes to the Trash.
TEST_P(JobEditingRefusals, NeverTouchAnythingOutsideTheDownloadFolder)
{
    // A folder beside the download folder, as a path out of it would reach.
    const QString canary = QFileInfo(Downloads()).absolutePath() + "/canary";
    // One file in it is itself named canary, the target that "../../canary/canary" would reach
    // from a job folder.
    Write(canary + "/keep.txt", "mine");
    Write(canary + "/canary", "mine too");

    std::string error;
    // The body is otherwise valid, so only the id or name makes the edit fail.
    EXPECT_FALSE(Edit(EditBody(GetParam().jobId, GetParam().jobName), error));
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(ReadAll(canary + "/keep.txt"), "mine");
    EXPECT_EQ(ReadAll(canary + "/canary"), "mine too");
    // Exactly the two files written above: nothing was added beside them.
    EXPECT_EQ(QDir(canary).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 2);
    // No request at all: ids and names are checked before the service is asked.
    EXPECT_TRUE(mService->Received().empty());
    EXPECT_TRUE(TrashedItems("").isEmpty());
    // The folder lies outside the download folder, so it is removed by hand.
    QDir(canary).removeRecursively();
}

// Ids and names are checked as written: "." and "..", separators of either kind, control
// characters and text with no UTF-8 form each have a reason of their own in the message.
INSTANTIATE_TEST_SUITE_P(
    IdsAndNames, JobEditingRefusals,
    ::testing::Values(
        BadName{"ParentId", "..", "a.pdf", "Invalid job id \"..\": it names a folder itself"},
        BadName{"DotId", ".", "a.pdf", "Invalid job id \".\": it names a folder itself"},
        BadName{"IdWithSlash", "../canary", "a.pdf",
                "Invalid job id \"../canary\": it holds a path separator"},
        BadName{"IdWithBackslash", "a\\b", "a.pdf", "Invalid job id \"a\\b\": it holds a path separator"},
        BadName{"IdWithControl", "a\nb", "a.pdf",
                "Invalid job id \"a\xEF\xBF\xBD"
                "b\": it holds a control character"},
        BadName{"ParentName", "7", "..", "Invalid job name \"..\": it names a folder itself"},
        BadName{"NameWithSlash", "7", "../../canary/canary",
                "Invalid job name \"../../canary/canary\": it holds a path separator"},
        BadName{"AbsoluteName", "7", "/tmp/x", "Invalid job name \"/tmp/x\": it holds a path separator"},
        BadName{"NameWithNul", "7", QString("a") + QChar(0) + "b",
                "Invalid job name \"a\xEF\xBF\xBD"
                "b\": it holds a control character"},
        // Half of a character has no UTF-8 form: on disk each half reads "?", and two ids would
        // share one folder.
        BadName{"IdWithHalfACharacter", QString(QChar(0xD800)) + "7", "a.pdf",
                "Invalid job id \"\xEF\xBF\xBD"
                "7\": it is no valid Unicode text"}),
    [](const ::testing::TestParamInfo<BadName>& info) { return std::string(info.param.name); });

TEST_F(JobEditing, AJobFolderThatIsALinkOutsideIsRefused)
{
    // A folder beside the download folder, reached only through the link below.
    const QString outside = QFileInfo(Downloads()).absolutePath() + "/outside";
    Write(outside + "/report.pdf", "mine");
    QDir().mkpath(Downloads());
    // The job folder is a symbolic link to that outside folder, so a download into the job folder
    // would land outside.
    ASSERT_TRUE(QFile::link(outside, Downloads() + "/4711"));
    mService->AddJobWithContent("4711", "evil", "report.pdf");

    std::string error;
    EXPECT_FALSE(Edit(EditBody("4711", "report.pdf"), error));
    // Only the phrase is checked, since the rest of the text holds the test's paths.
    EXPECT_NE(error.find("is not inside the download folder"), std::string::npos) << error;
    // The outside file keeps its content: nothing was written through the link.
    EXPECT_EQ(ReadAll(outside + "/report.pdf"), "mine");
    QDir(outside).removeRecursively();
}

TEST_F(JobEditing, PercentEncodesTheJobIdAndTheLanguage)
{
    // The blank, "#" and "?" would end or split a URL path if sent as they are.
    mService->AddJobWithContent("a b#c?d", "x", "x.txt");
    std::string error;
    ASSERT_TRUE(Edit(EditBody("a b#c?d", "x.txt", {{"lang", "en&token=1"}}), error)) << error;
    const auto received = mService->Received();
    ASSERT_FALSE(received.empty());
    // Each is percent-encoded in the path: blank as %20, "#" as %23, "?" as %3F.
    EXPECT_EQ(received[0].path, "/api/v1/job/a%20b%23c%3Fd");
    // "&" and "=" in the language stay inside its one query item, so no second item such as a
    // token is made.
    ASSERT_EQ(received[0].queryItems.size(), 1u);
    EXPECT_EQ(received[0].Query("lang"), "en&token=1");
    // On disk the job folder keeps the id as written.
    EXPECT_EQ(ReadAll(Downloads() + "/a b#c?d/x.txt"), "x");
}

TEST_F(JobEditing, EditingAgainKeepsTheEarlierEditsInTheTrash)
{
    mService->AddJobWithContent("4711", "server", "report.pdf");
    std::string error;
    ASSERT_TRUE(Edit(EditBody("4711", "report.pdf"), error)) << error;
    // The user's edits, standing in for what an editor saved.
    Write(Downloads() + "/4711/report.pdf", "my edits");

    // Editing again downloads the server's content anew in place of the user's file.
    ASSERT_TRUE(Edit(EditBody("4711", "report.pdf"), error)) << error;
    EXPECT_EQ(ReadAll(Downloads() + "/4711/report.pdf"), "server");
    // The earlier job folder went to the Trash as one item, with the edited file inside.
    const QStringList trashed = TrashedItems("4711");
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_EQ(ReadAll(TrashFiles() + "/" + trashed[0] + "/report.pdf"), "my edits");
}

TEST_F(JobEditing, AStartMovesAnEarlierRunsFilesToTheTrash)
{
    // Written before the restart, as an earlier run would have left it.
    Write(Downloads() + "/99/draft.txt", "unsaved work");
    Restart();
    // The start removes the download folder and does not make it again.
    EXPECT_FALSE(QFileInfo::exists(Downloads()));
    // The Trash item is the download folder itself, with the job folders inside.
    const QStringList trashed = TrashedItems("VelmoraTravokDocuments");
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_EQ(ReadAll(TrashFiles() + "/" + trashed[0] + "/99/draft.txt"), "unsaved work");
    // The log names both the download folder and the Trash item it became.
    EXPECT_TRUE(LogText().contains("[INFO] The download folder of an earlier run, " + Downloads()
                                   + ", went to the Trash: " + TrashFiles() + "/" + trashed[0]))
        << LogText().toStdString();
}

// A file of the user's own under the download folder's name is no folder of an earlier run: the
// start leaves it where it is and says so.
TEST_F(JobEditing, AStartLeavesAFileUnderTheDownloadFoldersName)
{
    // The empty download folder is removed so that a file can take its name.
    QDir().rmdir(Downloads());
    Write(Downloads(), "the user's notes");
    Restart();
    // The file is left with its content, and nothing goes to the Trash.
    EXPECT_EQ(ReadAll(Downloads()), "the user's notes");
    EXPECT_TRUE(TrashedItems("").isEmpty());
    EXPECT_TRUE(LogText().contains("[ERROR] " + Downloads()
                                   + " is no folder of an earlier run: it is left as it is, and jobs cannot "
                                     "be edited until it is moved away"))
        << LogText().toStdString();
    // Removed by hand so the next test finds no file under that name.
    QFile::remove(Downloads());
}

// Where the download folder itself cannot be made, the edit names it, not the folder it was to hold.
TEST_F(JobEditing, ADownloadFolderThatCannotBeMadeIsNamed)
{
    // As in the test before: a file stands under the download folder's name through the start.
    QDir().rmdir(Downloads());
    Write(Downloads(), "the user's notes");
    Restart();
    mService->AddJobWithContent("4711", "server", "report.pdf");
    std::string error;
    EXPECT_FALSE(Edit(EditBody("4711", "report.pdf"), error));
    // rfind with position 0 tests that the error starts with this prefix; what follows is the
    // system's reason.
    EXPECT_EQ(error.rfind(("Failed to create folder " + Downloads() + ": ").toStdString(), 0), 0u) << error;
    // The failed edit leaves the file as it is.
    EXPECT_EQ(ReadAll(Downloads()), "the user's notes");
    QFile::remove(Downloads());
}

// How the desktop answers in a case of the opening table.
enum class OpeningDesktop { kOpens, kFails, kOffscreen, kSelectionHook };

// One downloaded file for the opening table: its name and content, how the desktop answers, and
// the expected refusal.
struct Download {
    const char* name;
    QString fileName;
    QByteArray content;
    OpeningDesktop desktop;
    const char* refusal;  // empty when editJob answers true; else why the file was not opened
};

// A program header of 64 bytes, used under a document's name to show that content, not the name,
// makes it a program.
const QByteArray kElfProgram = QByteArray(
                                   "\x7f"
                                   "ELF\x02\x01\x01",
                                   7)
                               + QByteArray(9, 0) + QByteArray("\x02", 2) + QByteArray(46, 0);

// A PDF whose first bytes are 83 01 (a program's signature to the MIME database), its "%PDF-" too far
// on for the database to see it.
const QByteArray kPdfStartingWith8301 = QByteArray("\x83\x01", 2) + QByteArray(1100, ' ') + "%PDF-1.4\n";

// A PE program: an "MZ" header whose offset at 0x3C leads to "PE\0\0".
const QByteArray kWindowsProgram = QByteArray("MZ", 2) + QByteArray(0x3A, 0) + QByteArray("\x40\0\0\0", 4)
                                   + QByteArray("PE\0\0", 4) + QByteArray(20, 0);

// Sets the desktop's answer for each case before the test runs.
class JobOpening : public JobManagerTest, public ::testing::WithParamInterface<Download> {
protected:
    void SetUp() override
    {
        // The base SetUp comes first, so mJobs exists for SetFileOpener.
        JobManagerTest::SetUp();
        switch (GetParam().desktop) {
        // The fixture's opener stays, whose openings the test counts in mOpened.
        case OpeningDesktop::kOpens:
            break;
        case OpeningDesktop::kFails:
            // An opener answers a failure text; an empty text means the file was opened, as the
            // offscreen case shows.
            mJobs->SetFileOpener([](const QUrl&) { return QString("the desktop could not open it"); });
            break;
        case OpeningDesktop::kOffscreen:
            // The real desktop service under the offscreen platform, whose failure must become the
            // refusal.
            mJobs->SetFileOpener([](const QUrl& url) {
                return QDesktopServices::openUrl(url) ? QString() : QString("the desktop could not open it");
            });
            break;
        case OpeningDesktop::kSelectionHook:
            // With the hook set the manager is restarted, so it starts with the hook, as in the
            // hook test above.
            mEnvironment.Set("TRAVOK_HELPER_SELECTJOB1", "%2Ftmp%2Fa.pdf");
            Restart();
            break;
        }
    }

    // Held as a member so the hook's variable stays set for the whole test, not just for SetUp.
    ScopedEnvironment mEnvironment;
};

// editJob answers true only when the file was opened, or left closed on purpose for the hook; a
// file that was not opened stays in edit, so that it can be cancelled.
TEST_P(JobOpening, AnswersTrueOnlyWhenTheFileWasOpenedOrTheHookKeepsItClosed)
{
    // The job's content is served from a temporary file given to AddJob.
    travok::testing::TemporaryFolder source;
    Write(QString::fromStdString(source.File("job")), GetParam().content);
    mService->AddJob("8", source.File("job"), "job");
    // A JSON escape carries any UTF-16 unit, a lone surrogate too.
    QString escapedName;
    for (const QChar c : GetParam().fileName)
        escapedName += QString("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
    // The body is built around a placeholder and the escapes are put in by hand, so the body
    // carries them as written.
    const QString body = EditBody("8", "NAME").replace("NAME", escapedName);
    std::string error;
    const bool done = Edit(body, error);
    const QString file = Downloads() + "/8/" + GetParam().fileName;
    const std::string refusal = GetParam().refusal;
    // An empty refusal means the edit answers true; otherwise it answers false with the refusal
    // inside a fixed text.
    if (refusal.empty()) {
        EXPECT_TRUE(done) << error;
    } else {
        EXPECT_FALSE(done);
        // The text names the downloaded file's full path and says the file is kept.
        EXPECT_EQ(error, "The downloaded file " + file.toStdString() + " could not be opened: " + refusal
                             + ". It is kept.");
    }
    // An opening is recorded only where the fixture's opener is used and nothing is refused; a
    // failing, offscreen or hooked desktop records none.
    EXPECT_EQ(mOpened.size(), GetParam().desktop == OpeningDesktop::kOpens && refusal.empty() ? 1u : 0u);
    QFile written(file);
    // In every case the file is kept with its content unchanged.
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), GetParam().content);
    // The job stays in edit even when its file was not opened, so it can be cancelled.
    EXPECT_TRUE(mJobs->JobInEdit("8"));
}

// "a", a lone high surrogate, then ".pdf": a name with no valid UTF-8 form.
const QString kLoneSurrogateName = QString("a") + QChar(0xD800) + ".pdf";

// Refusals name the MIME type the database gives, or the suffix where the type comes from the name
// alone.
INSTANTIATE_TEST_SUITE_P(
    Files, JobOpening,
    ::testing::Values(
        Download{"Pdf", "report.pdf", "%PDF-1.4\n", OpeningDesktop::kOpens, ""},
        Download{"Text", "notes.txt", "hello\n", OpeningDesktop::kOpens, ""},
        Download{"ShellScript", "run.sh", "#!/bin/sh\necho hi\n", OpeningDesktop::kOpens,
                 "it is a program, launcher or script (application/x-shellscript)"},
        Download{"ScriptWithoutExtension", "report", "#!/bin/sh\necho hi\n", OpeningDesktop::kOpens,
                 "it is a program, launcher or script (application/x-shellscript)"},
        Download{"Launcher", "tool.desktop", "[Desktop Entry]\nType=Application\nExec=x\n",
                 OpeningDesktop::kOpens, "it is a program, launcher or script (application/x-desktop)"},
        Download{"Program", "viewer.pdf", kElfProgram, OpeningDesktop::kOpens,
                 "it is a program, launcher or script (application/x-executable)"},
        // Python is one of the Windows file types that run code too: named by its suffix.
        Download{"PythonScript", "tool.py", "print(1)\n", OpeningDesktop::kOpens,
                 "it is a program, launcher or script (.py)"},
        Download{"Python3Script", "tool.py3", "print(1)\n", OpeningDesktop::kOpens,
                 "it is a program, launcher or script (text/x-python3)"},
        // First bytes that look like a program under a document's name: the desktop opens the
        // document its name says.
        Download{"TableStartingWithMZ", "codes.csv", "MZ,AT,BE\n1,2,3\n", OpeningDesktop::kOpens, ""},
        Download{"TextStartingWithMZ", "notes.txt", "MZ is a code\n", OpeningDesktop::kOpens, ""},
        Download{"PdfStartingWith8301", "report.pdf", kPdfStartingWith8301, OpeningDesktop::kOpens, ""},
        Download{"WindowsProgramUnderADocumentsName", "invoice.pdf", kWindowsProgram, OpeningDesktop::kOpens,
                 "it is a program, launcher or script (application/x-ms-dos-executable)"},
        Download{"MZWithoutADocumentsName", "report", "MZ is a code\n", OpeningDesktop::kOpens,
                 "it is a program, launcher or script (application/x-ms-dos-executable)"},
        Download{"DesktopFails", "report.pdf", "%PDF-1.4\n", OpeningDesktop::kFails,
                 "the desktop could not open it"},
        Download{"OffscreenDesktop", "report.pdf", "%PDF-1.4\n", OpeningDesktop::kOffscreen,
                 "the desktop could not open it"},
        Download{"NameWithALoneSurrogate", kLoneSurrogateName, "%PDF-1.4\n", OpeningDesktop::kOpens,
                 "its name is no valid Unicode text"},
        Download{"DocumentUnderTheHook", "report.pdf", "%PDF-1.4\n", OpeningDesktop::kSelectionHook, ""},
        Download{"ProgramUnderTheHook", "viewer.pdf", kElfProgram, OpeningDesktop::kSelectionHook,
                 "it is a program, launcher or script (application/x-executable)"},
        Download{"ScriptUnderTheHook", "run.sh", "#!/bin/sh\necho hi\n", OpeningDesktop::kSelectionHook,
                 "it is a program, launcher or script (application/x-shellscript)"}),
    [](const ::testing::TestParamInfo<Download>& info) { return std::string(info.param.name); });

// The group's execute bit alone is enough to refuse a plain text file.
TEST(OpenableDocument, AFileWithAnExecuteBitIsNoDocument)
{
    travok::testing::TemporaryFolder folder;
    const QString file = QString::fromStdString(folder.File("a.txt"));
    Write(file, "plain");
    EXPECT_EQ(NotADocumentReason(file), "");
    QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeGroup);
    EXPECT_EQ(NotADocumentReason(file), "it is executable");
}

// A file name and content, and whether they make a document or a refused program; refusedAs is the
// type or suffix the refusal names.
struct DocumentType {
    const char* name;
    const char* fileName;
    const char* content;
    const char* refusedAs;  // empty: a document; else what the refusal names
};

// Prints the file name for the runner's output.
void PrintTo(const DocumentType& type, std::ostream* out)
{
    *out << type.fileName;
}

// Parameterized on DocumentType, named after each case's name.
class OpenableDocumentTypes : public ::testing::TestWithParam<DocumentType> {};

// JSON and its kinds are data, though the MIME database derives JSON from JavaScript and that from
// the executables; scripts stay programs. The Windows programs and scripts are refused by their
// suffix, whatever type the desktop gives them; what Windows acts on when it opens it (a setup file, a
// compiled help file, a certificate) opens where no Windows loader gets it.
TEST_P(OpenableDocumentTypes, AreOpenedOrRefusedByWhatRunsThem)
{
    travok::testing::TemporaryFolder folder;
    const QString file = QString::fromStdString(folder.File(GetParam().fileName));
    Write(file, GetParam().content);
    const std::string refusedAs = GetParam().refusedAs;
    // An empty refusedAs expects no reason; otherwise the whole program text wrapped around it.
    EXPECT_EQ(NotADocumentReason(file).toStdString(),
              refusedAs.empty() ? "" : "it is a program, launcher or script (" + refusedAs + ")");
}

// Data formats, JSON kinds included, open; scripts are refused by type or by suffix; files that
// only Windows acts on open.
INSTANTIATE_TEST_SUITE_P(
    Types, OpenableDocumentTypes,
    ::testing::Values(DocumentType{"Json", "data.json", "{\"a\": 1}\n", ""},
                      DocumentType{"GeoJson", "map.geojson", "{\"type\": \"Point\"}\n", ""},
                      DocumentType{"Gltf", "scene.gltf", "{\"asset\": {}}\n", ""},
                      DocumentType{"Notebook", "notes.ipynb", "{\"cells\": []}\n", ""},
                      DocumentType{"JsonLd", "doc.jsonld", "{\"@context\": {}}\n", ""},
                      DocumentType{"JsonByContentAlone", "data", "{\"a\": 1}\n", ""},
                      DocumentType{"Certificate", "ca.crt", "-----BEGIN CERTIFICATE-----\n", ""},
                      DocumentType{"JavaScript", "page.js", "x = 1\n", ".js"},
                      DocumentType{"JavaScriptModule", "style.mjs", "x = 1\n", "application/javascript"},
                      DocumentType{"EcmaScript", "x.es", "x = 1\n", "application/ecmascript"},
                      DocumentType{"Lua", "tool.lua", "x = 1\n", "text/x-lua"},
                      DocumentType{"Awk", "prog.awk", "{ print }\n", "application/x-awk"},
                      // What Windows acts on opens where no Windows loader gets it.
                      DocumentType{"SetupInformation", "setup.inf", "[Version]\n", ""},
                      DocumentType{"CompiledHelp", "help.chm", "x = 1\n", ""},
                      DocumentType{"Theme", "look.theme", "[Theme]\n", ""},
                      DocumentType{"TclScript", "tool.tcl", "puts 1\n", ".tcl"},
                      DocumentType{"ScriptComponent", "x.wsc", "x = 1\n", ".wsc"},
                      DocumentType{"AutoHotkeyScript", "script.ahk", "Run calc.exe\n", ".ahk"},
                      DocumentType{"InternetShortcut", "link.URL", "[InternetShortcut]\n", ".URL"}),
    [](const ::testing::TestParamInfo<DocumentType>& info) { return std::string(info.param.name); });

TEST_F(JobEditing, ReplaceUploadsUnderTheIdAndForgetsTheJob)
{
    // A name with two dots, to show which parts the upload name keeps.
    mService->AddJobWithContent("4711", "server", "a.b.pdf");
    std::string error;
    ASSERT_TRUE(Edit(EditBody("4711", "a.b.pdf"), error)) << error;
    Write(Downloads() + "/4711/a.b.pdf", "edited");

    // Besides the job id, the replace body carries an extra field and a language.
    ASSERT_TRUE(Replace(ReplaceBody("4711", {{"updated", "2024-01-31"}, {"lang", "fr"}}), error)) << error;
    // A replaced job leaves edit, its file is gone, and nothing is left under the upload name
    // either.
    EXPECT_FALSE(mJobs->JobInEdit("4711"));
    EXPECT_FALSE(QFileInfo::exists(Downloads() + "/4711/4711.b.pdf"));
    EXPECT_FALSE(QFileInfo::exists(Downloads() + "/4711/a.b.pdf"));

    const auto received = mService->Received();
    const auto& upload = received.back();
    EXPECT_EQ(upload.method, "POST");
    EXPECT_EQ(upload.path, "/api/v1/job/4711");
    EXPECT_EQ(upload.Query("action"), "replace");
    EXPECT_EQ(upload.Query("lang"), "fr");
    // The multipart part holding the file, named by the id and the whole suffix: "4711" and
    // ".b.pdf" give "4711.b.pdf".
    const auto* part = upload.Part("file[0][file]");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->fileName, "4711.b.pdf");
    // Six bytes, the length of "edited": the edited file is sent, not the server's.
    EXPECT_EQ(part->size, 6u);
    // Exactly two fields: the path as a UUID, then the extra member passed on as it is; the
    // language goes in the query.
    const auto fields = upload.Fields();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].first, "file[0][path]");
    EXPECT_TRUE(kUuid.match(QString::fromStdString(fields[0].second)).hasMatch()) << fields[0].second;
    EXPECT_EQ(fields[1], std::make_pair(std::string("updated"), std::string("2024-01-31")));
}

TEST_F(JobEditing, AFailedReplaceCanBeRetried)
{
    mService->AddJobWithContent("4711", "server", "report.pdf");
    std::string error;
    ASSERT_TRUE(Edit(EditBody("4711", "report.pdf"), error)) << error;
    // The POST fails once with the service's error text; times set to 1 lets the second replace
    // through.
    StandInFailure failure;
    failure.path = "/api/v1/job/4711";
    failure.method = "POST";
    failure.body = StandInFailure::ErrorBody("Job is locked");
    failure.times = 1;
    mService->SetFailure(failure);

    Write(Downloads() + "/4711/report.pdf", "first edits");
    // The service's error text is answered as it is.
    EXPECT_FALSE(Replace(ReplaceBody("4711"), error));
    EXPECT_EQ(error, "Job is locked");
    EXPECT_TRUE(mJobs->JobInEdit("4711"));
    // The file stays where its editor saves it; nothing is left under the upload name.
    EXPECT_EQ(QDir(Downloads() + "/4711").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"report.pdf"});

    // New edits after the failure: the retry must send the file as it is now.
    Write(Downloads() + "/4711/report.pdf", "later edits");
    error.clear();
    EXPECT_TRUE(Replace(ReplaceBody("4711"), error)) << error;
    EXPECT_FALSE(mJobs->JobInEdit("4711"));
    const auto received = mService->Received();
    const auto* part = received.back().Part("file[0][file]");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->fileName, "4711.pdf");
    EXPECT_EQ(ReadAll(QString::fromStdString(part->savedPath)), "later edits");
}

// A job named like its upload name is sent as it is.
TEST_F(JobEditing, AFileAlreadyUnderItsUploadNameIsSentAsItIs)
{
    // The job is already named by its upload name.
    mService->AddJobWithContent("4711", "server", "4711.pdf");
    std::string error;
    ASSERT_TRUE(Edit(EditBody("4711", "4711.pdf"), error)) << error;
    Write(Downloads() + "/4711/4711.pdf", "edited");
    ASSERT_TRUE(Replace(ReplaceBody("4711"), error)) << error;
    const auto received = mService->Received();
    const auto* part = received.back().Part("file[0][file]");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->fileName, "4711.pdf");
    EXPECT_EQ(ReadAll(QString::fromStdString(part->savedPath)), "edited");
    // Sent as it is, the file is gone from the job folder afterwards.
    EXPECT_FALSE(QFileInfo::exists(Downloads() + "/4711/4711.pdf"));
}

// A name whose parts after a dot are no extensions keeps them all the same.
TEST_F(JobEditing, ANumberedPartOfAnArchiveIsSentUnderTheIdAndItsSuffix)
{
    // "7z" and "001" are both kept in the suffix.
    mService->AddJobWithContent("4711", "server", "archive.7z.001");
    std::string error;
    ASSERT_TRUE(Edit(EditBody("4711", "archive.7z.001"), error)) << error;
    Write(Downloads() + "/4711/archive.7z.001", "edited");
    ASSERT_TRUE(Replace(ReplaceBody("4711"), error)) << error;
    const auto received = mService->Received();
    const auto* part = received.back().Part("file[0][file]");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->fileName, "4711.7z.001");
    EXPECT_EQ(ReadAll(QString::fromStdString(part->savedPath)), "edited");
}

// The file system's limit is in bytes: the name is cut between characters, its extension kept;
// what is left is always a name of an item, or nothing.
struct FittedName {
    // Names the case for the runner.
    const char* name;
    QString jobName;
    // The expected fitted name, no longer than 255 bytes.
    QString fitted;  // empty: no start of the name fits
};

// Prints the case name, not the long job name.
void PrintTo(const FittedName& name, std::ostream* out)
{
    *out << name.name;
}

class JobFileNames : public ::testing::TestWithParam<FittedName> {};

// The fitted name is the one expected, fits in 255 bytes, and where it is not empty it passes the
// job name checks too.
TEST_P(JobFileNames, AreShortenedBetweenCharactersKeepingTheirExtension)
{
    const QString fitted = JobFolders::FittingFileName(GetParam().jobName);
    EXPECT_EQ(fitted, GetParam().fitted);
    EXPECT_LE(fitted.toUtf8().size(), 255);
    if (!fitted.isEmpty()) {
        EXPECT_EQ(JobFolders::NameProblem(fitted), "");
    }
}

// Each flag is 8 bytes of UTF-8, e.g. Flags(31) and ".odt" make 248 + 4 = 252 bytes, while a 32nd
// flag would make 260.
QString Flags(int count)
{
    QString flags;
    for (int i = 0; i < count; ++i)
        flags += QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");  // two code points, one character
    return flags;
}

// "a" with as many combining accents: one character of 2n + 1 bytes.
QString AccentedA(int accents)
{
    // With 200 accents the one character takes 401 bytes, more than a name may hold, so it cannot
    // be cut and must go whole.
    return "a" + QString(accents, QChar(0x0301));
}

// Worked cuts: 130 two-byte letters and ".pdf" are 264 bytes, and 125 letters give 254; 83
// three-byte letters and ".docx" give 254, where 84 would give 257. An extension too long is
// itself cut, to 255.
INSTANTIATE_TEST_SUITE_P(
    Names, JobFileNames,
    ::testing::Values(FittedName{"Short", "report.pdf", "report.pdf"},
                      FittedName{"Exact", QString(255, 'a'), QString(255, 'a')},
                      FittedName{"OneByteOver", QString(256, 'a'), QString(255, 'a')},
                      FittedName{"TwoByteLetters", QString(130, QChar(0xFC)) + ".pdf",
                                 QString(125, QChar(0xFC)) + ".pdf"},
                      FittedName{"ThreeByteLetters", QString(100, QChar(0x6587)) + ".docx",
                                 QString(83, QChar(0x6587)) + ".docx"},
                      FittedName{"Flags", Flags(40) + ".odt", Flags(31) + ".odt"},
                      FittedName{"ExtensionTooLong", "a." + QString(300, 'x'), "a." + QString(253, 'x')},
                      FittedName{"OnlyTheDotsWouldFit", "." + AccentedA(200) + ".", ""},
                      FittedName{"OnlyTheFirstDotWouldFit", "." + AccentedA(200), ""},
                      FittedName{"OnlyTwoDotsWouldFit", ".." + AccentedA(200), ""},
                      FittedName{"ADotBeforeTheExtension", "." + AccentedA(200) + ".pdf", "..pdf"},
                      FittedName{"AHiddenNameFits", ".b" + AccentedA(200) + ".pdf", ".b.pdf"},
                      FittedName{"NotOneCharacterFits", AccentedA(200), ""}),
    [](const ::testing::TestParamInfo<FittedName>& info) { return std::string(info.param.name); });

// The web service gets the edited file under the job id and the file's whole suffix (the parts at its
// end that look like extensions, never words or numbers of the title), or its last one where the whole
// does not fit a file name. A name without such parts keeps everything after its first dot, or its
// last part, where no blank shows a title's words.
struct UploadNameCase {
    // Names the case for the runner.
    const char* name;
    QString jobId;
    QString fileName;
    // The expected name of the upload.
    QString uploadName;
};

// Prints the case name, not the long ids and names.
void PrintTo(const UploadNameCase& name, std::ostream* out)
{
    *out << name.name;
}

class JobUploadNames : public ::testing::TestWithParam<UploadNameCase> {};

// UploadName takes the job id and the job's file name only.
TEST_P(JobUploadNames, AreTheIdAndTheSuffixThatFits)
{
    EXPECT_EQ(JobFolders::UploadName(GetParam().jobId, GetParam().fileName), GetParam().uploadName);
}

// Worked limits: an id of 247 bytes and ".pdf" make 251 and fit, while ".ninebytes" would make
// 257, so the id stays alone. With ".final.pdf" the same id would make 257, so only the last part,
// ".pdf", is kept.
INSTANTIATE_TEST_SUITE_P(
    Names, JobUploadNames,
    ::testing::Values(
        UploadNameCase{"OneSuffix", "4711", "report.pdf", "4711.pdf"},
        UploadNameCase{"TwoSuffixes", "4711", "x.tar.gz", "4711.tar.gz"},
        UploadNameCase{"SeveralDots", "4711", "rep.v2.final.pdf", "4711.v2.final.pdf"},
        UploadNameCase{"AnEarlyDotOnly", "4711", "Q3. Report of the year that ended in March", "4711"},
        UploadNameCase{"AnInitialInTheTitle", "4711", "J. Doe CV.pdf", "4711.pdf"},
        UploadNameCase{"AVersionInTheTitle", "4711", "report v1.2 final.docx", "4711.docx"},
        UploadNameCase{"ADateInTheTitle", "4711", "Bericht 2024.03.15.xlsx", "4711.xlsx"},
        UploadNameCase{"AVersionPartBeforeTheExtension", "4711", "a.v2.pdf", "4711.v2.pdf"},
        UploadNameCase{"ANumberAfterTheTitle", "4711", "minutes 3.5", "4711.5"},
        UploadNameCase{"ALastPartOfOtherLetters", "4711", "r.pdf.\u00e9t\u00e9", "4711.pdf.\u00e9t\u00e9"},
        UploadNameCase{"ANumberedRevision", "4711", "bracket.prt.7", "4711.prt.7"},
        UploadNameCase{"ASplitArchive", "4711", "archive.7z.001", "4711.7z.001"},
        UploadNameCase{"ANumberedCopyOfAnArchive", "4711", "file.tar.gz.1", "4711.tar.gz.1"},
        UploadNameCase{"ANumberOnly", "4711", "data.123", "4711.123"},
        UploadNameCase{"AnUnderscore", "4711", "model.x_t", "4711.x_t"},
        UploadNameCase{"Signs", "4711", "notes.c++", "4711.c++"},
        UploadNameCase{"OtherLetters", "4711",
                       "\u043e\u0442\u0447\u0451\u0442.\u0434\u043e\u043a\u0443\u043c\u0435\u043d\u0442",
                       "4711.\u0434\u043e\u043a\u0443\u043c\u0435\u043d\u0442"},
        UploadNameCase{"ABlankAfterTheFirstDot", "4711", "Mr. Smith notes.c++", "4711.c++"},
        UploadNameCase{"ABlankInTheLastPart", "4711", "v1.2 draft", "4711"},
        UploadNameCase{"AfterTheFirstDotTooLong", "4711", "a." + QString(250, 'x') + ".7", "4711.7"},
        UploadNameCase{"AHiddenNameWithAnExtension", "4711", ".b.pdf", "4711.pdf"},
        UploadNameCase{"AWholeSuffixTooLongForTheId", QString(247, '7'), "r.final.pdf",
                       QString(247, '7') + ".pdf"},
        UploadNameCase{"AWholeSuffixTooLongForAnyId", "4711", "Q3." + QString(250, 'x') + ".pdf", "4711.pdf"},
        UploadNameCase{"NoSuffix", "4711", "README", "4711"},
        UploadNameCase{"AHiddenName", "4711", ".profile", "4711.profile"},
        UploadNameCase{"ATrailingDot", "4711", "report.", "4711"},
        UploadNameCase{"TheLongestIdWithASuffix", QString(247, '7'), "r.pdf", QString(247, '7') + ".pdf"},
        UploadNameCase{"ALongIdWithoutRoomForTheSuffix", QString(247, '7'), "r.ninebytes",
                       QString(247, '7')}),
    [](const ::testing::TestParamInfo<UploadNameCase>& info) { return std::string(info.param.name); });

TEST(JobIds, ThatCannotNameTheJobsFilesAreRefusedNamingTheLimit)
{
    // 247 bytes is the longest id accepted.
    EXPECT_NO_THROW(JobFolders::CheckJobId(QString(247, '7')));
    // 123 two-byte letters and "7" are 247 bytes, accepted; 124 letters are 248 bytes, refused
    // below.
    EXPECT_NO_THROW(JobFolders::CheckJobId(QString(123, QChar(0xFC)) + "7"));
    // One id too long in plain digits and one in two-byte letters, both one byte over the limit.
    for (const QString& jobId : {QString(248, '7'), QString(124, QChar(0xFC))}) {
        try {
            JobFolders::CheckJobId(jobId);
            // Reached only where CheckJobId accepted the id.
            ADD_FAILURE() << "accepted " << jobId.toStdString();
        } catch (const std::runtime_error& error) {
            // The refusal quotes the id and names the limit in bytes.
            EXPECT_EQ(error.what(),
                      "Invalid job id \"" + jobId.toStdString() + "\": it is longer than 247 bytes");
        }
    }
    // ".." is refused too, for naming a folder rather than for its length.
    EXPECT_THROW(JobFolders::CheckJobId(".."), std::runtime_error);
}

// A job name of which only dots would fit: the file is named by the job id.
TEST_F(JobEditing, AJobNameThatFitsOnlyAsDotsNamesTheFileByTheJobId)
{
    mService->AddJobWithContent("4711", "server", "x.pdf");
    std::string error;
    // The dots fit but the accented letter between them does not, so only dots would be left of
    // the name.
    const QString name = "." + AccentedA(200) + ".";
    ASSERT_TRUE(Edit(EditBody("4711", name), error)) << error;
    // The file takes the job id as its name.
    EXPECT_EQ(ReadAll(Downloads() + "/4711/4711"), "server");
    // The log says which name the file got.
    EXPECT_TRUE(LogText().contains("the file is named 4711")) << LogText().toStdString();
}

TEST_F(JobEditing, ReplaceFailures)
{
    std::string error;
    // Job 1 was never downloaded for editing.
    EXPECT_FALSE(Replace(ReplaceBody("1"), error));
    EXPECT_EQ(error, "Failed to replace job: job was not downloaded for editing.");
    EXPECT_FALSE(mJobs->JobInEdit("1"));

    // Job 1 is still not in edit, yet the error names the parameters: they are checked first.
    EXPECT_FALSE(Replace(ReplaceBody("1", {{"twsUrl", ""}}), error));
    EXPECT_EQ(error, "Failed to replace job: invalid parameters list");

    mService->AddJobWithContent("2", "x", "x.txt");
    ASSERT_TRUE(Edit(EditBody("2", "x.txt"), error)) << error;
    // With the edited file gone, the replace fails and names the path it expected.
    QFile::remove(Downloads() + "/2/x.txt");
    EXPECT_FALSE(Replace(ReplaceBody("2"), error));
    EXPECT_EQ(error, "Failed to replace job: the edited file is missing at " + Downloads().toStdString()
                         + "/2/x.txt.");
}

// An answer of the web service to a replace that is no acceptance of the file.
struct NoAcceptance {
    // Names the case for the runner.
    const char* name;
    int status;
    const char* body;
    std::int64_t answerAfterBytes;  // below 0: once the whole body is in
    // The whole error text expected.
    const char* error;
};

// Prints the case name.
void PrintTo(const NoAcceptance& answer, std::ostream* out)
{
    *out << answer.name;
}

// Parameterized on NoAcceptance, named after each case's name.
class JobReplaceAnswers : public JobManagerTest, public ::testing::WithParamInterface<NoAcceptance> {};

// Only a success whose "status" says yes, for the whole file, is the service's acceptance: anything
// else keeps the edited file where it is and the job in edit.
TEST_P(JobReplaceAnswers, ThatAreNoAcceptanceKeepTheFileInEdit)
{
    // Each case makes the service answer the first POST in its own way.
    const NoAcceptance& answer = GetParam();
    mService->AddJobWithContent("4711", "server", "report.pdf");
    std::string error;
    ASSERT_TRUE(Edit(EditBody("4711", "report.pdf"), error)) << error;
    // Far larger than what the sockets' buffers hold, so that an early answer comes before the end.
    const QByteArray edited(24 << 20, 'e');
    // 24 MiB, 25165824 bytes of "e".
    Write(Downloads() + "/4711/report.pdf", edited);
    StandInFailure failure;
    failure.path = "/api/v1/job/4711";
    failure.method = "POST";
    failure.status = answer.status;
    failure.body = answer.body;
    failure.answerAfterBytes = answer.answerAfterBytes;
    // A 302 needs a Location for the error to name.
    if (answer.status == 302)
        failure.headers = {{"Location", "http://127.0.0.1:1/"}};
    // Only the one replace meets the failure.
    failure.times = 1;
    mService->SetFailure(failure);

    EXPECT_FALSE(Replace(ReplaceBody("4711"), error));
    EXPECT_EQ(error, answer.error);
    EXPECT_TRUE(mJobs->JobInEdit("4711"));
    // Compared as a whole: the file was neither moved nor cut.
    EXPECT_TRUE(ReadAll(Downloads() + "/4711/report.pdf") == QString::fromLatin1(edited))
        << "the edit left its path";
    // Nothing went to the Trash.
    EXPECT_TRUE(TrashedItems("").isEmpty());
}

// A redirect or a part is no acceptance; status must say yes, an error beside yes is answered,
// status named twice is refused, and an answer after 64 KiB of the body is refused as too early.
INSTANTIATE_TEST_SUITE_P(
    Answers, JobReplaceAnswers,
    ::testing::Values(
        NoAcceptance{"Redirect", 302, "{\"status\":true}", -1,
                     "Failed to replace job: 302 Found, pointing to http://127.0.0.1:1/ (not followed)"},
        NoAcceptance{"Part", 206, "{\"status\":true}", -1, "Failed to replace job: 206 Partial Content"},
        NoAcceptance{"StatusZero", 200, "{\"status\":0}", -1,
                     "The web service refused the request without an error text: {\"status\":0}"},
        NoAcceptance{"StatusNo", 200, "{\"status\":\"no\"}", -1,
                     "The web service refused the request without an error text: {\"status\":\"no\"}"},
        NoAcceptance{"StatusNoBeforeAReason", 200, "{\"status\":\"no\", \"job\":\"locked\"}", -1,
                     "The web service refused the request without an error text: {\"status\":\"no\", "
                     "\"job\":\"locked\"}"},
        NoAcceptance{"StatusYesBesideAnError", 200, "{\"error\":\"Job 4711 is locked\",\"status\":\"yes\"}",
                     -1, "Job 4711 is locked"},
        NoAcceptance{"StatusTwice", 200, "{\"status\":false,\"status\":true}", -1,
                     "Failed to replace job: Failed to process data received from the Web Service: it names "
                     "\"status\" twice in one object"},
        NoAcceptance{"BeforeTheWholeFile", 200, "{\"status\":true}", 64 * 1024,
                     "Failed to replace job: The server answered before it got the whole request body"}),
    [](const ::testing::TestParamInfo<NoAcceptance>& info) { return std::string(info.param.name); });

// Whether the Trash can take the cancelled edit, and what blocks it where it cannot.
struct CancelCase {
    const char* name;
    const char* blocked;  // what of the Trash is a file instead of a folder: "" nothing, "." all of it
    bool trashAtHand;
};

// Parameterized on CancelCase, named after each case's name.
class JobCancelling : public JobManagerTest, public ::testing::WithParamInterface<CancelCase> {};

// The edit that is given up goes to the Trash; when no Trash can take it, it stays where it is and
// the job stays in edit.
TEST_P(JobCancelling, MovesTheEditedFileToTheTrashWithoutUpload)
{
    // The Trash's own folder, the parent of its files folder.
    const QString trash = QFileInfo(TrashFiles()).absolutePath();
    // With "." this is the Trash folder itself, with "info" its info folder.
    const QString blocked = QDir::cleanPath(trash + "/" + GetParam().blocked);
    if (!GetParam().trashAtHand) {
        // The folder is removed and a file put in its place, so nothing can be moved into it.
        QDir(blocked).removeRecursively();
        Write(blocked, "a file where a folder of the Trash would be");
    }
    mService->AddJobWithContent("3", "x", "x.txt");
    std::string error;
    ASSERT_TRUE(Edit(EditBody("3", "x.txt"), error)) << error;
    Write(Downloads() + "/3/x.txt", "my edits");
    // The request count before the cancel: a cancel sends nothing to the service.
    const size_t requests = mService->Received().size();

    // The cancel answers true only where the Trash took the file.
    EXPECT_EQ(mJobs->CancelEditJob("3", error), GetParam().trashAtHand) << error;
    // Cancelling a job that is not in edit answers true.
    EXPECT_TRUE(mJobs->CancelEditJob("unknown", error)) << error;
    // The job folder stays in both cases; only the file moves.
    EXPECT_TRUE(QFileInfo::exists(Downloads() + "/3"));
    EXPECT_EQ(mService->Received().size(), requests);
    const bool failureLogged =
        LogText().contains("Failed to move " + Downloads() + "/3/x.txt to the Trash: it is left where it is");
    if (GetParam().trashAtHand) {
        EXPECT_FALSE(mJobs->JobInEdit("3"));
        EXPECT_FALSE(QFileInfo::exists(Downloads() + "/3/x.txt"));
        const QStringList trashed = TrashedItems("x");
        ASSERT_EQ(trashed.size(), 1);
        EXPECT_EQ(ReadAll(TrashFiles() + "/" + trashed[0]), "my edits");
        // A cancel that worked logs no failure.
        EXPECT_FALSE(failureLogged);
    } else {
        EXPECT_TRUE(mJobs->JobInEdit("3"));
        EXPECT_EQ(ReadAll(Downloads() + "/3/x.txt"), "my edits");
        // The failure is in the log.
        EXPECT_TRUE(failureLogged) << LogText().toStdString();
        // No "files" folder appeared in the working folder: the move did not fall back to a
        // relative path.
        EXPECT_FALSE(QFileInfo::exists("files")) << "moved below the working folder";
        // The blocking file is removed so the Trash can be made again.
        QFile::remove(blocked);
    }
}

// One Trash at hand and two blocked: the whole Trash, or only its info folder.
INSTANTIATE_TEST_SUITE_P(Trash, JobCancelling,
                         ::testing::Values(CancelCase{"TrashAtHand", "", true},
                                           CancelCase{"NoTrash", ".", false},
                                           CancelCase{"NoInfoFolder", "info", false}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) {
                             return std::string(info.param.name);
                         });

// Qt would retry for ever to name the Trash's info file of a name that is too long.
TEST_F(JobEditing, AFileWithALongNameGoesToTheTrashToo)
{
    // 125 two-byte letters and ".pdf" are 254 bytes, one under the limit.
    const QString name = QString(125, QChar(0xFC)) + ".pdf";  // 254 bytes
    mService->AddJobWithContent("3", "x", "x.pdf");
    std::string error;
    ASSERT_TRUE(Edit(EditBody("3", name), error)) << error;
    Write(Downloads() + "/3/" + name, "my edits");
    // The cancel answers true, and the job folder is left empty.
    EXPECT_TRUE(mJobs->CancelEditJob("3", error)) << error;
    EXPECT_TRUE(QDir(Downloads() + "/3").isEmpty());
    // The Trash item keeps at least its first ten letters, and ends with the file's extension.
    const QStringList trashed = TrashedItems(QString(10, QChar(0xFC)));
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_TRUE(trashed[0].endsWith(".pdf")) << trashed[0].toStdString();
    EXPECT_EQ(ReadAll(TrashFiles() + "/" + trashed[0]), "my edits");
}

// A slow download holds the job: other requests for it are refused and change nothing.
TEST_F(JobEditing, RequestsForAJobWhoseDownloadRunsAreRefused)
{
    // 3 MiB, large enough that the download is still running during the requests below.
    const std::uint64_t size = 3 << 20;
    EditOutcome first;
    // StartSlowEdit starts the edit and hands back its outcome to wait on later.
    ASSERT_NO_FATAL_FAILURE(StartSlowEdit("4711", "a.pdf", size, first));

    const std::string busy = "Job 4711 is busy: another request for it is running.";
    // Both another name and the same name are refused while the download runs.
    for (const char* name : {"b.pdf", "a.pdf"}) {
        std::string error;
        EXPECT_FALSE(Edit(EditBody("4711", name), error)) << name;
        EXPECT_EQ(error, busy) << name;
    }
    std::string error;
    // A replace for the job is refused the same way.
    EXPECT_FALSE(Replace(ReplaceBody("4711"), error));
    EXPECT_EQ(error, busy);

    // The first edit still ends well, with the whole file.
    const auto [done, firstError] = first.get();
    ASSERT_TRUE(done) << firstError;
    EXPECT_TRUE(
        WebServiceStandIn::FileHasGeneratedContent((Downloads() + "/4711/a.pdf").toStdString(), size));
    EXPECT_FALSE(QFileInfo::exists(Downloads() + "/4711/b.pdf"));
    EXPECT_TRUE(TrashedItems("").isEmpty());
    // Only the first edit's two requests: the refused ones sent nothing.
    EXPECT_EQ(mService->Received().size(), 2u) << "one link and one download";
    // Once the download is done the job is free: the replace uploads the whole 3 MiB.
    ASSERT_TRUE(Replace(ReplaceBody("4711"), error)) << error;
    EXPECT_EQ(mService->Received().back().Part("file[0][file]")->size, size);
}

// The service may take up to its time-out to give the link: a cancel ends the wait, and nothing is
// downloaded.
TEST_F(JobEditing, ACancelWhileTheServiceIsAskedForTheLinkEndsTheEdit)
{
    // The job exists, but its query is answered late.
    mService->AddJobWithContent("4711", "late", "report.pdf");
    StandInFailure held;
    held.path = "/api/v1/job/4711";
    held.status = 500;
    held.body = StandInFailure::ErrorBody("the answer came after all");
    held.hold = true;
    mService->SetFailure(held);
    // The edit runs on its own thread, since it blocks on the held answer.
    auto edit = std::async(std::launch::async, [this] {
        std::string error;
        const bool done = Edit(EditBody("4711", "report.pdf"), error);
        return std::make_pair(done, error);
    });
    // Waits until the job query arrives; the predicate ends the wait early if the edit has already
    // returned.
    ASSERT_TRUE(mService->WaitForRequest("/api/v1/job/4711", [&] { return HasEnded(edit); }));

    std::string error;
    // The cancel answers true while the query is still held.
    EXPECT_TRUE(mJobs->CancelEditJob("4711", error)) << error;
    const auto [done, editError] = edit.get();
    // The held answer is let go only after the edit has returned, so it comes too late to change
    // anything.
    mService->ReleaseHeldAnswers();
    EXPECT_FALSE(done);
    EXPECT_EQ(editError, "Failed to download job. The edit was cancelled.");
    EXPECT_FALSE(mJobs->JobInEdit("4711"));
    EXPECT_FALSE(QFileInfo::exists(Downloads() + "/4711"));
    // One request: the link was asked for and nothing was downloaded.
    EXPECT_EQ(mService->Received().size(), 1u) << "only the link was asked for";
}

// A service on the IPv6 loopback address alone (as Node.js serves "localhost"): its link, which names
// that address, is downloaded as the link was asked for.
TEST_F(JobEditing, AServiceOnTheIPv6LoopbackAddressAloneIsDownloadedFrom)
{
    travok::testing::WebServiceStandInOptions options;
    options.token = "secret";
    options.bindAddress = "::1";
    WebServiceStandIn service(options);
    service.AddJobWithContent("6", "over IPv6", "six.txt");
    const QString twsUrl = QString::fromStdString(service.Url());
    // The URL puts the IPv6 address in brackets.
    ASSERT_TRUE(twsUrl.startsWith("http://[::1]:")) << twsUrl.toStdString();
    std::string error;
    // twsUrl replaces the fixture's service URL in the body.
    ASSERT_TRUE(Edit(EditBody("6", "six.txt", {{"twsUrl", twsUrl}}), error)) << error;
    EXPECT_EQ(ReadAll(Downloads() + "/6/six.txt"), "over IPv6");
    const auto received = service.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].path, "/download/6");
}

// The helper uses no proxy: the environment's proxy variables, here naming a port where nothing
// listens, change nothing of the service requests and downloads.
TEST_F(JobEditing, TheEnvironmentsProxiesAreNotUsed)
{
    // A loopback port with nothing listening, so a request sent through the proxy would fail.
    const QByteArray nowhere =
        "http://127.0.0.1:" + QByteArray::number(travok::testing::UnusedLoopbackPort());
    ScopedEnvironment environment;
    // Both spellings of each variable are set.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        environment.Set(name, nowhere);
    mService->AddJobWithContent("5", "direct", "five.txt");
    std::string error;
    // The edit works, so none of the variables was used.
    ASSERT_TRUE(Edit(EditBody("5", "five.txt"), error)) << error;
    EXPECT_EQ(ReadAll(Downloads() + "/5/five.txt"), "direct");
}

TEST_F(JobEditing, ACancelDuringTheDownloadEndsItAndTheJobIsNotInEdit)
{
    // 64 MiB, far more than can come before the cancel.
    const std::uint64_t size = 64 << 20;
    EditOutcome edit;
    ASSERT_NO_FATAL_FAILURE(StartSlowEdit("4711", "report.pdf", size, edit));

    std::string error;
    // The cancel answers true while the download runs.
    EXPECT_TRUE(mJobs->CancelEditJob("4711", error)) << error;
    // The cancel answers once the edit has given the job up: nothing of it is left.
    EXPECT_FALSE(mJobs->JobInEdit("4711"));
    EXPECT_TRUE(QDir(Downloads() + "/4711")
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
    // The edit ends as cancelled.
    const auto [done, editError] = edit.get();
    EXPECT_FALSE(done);
    EXPECT_EQ(editError, "Failed to download job. The edit was cancelled.");
    EXPECT_TRUE(mOpened.empty());
    EXPECT_LT(mService->Received().back().answerBytes, size) << "the download ran to its end";

    // The job is free again.
    mService->SetRates(0, 0);
    // A new job content for the same id.
    mService->AddJobWithContent("4711", "small", "report.pdf");
    // The job can be edited again at once.
    ASSERT_TRUE(Edit(EditBody("4711", "report.pdf"), error)) << error;
    EXPECT_EQ(ReadAll(Downloads() + "/4711/report.pdf"), "small");
}

// The download object takes the link before the earlier job folder is touched.
TEST_F(JobEditing, ALinkTheDownloadCannotTakeLeavesTheEarlierJobFolder)
{
    mService->AddJobWithContent("4711", "server", "report.pdf");
    std::string error;
    ASSERT_TRUE(Edit(EditBody("4711", "report.pdf"), error)) << error;
    Write(Downloads() + "/4711/report.pdf", "my edits");

    // A file link, which the download refuses before anything else.
    mService->SetJobLink("4711", "file:///etc/passwd");
    EXPECT_FALSE(Edit(EditBody("4711", "report.pdf"), error));
    EXPECT_EQ(error, "Failed to download job. The link is not an http or https URL.");
    // The earlier edits stay in place.
    EXPECT_EQ(ReadAll(Downloads() + "/4711/report.pdf"), "my edits");
    // Nothing went to the Trash.
    EXPECT_TRUE(TrashedItems("").isEmpty());
    // The job is still in edit from the first edit.
    EXPECT_TRUE(mJobs->JobInEdit("4711"));
}

TEST_F(JobEditing, TokensNeverReachTheLog)
{
    mService->AddJobWithContent("4", "x", "x.txt");
    std::string error;
    ASSERT_TRUE(Edit(EditBody("4", "x.txt"), error)) << error;
    // Job 5 is not in edit, so this replace fails; its parameters are still logged.
    EXPECT_FALSE(Replace(ReplaceBody("5"), error));
    const QString log = LogText();
    // The connection's token is logged masked.
    EXPECT_TRUE(log.contains("theConnectionInfo.mToken=***")) << log.toStdString();
    EXPECT_TRUE(log.contains("EditJob inBody=")) << log.toStdString();
    // The token member of the logged body is masked too.
    EXPECT_TRUE(log.contains("\"token\":\"***\"")) << log.toStdString();
    // The token's own text appears nowhere in the log.
    EXPECT_FALSE(log.contains("secret")) << log.toStdString();
}

TEST_F(JobEditing, ConnectionInfoFromTheServiceUrl)
{
    // Scheme lowercased, user and password dropped, port and path kept, trailing slash removed.
    const ConnectionInfo info = mJobs->MakeConnectionInfo("HTTPS://user:pw@example.com:8443/tws/", "t");
    EXPECT_EQ(info.mProtocol, "https");
    EXPECT_EQ(info.mServerAddress, "example.com:8443/tws");
    EXPECT_EQ(info.mToken, "t");
    EXPECT_TRUE(info.mUserName.isEmpty());
    // An IPv6 address keeps its brackets.
    EXPECT_EQ(mJobs->MakeConnectionInfo("http://[::1]:80", "").mServerAddress, "[::1]:80");
    // An address without a scheme, or with a scheme other than http or https, is refused.
    EXPECT_THROW(mJobs->MakeConnectionInfo("example.com", ""), std::runtime_error);
    EXPECT_THROW(mJobs->MakeConnectionInfo("file:///etc", ""), std::runtime_error);
}

// Two spellings of a web service's address, and whether they name one service: a job in edit
// belongs to the service of its connection record.
struct ServiceSpellings {
    // Names the case for the runner.
    const char* name;
    QString first;
    QString second;
    // Whether the two spellings must give one protocol and address.
    bool oneService;
};

// Prints both spellings.
void PrintTo(const ServiceSpellings& spellings, std::ostream* out)
{
    *out << spellings.first.toStdString() << " and " << spellings.second.toStdString();
}

// Parameterized on ServiceSpellings, named after each case's name.
class JobServiceIdentity : public JobManagerTest, public ::testing::WithParamInterface<ServiceSpellings> {};

// Two records name one service where protocol and server address both match.
TEST_P(JobServiceIdentity, SpellingsOfOneServiceGiveOneConnectionRecord)
{
    const ConnectionInfo first = mJobs->MakeConnectionInfo(GetParam().first, "");
    const ConnectionInfo second = mJobs->MakeConnectionInfo(GetParam().second, "");
    EXPECT_EQ(first.mProtocol == second.mProtocol && first.mServerAddress == second.mServerAddress,
              GetParam().oneService)
        << first.mServerAddress.toStdString() << " and " << second.mServerAddress.toStdString();
}

// Default ports, an empty port or one with a leading zero, case, trailing slashes and user
// information don't tell services apart; another port, a scheme on another's default port, or
// another path does.
INSTANTIATE_TEST_SUITE_P(
    Spellings, JobServiceIdentity,
    ::testing::Values(
        ServiceSpellings{"HttpDefaultPort", "http://tws.example", "http://tws.example:80", true},
        ServiceSpellings{"HttpsDefaultPort", "https://tws.example/tws", "https://tws.example:443/tws", true},
        ServiceSpellings{"PortWithLeadingZero", "http://tws.example:080", "http://tws.example", true},
        ServiceSpellings{"EmptyPort", "http://tws.example:/tws", "http://tws.example:80/tws", true},
        ServiceSpellings{"CaseOfSchemeAndHost", "HTTP://TWS.Example:80/tws", "http://tws.example/tws", true},
        ServiceSpellings{"TrailingSlashes", "https://tws.example:443/tws//", "https://tws.example/tws", true},
        ServiceSpellings{"UserInformation", "https://ann:pw@tws.example", "https://tws.example:443", true},
        ServiceSpellings{"IPv6DefaultPort", "http://[::1]", "http://[::1]:80", true},
        ServiceSpellings{"OtherPort", "http://tws.example:8080", "http://tws.example", false},
        ServiceSpellings{"HttpsOnPort80", "https://tws.example:80", "https://tws.example", false},
        ServiceSpellings{"OtherSchemeOnOnePort", "http://tws.example:443", "https://tws.example", false},
        ServiceSpellings{"OtherPath", "http://tws.example/a", "http://tws.example:80/b", false}),
    [](const ::testing::TestParamInfo<ServiceSpellings>& info) { return std::string(info.param.name); });

TEST(JobManagerKeys, RequiredKeysNeedNonEmptyTexts)
{
    // A text, an empty text and a number.
    const QVariantMap map = {{"a", "x"}, {"b", ""}, {"n", 12}};
    // An empty list of keys is always met.
    EXPECT_TRUE(JobManager::HasRequiredKeys({}, map));
    // A number counts as a value present.
    EXPECT_TRUE(JobManager::HasRequiredKeys({"a", "n"}, map));
    // An empty text does not.
    EXPECT_FALSE(JobManager::HasRequiredKeys({"a", "b"}, map));
    // A missing key does not.
    EXPECT_FALSE(JobManager::HasRequiredKeys({"c"}, map));
}

// No MIME cache and no list names an application for CSV files: the desktop's fallback, which xdg-open
// opens them with, names the one whose entry lists the type.
TEST(DefaultApplicationName, IsWhatTheDesktopsFallbackOpensWithoutAMimeCache)
{
    // The entry goes under the data home the tests' environment names.
    const QString entry = qEnvironmentVariable("XDG_DATA_HOME") + "/applications/travok-sheets.desktop";
    Write(entry,
          "[Desktop Entry]\nType=Application\nName=Travok Sheets\nExec=sheets %f\nMimeType=text/csv;\n");
    // "csv" is found through the type that the entry's MimeType line lists.
    EXPECT_EQ(GetDefaultApplicationName("csv"), "Travok Sheets");
    // Removed so the next test does not find it.
    QFile::remove(entry);
}

TEST(DefaultApplicationName, OnlyPlainExtensionsAreLookedUp)
{
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    const QString mimeApps = qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list";
    // An editor entry with no MimeType line: only the list below names it.
    Write(applications + "/travok-job-editor.desktop",
          "[Desktop Entry]\nType=Application\nName=Travok Job Editor\nExec=editor %f\n");
    // mimeapps.list makes it the default for plain text.
    Write(mimeApps, "[Default Applications]\ntext/plain=travok-job-editor.desktop;\n");

    // "txt" is looked up through its type, text/plain.
    EXPECT_EQ(GetDefaultApplicationName("txt"), "Travok Job Editor");
    // An unknown extension gives no name.
    EXPECT_EQ(GetDefaultApplicationName("travok-unknown-type"), "");
    // Refused without a lookup: empty, shell signs, a path, a blank, a 33-letter extension, and
    // letters outside ASCII.
    for (const std::string& refused :
         {std::string(), std::string("txt;rm -rf x"), std::string("$(touch x).txt"), std::string("../txt"),
          std::string("t xt"), std::string(33, 't'), std::string("t\xC3\xA4t")})
        EXPECT_EQ(GetDefaultApplicationName(refused), "") << refused;
    // Both are removed by hand.
    QDir(applications).removeRecursively();
    QFile::remove(mimeApps);
}

// Over TLS with a certificate nobody trusts: the service runs on this machine, so its link is
// downloaded unchecked when it names the loopback address, and checked when it names the host.
class JobEditingOverTls : public JobManagerTest {
protected:
    void SetUp() override
    {
        JobManagerTest::SetUp();
        travok::testing::WebServiceStandInOptions options;
        options.token = "secret";
        const auto certificate =
            WebServiceStandIn::MakeCertificate(mCertificates.Path(), {"127.0.0.1", "localhost"});
        options.certificateFile = certificate.certificateFile;
        options.keyFile = certificate.keyFile;
        mService = std::make_unique<WebServiceStandIn>(options);
    }

    // Declared as a member, so it exists before SetUp makes the certificate.
    travok::testing::TemporaryFolder mCertificates{"travok-certs"};
};

TEST_F(JobEditingOverTls, ALoopbackLinkIsDownloaded)
{
    mService->AddJobWithContent("1", "secure", "a.txt");
    std::string error;
    // The link names the loopback address, so it is downloaded unchecked.
    ASSERT_TRUE(Edit(EditBody("1", "a.txt"), error)) << error;
    EXPECT_EQ(ReadAll(Downloads() + "/1/a.txt"), "secure");
}

// This machine's name when it leads to 127.0.0.1 (a host whose certificate is checked); empty otherwise.
QString NamedLoopbackHost()
{
    // The machine's name, to be resolved below.
    const QString host = QHostInfo::localHostName();
    const QHostInfo resolved = QHostInfo::fromName(host);
    // Only the first address is compared; a name that is itself a loopback name is left out too.
    if (host.isEmpty() || IsLoopbackHost(host) || resolved.addresses().isEmpty()
        || !resolved.addresses().first().isEqual(QHostAddress::LocalHost, QHostAddress::TolerantConversion))
        return QString();
    return host;
}

// The refusal names OpenSSL's reason, which says what to mend.
TEST_F(JobEditingOverTls, ALinkToANamedHostHasItsCertificateChecked)
{
    const QString host = NamedLoopbackHost();
    if (host.isEmpty())
        GTEST_SKIP() << "the host name does not lead to 127.0.0.1 here";
    mService->AddJobWithContent("2", "secure", "a.txt");
    mService->SetJobLink(
        "2", "https://" + host.toStdString() + ":" + std::to_string(mService->Port()) + "/download/2");
    std::string error;
    EXPECT_FALSE(Edit(EditBody("2", "a.txt"), error));
    // The refusal names OpenSSL's reason.
    EXPECT_EQ(error, "Failed to download job. Error verifying certificate: self-signed certificate");
    EXPECT_FALSE(mJobs->JobInEdit("2"));
    // No file was written.
    EXPECT_FALSE(QFileInfo::exists(Downloads() + "/2/a.txt"));
}

// A certificate the system trusts whose time has ended.
TEST_F(JobEditing, ALinkWithAnExpiredCertificateIsRefusedNamingWhy)
{
    const QString host = NamedLoopbackHost();
    if (host.isEmpty())
        GTEST_SKIP() << "the host name does not lead to 127.0.0.1 here";
    travok::testing::TemporaryFolder certificates{"travok-certs"};
    // The certificate is made for the host name and the loopback address, with its time ended.
    const auto certificate = WebServiceStandIn::MakeCertificate(
        certificates.Path(), {host.toStdString(), "127.0.0.1"}, WebServiceStandIn::CertificateTime::kExpired);
    travok::testing::WebServiceStandInOptions options;
    options.certificateFile = certificate.certificateFile;
    options.keyFile = certificate.keyFile;
    WebServiceStandIn files(options);
    files.AddJobWithContent("3", "secure", "a.txt");
    mService->AddJobWithContent("3", "secure", "a.txt");
    mService->SetJobLink(
        "3", "https://" + host.toStdString() + ":" + std::to_string(files.Port()) + "/download/3");
    ScopedEnvironment environment;
    // SSL_CERT_FILE makes OpenSSL trust the certificate, so only its time can refuse it.
    environment.Set("SSL_CERT_FILE", QByteArray::fromStdString(certificate.certificateFile));
    std::string error;
    EXPECT_FALSE(Edit(EditBody("3", "a.txt"), error));
    EXPECT_EQ(error, "Failed to download job. Error verifying certificate: certificate has expired");
    // The refusal came during the handshake, before any request.
    EXPECT_TRUE(files.Received().empty()) << "nothing is asked of a server whose certificate is refused";
}

TEST(JobFolders, WhatLiesBelowAFolder)
{
    travok::testing::TemporaryFolder folder;
    const QString root = QString::fromStdString(folder.Path());
    QDir().mkpath(root + "/downloads/7");
    // A link inside the download folder to a folder that does not exist.
    ASSERT_TRUE(QFile::link(root + "/elsewhere", root + "/downloads/link"));
    // The same folder as a path relative to the working folder.
    const QString relative = QDir::current().relativeFilePath(root + "/downloads");
    struct Case {
        QString path;
        QString folder;
        bool below;
    };
    // Relative forms on either side count; the folder itself, a folder sharing its name's start, a
    // path that leaves through "..", and a path through the link do not.
    for (const Case& c :
         {Case{root + "/downloads/7", root + "/downloads", true},
          Case{root + "/downloads/7/new/x", root + "/downloads", true},
          Case{root + "/downloads/7", relative, true}, Case{relative + "/7", root + "/downloads", true},
          Case{root + "/downloads", root + "/downloads", false},
          Case{root + "/downloads2/7", root + "/downloads", false},
          Case{root + "/downloads/7/../../x", root + "/downloads", false},
          Case{root + "/downloads/link/x", root + "/downloads", false}})
        EXPECT_EQ(JobFolders::IsBelow(c.path, c.folder), c.below)
            << c.path.toStdString() << " in " << c.folder.toStdString();
}

}  // namespace
