// Black-box tests of the job routes of the real Travok_Helper against the web-service stand-in:
// editing, replacing and cancelling, selection through the hook, submission and progress, and
// the logout while a file dialog is open.

#include "helper/tests/blackbox/FakeDesktopOpener.h"
#include "helper/tests/blackbox/HelperProcess.h"
#include "helper/tests/blackbox/ProcessDescriptors.h"
#include "testing/HTTPTestPeer.h"
#include "testing/HttpTestClient.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <gtest/gtest.h>

#include <QMimeDatabase>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using helpertest::FakeDesktopOpener;
using helpertest::HelperProcess;
using httptest::Client;
using httptest::Exchange;
using httptest::MakeRequest;
using httptest::Reply;
using travok::testing::TemporaryFolder;
using travok::testing::WebServiceStandIn;

const std::string kJson = "Content-Type: application/json\r\n";

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A JSON text value: the tests' texts need no escapes.
std::string Text(const std::string& value)
{
    return "\"" + value + "\"";
}

class HelperJobRoutesTest : public ::testing::Test {
protected:
    HelperJobRoutesTest()
    {
        travok::testing::WebServiceStandInOptions options;
        options.token = "secret";
        service = std::make_unique<WebServiceStandIn>(options);
        helper.SetSetting("Travok_Helper", "DebugLogging", "1");
    }

    // The selection hook: one variable per selection, the paths joined by ";", percent-encoded.
    void Hook(const std::vector<std::vector<std::string>>& selections)
    {
        for (std::size_t i = 0; i < selections.size(); ++i) {
            QStringList paths;
            for (const std::string& path : selections[i])
                paths << QString::fromStdString(path);
            helper.SetEnvironment("TRAVOK_HELPER_SELECTJOB" + std::to_string(i + 1),
                                  QUrl::toPercentEncoding(paths.join(';')).toStdString());
        }
    }

    void Start()
    {
        ASSERT_TRUE(helper.Start());
        port = helper.WaitUntilServing();
        ASSERT_NE(port, 0) << "the helper did not serve";
    }

    Reply Send(const std::string& method, const std::string& path, const std::string& body = "")
    {
        return Exchange(port, MakeRequest(method, path, port, body.empty() ? "" : kJson, body));
    }

    std::string JobBody(const std::string& jobId, const std::string& extra = "")
    {
        return "{\"jobId\":" + Text(jobId) + ",\"token\":\"secret\",\"twsUrl\":" + Text(service->Url())
               + extra + "}";
    }

    std::string JobFolder(const std::string& jobId) const
    {
        return helper.DocumentsFolder() + "/VelmoraTravokDocuments/" + jobId;
    }

    std::string Log() const { return ReadFile(helper.LogPath()); }

    // editJob of job 4711 (64 MiB at 1 MiB/s), answered once its download runs; invalid (after a
    // failure) when it ended before.
    std::future<Reply> StartSlowEditOf4711()
    {
        service->AddGeneratedJob("4711", 64 << 20, "a.pdf");
        service->SetRates(0, 1 << 20);
        Hook({{}});
        Start();
        auto edit = std::async(std::launch::async, [this] {
            return Send("POST", "/api/v1/editJob", JobBody("4711", ",\"jobName\":\"a.pdf\""));
        });
        const auto ended = [&] {
            return edit.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        if (!service->WaitForRequest("/download/4711", ended)) {
            ADD_FAILURE() << "the download did not start: " << edit.get().body;
            return {};
        }
        return edit;
    }

    // Job 300 downloaded for editing as r.pdf (the hook leaves it closed), and the user's text saved
    // where its editor opened it (Opened300).
    void EditJob300AndSave(const std::string& usersText)
    {
        service->AddJobWithContent("300", "server", "r.pdf");
        Hook({{}});
        Start();
        ASSERT_EQ(Send("POST", "/api/v1/editJob", EditBody300()).body, "{\"status\":true}");
        WriteFile(Opened300(), usersText);
    }
    std::string EditBody300() { return JobBody("300", ",\"jobName\":\"r.pdf\""); }
    std::string Opened300() const { return JobFolder("300") + "/r.pdf"; }

    helpertest::PortTurn turn;
    std::unique_ptr<WebServiceStandIn> service;
    HelperProcess helper;
    TemporaryFolder files{"helper-picked"};
    unsigned short port = 0;
};

TEST_F(HelperJobRoutesTest, EditReplaceAndCancelAJob)
{
    service->AddJobWithContent("4711", "first version", "report.pdf");
    Hook({{}});  // the hook is on: the downloaded file is not opened
    Start();

    Reply reply = Send("POST", "/api/v1/editJob", JobBody("4711", ",\"jobName\":\"report.pdf\""));
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.body, "{\"status\":true}");
    EXPECT_EQ(reply.Field("Content-Type"), "application/json");
    EXPECT_EQ(reply.Field("Access-Control-Allow-Origin"), "*");
    const std::string file = JobFolder("4711") + "/report.pdf";
    EXPECT_EQ(ReadFile(file), "first version");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?4711").body, "{\"status\":true}");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?jobId=4711").body, "{\"status\":false}");

    WriteFile(file, "edited version");
    reply = Send("PUT", "/api/v1/replaceJob", JobBody("4711"));
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.body, "{\"status\":true}");
    const auto received = service->Received();
    ASSERT_FALSE(received.empty());
    const auto& upload = received.back();
    EXPECT_EQ(upload.method, "POST");
    EXPECT_EQ(upload.path, "/api/v1/job/4711");
    EXPECT_EQ(upload.Query("action"), "replace");
    EXPECT_EQ(upload.Header("Authorization"), "Bearer secret");
    ASSERT_EQ(upload.FileParts().size(), 1u);
    EXPECT_EQ(ReadFile(upload.FileParts().front().savedPath), "edited version");

    EXPECT_EQ(Send("POST", "/api/v1/cancelEditJob?4711").body, "{\"status\":true}");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?4711").body, "{\"status\":false}");
    EXPECT_NE(Log().find("[DEBUG] Request editJob response: {\"status\":true}"), std::string::npos);
    EXPECT_NE(Log().find("[DEBUG] Request cancelEditJob response: {\"status\":true}"), std::string::npos);
    EXPECT_EQ(Log().find("secret"), std::string::npos) << "the token reached the log";
}

// A page asks after a job and cancels it with the id as encodeURIComponent writes it into the query:
// every id that editJob took is found under that spelling. A "+" is a plus (encodeURIComponent writes
// a space as "%20"), so that local programs that send an id with a plus as it is keep finding it.
TEST_F(HelperJobRoutesTest, QueryIdsAreFoundAsPagesEncodeThem)
{
    const std::vector<std::string> ids = {"a b", "\xC3\xA9", "a#b", "a%b",  "a+b",
                                          "a&b", "a=b",      "a?b", "a%20b"};
    for (const std::string& id : ids)
        service->AddJobWithContent(id, "content of " + id, "r.pdf");
    Hook({{}});
    Start();
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        const std::string encoded =
            QUrl::toPercentEncoding(QString::fromStdString(id), "!*'()").toStdString();
        ASSERT_EQ(Send("POST", "/api/v1/editJob", JobBody(id, ",\"jobName\":\"r.pdf\"")).body,
                  "{\"status\":true}");
        EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?" + encoded).body, "{\"status\":true}");
        EXPECT_EQ(Send("POST", "/api/v1/cancelEditJob?" + encoded).body, "{\"status\":true}");
        EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?" + encoded).body, "{\"status\":false}");
        EXPECT_FALSE(fs::exists(JobFolder(id) + "/r.pdf")) << "the edit was not cancelled";
    }
    // A plus sent as it is stays a plus.
    ASSERT_EQ(Send("POST", "/api/v1/editJob", JobBody("a+b", ",\"jobName\":\"r.pdf\"")).body,
              "{\"status\":true}");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?a+b").body, "{\"status\":true}");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?a%20b").body, "{\"status\":false}");
}

// The program that opens an edited file gets none of the helper's descriptors: not its listening
// socket, which would keep the port answering after the helper ends, nor the request's connection,
// which would stay open until the application ends.
TEST_F(HelperJobRoutesTest, OpenedProgramsGetNoDescriptorOfTheHelper)
{
    service->AddJobWithContent("4711", "first version", "report.pdf");
    FakeDesktopOpener opener;
    helper.SetEnvironment("PATH", opener.SearchPath());
    helper.SetEnvironment(FakeDesktopOpener::kRecordFolderVariable, opener.RecordFolder());
    // The helper opens files only where a display is set; the stand-in opener needs none.
    helper.SetEnvironment("DISPLAY", ":0");
    Start();

    Client connection(port);
    connection.Send(MakeRequest("POST", "/api/v1/editJob", port, kJson + "Connection: close\r\n",
                                JobBody("4711", ",\"jobName\":\"report.pdf\"")));
    EXPECT_EQ(connection.Read().body, "{\"status\":true}");
    const FakeDesktopOpener::Start opened = opener.WaitForStart();
    ASSERT_NE(opened.pid, 0) << "nothing was opened";
    EXPECT_EQ(opened.arguments, (std::vector<std::string>{"xdg-open", JobFolder("4711") + "/report.pdf"}));
    EXPECT_EQ(helpertest::OpenDescriptors(opened.pid), (std::vector<int>{0, 1, 2}));
    // Not the helper's own: a pipe of whoever started the helper would stay open under it.
    EXPECT_EQ(opened.standardDescriptors, std::vector<std::string>(3, "/dev/null"));
    EXPECT_TRUE(connection.ClosedByServer()) << "the connection stayed open while the application runs";

    EXPECT_EQ(Send("POST", "/api/v1/exit").statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(helper.WaitForExit(10000), 0);
    EXPECT_FALSE(helpertest::IsListening(port)) << "the port still listens under the opened program";
}

// Without a display no application could show the file: editJob says so and keeps the file in edit.
TEST_F(HelperJobRoutesTest, WithoutADisplayTheEditedFileIsNotOpened)
{
    service->AddJobWithContent("4711", "first version", "report.pdf");
    FakeDesktopOpener opener;
    helper.SetEnvironment("PATH", opener.SearchPath());
    helper.SetEnvironment(FakeDesktopOpener::kRecordFolderVariable, opener.RecordFolder());
    helper.UnsetEnvironment("DISPLAY");
    helper.UnsetEnvironment("WAYLAND_DISPLAY");
    Start();

    const std::string file = JobFolder("4711") + "/report.pdf";
    EXPECT_EQ(Send("POST", "/api/v1/editJob", JobBody("4711", ",\"jobName\":\"report.pdf\"")).body,
              "{\"error\":\"The downloaded file " + file
                  + " could not be opened: the desktop could not open it. It is kept.\",\"status\":false}");
    EXPECT_EQ(ReadFile(file), "first version");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?4711").body, "{\"status\":true}");
}

// A Windows program that claims an extension in wine, by the name its desktop entry shows.
struct WineProgram {
    std::string extension;
    std::string name;
};

// Registers extensions as wine does where Windows programs claim them (winemenubuilder, then
// update-mime-database and update-desktop-database): an extension the MIME database knows keeps its
// type, another gets a type of wine's own; a desktop entry has wine open the files of the type, and
// the folder's MIME cache lists it. Every second entry opens through wine's "start /unix", the others
// through the program's class ("start /ProgIDOpen").
void RegisterWithWine(const std::string& home, const std::vector<WineProgram>& programs)
{
    const std::string data = home + "/.local/share";
    std::string cache = "[MIME Cache]\n";
    bool newTypes = false;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const std::string& extension = programs[i].extension;
        const QList<QMimeType> known =
            QMimeDatabase().mimeTypesForFileName(QString::fromStdString("x." + extension));
        std::string type = "application/x-wine-extension-" + extension;
        if (!known.isEmpty()) {
            type = known.first().name().toStdString();
        } else {
            WriteFile(data + "/mime/packages/x-wine-extension-" + extension + ".xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                      "  <mime-type type=\""
                          + type + "\">\n    <glob pattern=\"*." + extension + "\"/>\n    <comment>"
                          + programs[i].name + " file</comment>\n  </mime-type>\n</mime-info>\n");
            newTypes = true;
        }
        const std::string exec = i % 2 == 1 ? "wine start /unix %f"
                                            : "env WINEPREFIX=\"" + home + "/.wine\" wine start /ProgIDOpen "
                                                  + extension + "file %f";
        WriteFile(data + "/applications/wine-extension-" + extension + ".desktop",
                  "[Desktop Entry]\nType=Application\nName=" + programs[i].name + "\nMimeType=" + type
                      + ";\nExec=" + exec + "\nNoDisplay=true\nStartupNotify=true\n");
        cache += type + "=wine-extension-" + extension + ".desktop;\n";
    }
    WriteFile(data + "/applications/mimeinfo.cache", cache);
    if (!newTypes)
        return;
    QProcess update;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", QString::fromStdString(data));
    update.setProcessEnvironment(environment);
    update.start("update-mime-database", {QString::fromStdString(data + "/mime")});
    ASSERT_TRUE(update.waitForFinished());
    ASSERT_EQ(update.exitCode(), 0) << update.readAllStandardError().toStdString();
}

// A document of a type that a Windows program registered through wine opens in that program, as
// defaultApp says.
TEST_F(HelperJobRoutesTest, DocumentsOfATypeWineRegisteredAreOpened)
{
    RegisterWithWine(helper.Home(), {{"ini", "Notepad"}});
    service->AddJobWithContent("4711", "[General]\r\nKey=Value\r\n", "settings.ini");
    FakeDesktopOpener opener;
    helper.SetEnvironment("PATH", opener.SearchPath());
    helper.SetEnvironment(FakeDesktopOpener::kRecordFolderVariable, opener.RecordFolder());
    helper.SetEnvironment("DISPLAY", ":0");
    Start();
    EXPECT_EQ(Send("GET", "/api/v1/defaultApp?ini").body, "{\"defaultApp\":\"Notepad\",\"status\":true}");
    EXPECT_EQ(Send("POST", "/api/v1/editJob", JobBody("4711", ",\"jobName\":\"settings.ini\"")).body,
              "{\"status\":true}");
    const FakeDesktopOpener::Start opened = opener.WaitForStart();
    EXPECT_EQ(opened.arguments, (std::vector<std::string>{"xdg-open", JobFolder("4711") + "/settings.ini"}));
}

// The Windows programs, scripts and shortcuts (those mail programs block) are refused by their names,
// whatever type a desktop or wine gives them, and so are the scripts of interpreters that Windows
// programs register through wine: the refusal names the suffix.
TEST_F(HelperJobRoutesTest, WindowsProgramsAndScriptsAreNotOpened)
{
    RegisterWithWine(
        helper.Home(),
        {{"bat", "Wine Batch File"}, {"hta", "Wine HTML Application"}, {"ahk", "AutoHotkey Script"}});
    const char* const names[] = {"payload.bat", "page.hta", "run.CMD",    "tool.com", "saver.scr",
                                 "link.lnk",    "a.vbs",    "a.vbe",      "a.wsf",    "a.wsh",
                                 "a.ps1",       "a.pif",    "script.ahk", "x.wsc",    "macro.au3"};
    int id = 500;
    for (const char* name : names)
        service->AddJobWithContent(std::to_string(++id), "@echo off\r\necho ran\r\n", name);
    FakeDesktopOpener opener;
    helper.SetEnvironment("PATH", opener.SearchPath());
    helper.SetEnvironment(FakeDesktopOpener::kRecordFolderVariable, opener.RecordFolder());
    helper.SetEnvironment("DISPLAY", ":0");
    Start();
    id = 500;
    for (const std::string name : names) {
        const std::string jobId = std::to_string(++id);
        const Reply reply = Send("POST", "/api/v1/editJob", JobBody(jobId, ",\"jobName\":" + Text(name)));
        EXPECT_EQ(reply.body, "{\"error\":\"The downloaded file " + JobFolder(jobId) + "/" + name
                                  + " could not be opened: it is a program, launcher or script ("
                                  + name.substr(name.rfind('.')) + "). It is kept.\",\"status\":false}");
    }
    EXPECT_EQ(Send("POST", "/api/v1/exit").statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(helper.WaitForExit(10000), 0);
    EXPECT_TRUE(fs::is_empty(opener.RecordFolder())) << "something was opened";
}

// Windows documents open where the desktop opens them in an editor, a viewer or an archive manager,
// and are refused where it hands them to wine, which would do with them what Windows does (import a
// registry file, run a help file's scripts). Programs, shortcuts and the scripts of interpreters are
// refused either way, by their names. Each suffix is downloaded without a wine type for it, then with
// one, against the system's MIME database.
TEST_F(HelperJobRoutesTest, DownloadsAreJudgedByWhatTheDesktopWouldStartForThem)
{
    const std::vector<std::string> documents = {"reg", "inf", "mdb",  "cab",   "chm", "hlp",
                                                "bas", "asp", "aspx", "theme", "prf"};
    const std::vector<std::string> programs = {"rbw", "tcl", "wlua", "plx", "r",   "cjs", "psm1", "exe",
                                               "msi", "bat", "cmd",  "ps1", "vbs", "jar", "lnk",  "url"};
    std::vector<std::string> all = documents;
    all.insert(all.end(), programs.begin(), programs.end());
    int id = 700;
    for (const std::string& extension : all)
        service->AddJobWithContent(std::to_string(++id), "[Windows]\r\nrun=1\r\n", "file." + extension);

    const auto editAll = [&](HelperProcess& run, bool withWine) {
        FakeDesktopOpener opener;
        opener.EndAtOnceWith(0);
        run.SetEnvironment("PATH", opener.SearchPath());
        run.SetEnvironment(FakeDesktopOpener::kRecordFolderVariable, opener.RecordFolder());
        run.SetEnvironment("DISPLAY", ":0");
        ASSERT_TRUE(run.Start());
        const unsigned short runPort = run.WaitUntilServing();
        ASSERT_NE(runPort, 0) << "the helper did not serve";
        int jobId = 700;
        for (const std::string& extension : all) {
            SCOPED_TRACE(extension + (withWine ? " with wine" : " without wine"));
            const std::string job = std::to_string(++jobId);
            const std::string file = JobFolder(job) + "/file." + extension;
            const bool document = std::find(documents.begin(), documents.end(), extension) != documents.end();
            std::string expected = "{\"status\":true}";
            if (!document)
                expected = "{\"error\":\"The downloaded file " + file
                           + " could not be opened: it is a program, launcher or script (." + extension
                           + "). It is kept.\",\"status\":false}";
            else if (withWine)
                expected = "{\"error\":\"The downloaded file " + file
                           + " could not be opened: the application the desktop would start for it runs it "
                             "(wine, wine-extension-"
                           + extension + ".desktop). It is kept.\",\"status\":false}";
            const std::string body = JobBody(job, ",\"jobName\":" + Text("file." + extension));
            EXPECT_EQ(Exchange(runPort, MakeRequest("POST", "/api/v1/editJob", runPort, kJson, body)).body,
                      expected);
        }
        EXPECT_EQ(Exchange(runPort, MakeRequest("POST", "/api/v1/exit", runPort)).statusLine,
                  "HTTP/1.1 200 OK");
        EXPECT_EQ(run.WaitForExit(10000), 0);
    };
    editAll(helper, false);

    std::vector<WineProgram> wine;
    for (const std::string& extension : all)
        wine.push_back({extension, "Wine " + extension});
    RegisterWithWine(helper.Home(), wine);
    HelperProcess withWine;
    withWine.UseHomeOf(helper);
    editAll(withWine, true);
}

// xdg-open that finds no application for the type ends at once with 3: editJob says that nothing
// opened the file, and the file stays in edit.
TEST_F(HelperJobRoutesTest, ALauncherThatFailsIsNoOpening)
{
    service->AddJobWithContent("4711", "first version", "report.odt");
    FakeDesktopOpener opener;
    opener.EndAtOnceWith(3);
    helper.SetEnvironment("PATH", opener.SearchPath());
    helper.SetEnvironment(FakeDesktopOpener::kRecordFolderVariable, opener.RecordFolder());
    helper.SetEnvironment("DISPLAY", ":0");
    Start();

    const std::string file = JobFolder("4711") + "/report.odt";
    const Reply reply = Send("POST", "/api/v1/editJob", JobBody("4711", ",\"jobName\":\"report.odt\""));
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(reply.body, "{\"error\":\"The downloaded file " + file
                              + " could not be opened: no application is set up for this type of file (xdg-open "
                                "ended with exit code 3). It is kept.\",\"status\":false}");
    EXPECT_NE(opener.WaitForStart().pid, 0) << "xdg-open was not started";
    EXPECT_EQ(ReadFile(file), "first version");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?4711").body, "{\"status\":true}");
}

// Whatever the helper and its libraries open (the listening socket, accepted connections, the
// web-service client's connections, files) closes when a program is started.
TEST_F(HelperJobRoutesTest, EveryDescriptorOfTheHelperIsClosedOnExec)
{
    service->AddJobWithContent("4711", "first version", "report.pdf");
    Hook({{}});
    Start();
    Client connection(port);
    connection.Send(
        MakeRequest("POST", "/api/v1/editJob", port, kJson, JobBody("4711", ",\"jobName\":\"report.pdf\"")));
    EXPECT_EQ(connection.Read().body, "{\"status\":true}");
    EXPECT_EQ(helpertest::InheritableDescriptors(helper.Pid()), std::vector<std::string>());
}

// The user name and password of a web-service address never reach the log, like the token, nor
// the error sent back, also where the address is refused for want of a scheme; nor does its fragment.
TEST_F(HelperJobRoutesTest, PasswordOfTheServiceAddressIsMaskedInTheLogAndTheAnswer)
{
    Hook({{}});
    Start();
    std::string url = service->Url();
    url.insert(url.find("://") + 3, "jane:pa55word@");
    const std::string withoutScheme = "jane:pa55word@" + service->Address();
    // A fragment never goes to the service; a page may have put a token there.
    for (const std::string& twsUrl : {url, withoutScheme, " " + url, service->Url() + "#pa55word"}) {
        const Reply reply = Send("POST", "/api/v1/editJob",
                                 "{\"jobId\":\"4711\",\"jobName\":\"a.pdf\",\"token\":\"secret\",\"twsUrl\":"
                                     + Text(twsUrl) + "}");
        EXPECT_EQ(reply.body.find("pa55word"), std::string::npos) << reply.body;
    }
    EXPECT_EQ(Log().find("pa55word"), std::string::npos) << Log();
    EXPECT_NE(Log().find("EditJob inBody="), std::string::npos) << "no debug line of the body";
    EXPECT_NE(Log().find("jane:***@" + service->Address()), std::string::npos) << Log();
}

// The editor keeps the path it opened: a replaceJob sends what is saved there at that moment, also
// when it is a retry after an upload that failed.
TEST_F(HelperJobRoutesTest, ARetryAfterAFailedReplaceSendsWhatIsAtTheOpenedPath)
{
    ASSERT_NO_FATAL_FAILURE(EditJob300AndSave("EDIT-1"));
    const std::string opened = Opened300();
    travok::testing::StandInFailure failure;
    failure.method = "POST";
    failure.path = "/api/v1/job/300";
    failure.status = 500;
    failure.body = travok::testing::StandInFailure::ErrorBody("Service unavailable");
    failure.times = 1;
    service->SetFailure(failure);
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", JobBody("300")).body,
              "{\"error\":\"Service unavailable\",\"status\":false}");
    EXPECT_EQ(ReadFile(opened), "EDIT-1") << "the file left the path its editor opened";
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":true}");

    WriteFile(opened, "EDIT-2");
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", JobBody("300")).body, "{\"status\":true}");
    const auto upload = service->Received().back();
    ASSERT_EQ(upload.FileParts().size(), 1u);
    EXPECT_EQ(upload.FileParts().front().fileName, "300.pdf");
    EXPECT_EQ(ReadFile(upload.FileParts().front().savedPath), "EDIT-2");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":false}");
    EXPECT_TRUE(fs::is_empty(JobFolder("300"))) << "something was left in the job folder";
}

// A job name longer than a file name may be: the file keeps the name's start and its extension.
TEST_F(HelperJobRoutesTest, AJobNameTooLongForTheFileSystemKeepsItsExtension)
{
    std::string longName;
    for (int i = 0; i < 130; ++i)
        longName += "\xC3\xBC";  // "ü", two bytes
    service->AddJobWithContent("4711", "content", "x.pdf");
    Hook({{}});
    Start();
    EXPECT_EQ(
        Send("POST", "/api/v1/editJob", JobBody("4711", ",\"jobName\":" + Text(longName + ".pdf"))).body,
        "{\"status\":true}");
    const std::string shortened = longName.substr(0, 125 * 2) + ".pdf";
    EXPECT_EQ(ReadFile(JobFolder("4711") + "/" + shortened), "content");
    EXPECT_NE(Log().find("[INFO] The job name " + longName + ".pdf is too long for a file name"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", JobBody("4711")).body,
              "{\"status\":true,\"warnings\":[\"" + shortened + " is unchanged since it was downloaded\"]}")
        << Log();
    const auto received = service->Received();
    ASSERT_FALSE(received.back().FileParts().empty());
    EXPECT_EQ(received.back().FileParts().front().fileName, "4711.pdf");
}

// A new edit of a job in edit whose download fails leaves the earlier edit as it was.
struct ReEditFailure {
    const char* name;
    std::function<void(WebServiceStandIn&)> arrange;
    std::string error;  // the start of the error text
    // A query of the HTTP test peer's coded bodies, where the job's link then leads; empty: none.
    std::string codedBody = {};
};

class HelperReEditFailures : public HelperJobRoutesTest,
                             public ::testing::WithParamInterface<ReEditFailure> {};

TEST_P(HelperReEditFailures, LeaveTheEarlierEditAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(EditJob300AndSave("my edits"));
    const std::string edit = EditBody300();
    const std::string opened = Opened300();

    GetParam().arrange(*service);
    // Started here, in the test's own network.
    std::unique_ptr<travok::testing::HTTPTestPeer> peer;
    if (!GetParam().codedBody.empty()) {
        peer = std::make_unique<travok::testing::HTTPTestPeer>();
        service->SetJobLink("300", peer->Url("/bytes/1000000?" + GetParam().codedBody));
    }
    const Reply again = Send("POST", "/api/v1/editJob", edit);
    EXPECT_EQ(again.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(again.body.rfind("{\"error\":\"" + GetParam().error, 0), 0u) << again.body;
    EXPECT_EQ(ReadFile(opened), "my edits");
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(helper.DocumentsFolder()))
        left.push_back(entry.path().string());
    std::sort(left.begin(), left.end());
    // Beside the download folder only the running helper's lock file.
    EXPECT_EQ(left, (std::vector<std::string>{helper.DocumentsFolder() + "/.VelmoraTravokDocuments.lock",
                                              JobFolder("300").substr(0, JobFolder("300").rfind('/')),
                                              JobFolder("300"), opened}));
    const std::string trash = helper.Home() + "/.local/share/Trash/files";
    EXPECT_TRUE(!fs::exists(trash) || fs::is_empty(trash)) << "the earlier edit went to the Trash";
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?300").body, "{\"status\":true}");

    EXPECT_EQ(Send("POST", "/api/v1/replaceJob", JobBody("300")).body, "{\"status\":true}");
    EXPECT_EQ(ReadFile(service->Received().back().FileParts().front().savedPath), "my edits");
}

// Killed in the middle of a new download, the helper has not touched the earlier edit.
TEST_F(HelperJobRoutesTest, AHelperKilledDuringANewDownloadLeavesTheEarlierEdit)
{
    ASSERT_NO_FATAL_FAILURE(EditJob300AndSave("my edits"));
    const std::string edit = EditBody300();
    const std::string opened = Opened300();

    service->Reset();
    service->AddGeneratedJob("300", 64 << 20, "r.pdf");
    service->SetRates(0, 1 << 20);
    auto again = std::async(std::launch::async, [&] {
        try {
            return Send("POST", "/api/v1/editJob", edit).body;
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    });
    const auto ended = [&] { return again.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    ASSERT_TRUE(service->WaitForRequest("/download/300", ended)) << again.get();
    helper.Signal(SIGKILL);
    EXPECT_EQ(helper.WaitForExit(10000), -1);
    again.wait();
    EXPECT_EQ(ReadFile(opened), "my edits");
    std::vector<std::string> jobFolder;
    for (const auto& entry : fs::directory_iterator(JobFolder("300")))
        jobFolder.push_back(entry.path().filename().string());
    EXPECT_EQ(jobFolder, std::vector<std::string>{"r.pdf"});
}

// The folders in the helper's temporary folder of its web-service requests ("Travok_Helper-XXXXXX").
std::vector<std::string> RequestFolders(const HelperProcess& helper)
{
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(helper.Home() + "/tmp"))
        if (entry.path().filename().string().rfind("Travok_Helper-", 0) == 0)
            folders.push_back(entry.path().string());
    std::sort(folders.begin(), folders.end());
    return folders;
}

// A helper killed while it waits for the web service leaves that request's temporary folder behind:
// the next start removes it, and nothing that a running request holds.
TEST_F(HelperJobRoutesTest, AStartRemovesTheRequestFoldersThatAKilledRunLeft)
{
    service->AddJobWithContent("700", "x", "a.pdf");
    travok::testing::StandInFailure held;
    held.path = "/api/v1/job/700";
    held.hold = true;
    service->SetFailure(held);
    Start();
    auto edit = std::async(std::launch::async, [this] {
        try {
            return Send("POST", "/api/v1/editJob", JobBody("700", ",\"jobName\":\"a.pdf\"")).body;
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    });
    const auto ended = [&] { return edit.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    ASSERT_TRUE(service->WaitForRequest("/api/v1/job/700", ended)) << edit.get();
    const std::vector<std::string> left = RequestFolders(helper);
    ASSERT_EQ(left.size(), 1u);
    helper.Signal(SIGKILL);
    EXPECT_EQ(helper.WaitForExit(10000), -1);
    edit.wait();
    service->ReleaseHeldAnswers();
    ASSERT_TRUE(fs::is_directory(left[0]));
    // Another program's request of the user that runs holds its folder.
    const std::string running = helper.Home() + "/tmp/Travok_Helper-Runs12";
    fs::create_directory(running);
    const int lock = open(running.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);

    HelperProcess again;
    again.UseHomeOf(helper);
    ASSERT_TRUE(again.Start());
    ASSERT_NE(again.WaitUntilServing(), 0);
    EXPECT_EQ(RequestFolders(again), std::vector<std::string>{running});
    EXPECT_TRUE(again.LogHas("Removed " + left[0]
                             + ", the temporary folder of a web-service request of an "
                               "earlier run."));
    close(lock);
}

const std::string kCutGzipDownloadError =
    "Failed to download job. The answer's content cannot be decoded: its content "
    "coding \\\"gzip\\\" is broken (the body ends before its coded data does)";

travok::testing::StandInFailure LinkAnswer(int status)
{
    travok::testing::StandInFailure failure;
    failure.path = "/download/300";
    failure.status = status;
    failure.body = "";
    return failure;
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, HelperReEditFailures,
    ::testing::Values(
        ReEditFailure{"LinkNotFound", [](WebServiceStandIn& s) { s.SetFailure(LinkAnswer(404)); },
                      "Failed to download job. The link answered 404 Not Found.", ""},
        ReEditFailure{"LinkFails", [](WebServiceStandIn& s) { s.SetFailure(LinkAnswer(500)); },
                      "Failed to download job. The link answered 500 Internal Server Error.", ""},
        ReEditFailure{"LinkRedirects",
                      [](WebServiceStandIn& s) {
                          auto failure = LinkAnswer(302);
                          failure.headers = {{"Location", "https://files.example.com/download/4711"}};
                          s.SetFailure(failure);
                      },
                      "Failed to download job. The link answered 302 Found, pointing to "
                      "https://files.example.com/download/... (not followed).",
                      ""},
        ReEditFailure{"LinkDropsTheConnection",
                      [](WebServiceStandIn& s) {
                          auto failure = LinkAnswer(200);
                          failure.closeConnection = true;
                          s.SetFailure(failure);
                      },
                      "Failed to download job. ", ""},
        // Cut short, under the length of what is sent or with a proper last chunk.
        ReEditFailure{"GzipCutShort", [](WebServiceStandIn&) {}, kCutGzipDownloadError,
                      "coding=gzip&form=short"},
        ReEditFailure{"ChunkedGzipCutShort", [](WebServiceStandIn&) {}, kCutGzipDownloadError,
                      "chunked=1&coding=gzip&form=short"},
        ReEditFailure{"FileBeyondTheFreeSpace",
                      [](WebServiceStandIn& s) { s.AddGeneratedJob("300", std::uint64_t(1) << 50, "r.pdf"); },
                      "Not enough free disk space for the download: it needs 1073741824 MiB, only ", ""}),
    [](const ::testing::TestParamInfo<ReEditFailure>& info) { return std::string(info.param.name); });

// A slow download holds the job: a second editJob is refused, a cancel ends the download.
TEST_F(HelperJobRoutesTest, ACancelEndsARunningEditWhileASecondEditIsRefused)
{
    std::future<Reply> edit = StartSlowEditOf4711();
    ASSERT_TRUE(edit.valid());

    const Reply second = Send("POST", "/api/v1/editJob", JobBody("4711", ",\"jobName\":\"b.pdf\""));
    EXPECT_EQ(second.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(second.body,
              "{\"error\":\"Job 4711 is busy: another request for it is running.\",\"status\":false}");
    const Reply cancel = Send("POST", "/api/v1/cancelEditJob?4711");
    EXPECT_EQ(cancel.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(cancel.body, "{\"status\":true}");
    EXPECT_EQ(edit.get().body,
              "{\"error\":\"Failed to download job. The edit was cancelled.\",\"status\":false}");
    EXPECT_EQ(Send("GET", "/api/v1/jobInEdit?4711").body, "{\"status\":false}");
    EXPECT_FALSE(fs::exists(JobFolder("4711") + "/a.pdf"));
    EXPECT_FALSE(fs::exists(JobFolder("4711") + "/b.pdf"));
}

struct StopSignal {
    const char* name;
    int number;
};

class HelperStopSignalTest : public HelperJobRoutesTest, public ::testing::WithParamInterface<StopSignal> {};

// The session's end (SIGTERM), Ctrl-C in a terminal (SIGINT) and a closed terminal (SIGHUP) end the
// helper alike: a running download is cancelled and says so, nothing of it stays, the instance lock
// is given back, and the exit status is 0.
TEST_P(HelperStopSignalTest, EndsTheHelperCleanly)
{
    std::future<Reply> edit = StartSlowEditOf4711();
    ASSERT_TRUE(edit.valid());
    helper.Signal(GetParam().number);
    EXPECT_EQ(edit.get().body,
              "{\"error\":\"Failed to download job. The edit was cancelled.\",\"status\":false}");
    EXPECT_EQ(helper.WaitForExit(10000), 0);
    EXPECT_EQ(fs::file_size(helper.DocumentsFolder() + "/.VelmoraTravokDocuments.lock"), 0u);
    for (const auto& entry : fs::directory_iterator(helper.DocumentsFolder() + "/VelmoraTravokDocuments"))
        EXPECT_NE(entry.path().filename().string().rfind(".~download-", 0), 0u) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Signals, HelperStopSignalTest,
                         ::testing::Values(StopSignal{"Terminate", SIGTERM}, StopSignal{"Interrupt", SIGINT},
                                           StopSignal{"HangUp", SIGHUP}),
                         [](const ::testing::TestParamInfo<StopSignal>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(HelperJobRoutesTest, JobFailuresAnswer500WithTheirText)
{
    Start();
    struct Case {
        const char* name;
        std::string method;
        std::string path;
        std::string body;
        std::string reply;
    };
    const Case cases[] = {
        {"edit without a name", "POST", "/api/v1/editJob", JobBody("4711"),
         "{\"error\":\"Failed to edit job: invalid parameters list\",\"status\":false}"},
        {"edit of a body that is no object", "POST", "/api/v1/editJob", "[1]",
         "{\"error\":\"Failed to edit job: invalid parameters list\",\"status\":false}"},
        {"edit of an unknown job", "POST", "/api/v1/editJob", JobBody("4712", ",\"jobName\":\"a.pdf\""), ""},
        {"replace of a job not in edit", "POST", "/api/v1/replaceJob", JobBody("4711"),
         "{\"error\":\"Failed to replace job: job was not downloaded for editing.\",\"status\":false}"},
        {"submit without a flow", "POST", "/api/v1/submitJob",
         "{\"objectId\":\"o\",\"submitId\":\"1\",\"twsUrl\":" + Text(service->Url()) + "}",
         "{\"error\":\"Failed to submit job: invalid parameters list\",\"status\":false}"},
        {"delete without a path", "DELETE", "/api/v1/selectJob?submitId=3", "",
         "{\"error\":\"Invalid parameters\",\"status\":false}"},
        {"delete without a submit", "DELETE", "/api/v1/selectJob?path=%2Ftmp%2Fa.pdf&submitId=x", "",
         "{\"error\":\"Invalid parameters\",\"status\":false}"},
    };
    for (const Case& c : cases) {
        const Reply reply = Send(c.method, c.path, c.body);
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 500 Internal Server Error") << c.name;
        EXPECT_EQ(reply.Field("Content-Type"), "application/json") << c.name;
        if (!c.reply.empty())
            EXPECT_EQ(reply.body, c.reply) << c.name;
        else
            EXPECT_EQ(reply.body.rfind("{\"error\":\"", 0), 0u) << c.name << ": " << reply.body;
    }
    EXPECT_EQ(Send("DELETE", "/api/v1/selectJob?path=%2Ftmp%2Fa.pdf&submitId=3").body, "{\"status\":true}");
}

TEST_F(HelperJobRoutesTest, RefusedJobIdsTouchNothingOutside)
{
    Hook({{}});
    const std::string canary = helper.DocumentsFolder() + "/canary/keep.txt";
    WriteFile(canary, "keep");
    Start();
    for (const char* jobId : {"..", "../canary", "a/b", "."}) {
        const Reply reply = Send("POST", "/api/v1/editJob", JobBody(jobId, ",\"jobName\":\"keep.txt\""));
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 500 Internal Server Error") << jobId;
    }
    EXPECT_EQ(ReadFile(canary), "keep");
}

TEST_F(HelperJobRoutesTest, SelectSubmitAndFollowProgress)
{
    const std::string first = files.File("a.pdf");
    const std::string second = files.File("b.txt");
    WriteFile(first, "12345");
    WriteFile(second, "1234567");
    Hook({{first, second}});
    Start();

    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body, "{\"value\":100}");
    const Reply selected = Send("GET", "/api/v1/selectJob?acceptFileTypes=pdf,txt");
    EXPECT_EQ(selected.statusLine, "HTTP/1.1 200 OK");
    const std::string entryA = "{\"isFolder\":false,\"path\":" + Text(first) + ",\"size\":5}";
    const std::string entryB = "{\"isFolder\":false,\"path\":" + Text(second) + ",\"size\":7}";
    EXPECT_EQ(selected.body, "{\"status\":true,\"submits\":["
                             "{\"count\":2,\"defaultName\":\"a.pdf\",\"entries\":["
                                 + entryA + "," + entryB
                                 + "],\"submitId\":1},"
                                   "{\"count\":1,\"defaultName\":\"a.pdf\",\"entries\":["
                                 + entryA
                                 + "],\"submitId\":2},"
                                   "{\"count\":1,\"defaultName\":\"b.txt\",\"entries\":["
                                 + entryB + "],\"submitId\":3}]}");
    EXPECT_EQ(Send("GET", "/api/v1/progress?SUBMITID=1").body, "{\"value\":0}");

    const std::string encoded = QUrl::toPercentEncoding(QString::fromStdString(second)).toStdString();
    EXPECT_EQ(Send("DELETE", "/api/v1/selectJob?path=" + encoded + "&submitId=1").body, "{\"status\":true}");
    service->SetNextJobId(5000);
    const Reply submitted = Send(
        "POST", "/api/v1/submitJob",
        "{\"flowId\":\"flow-1\",\"objectId\":\"object-2\",\"submitId\":\"1\",\"token\":\"secret\",\"twsUrl\":"
            + Text(service->Url()) + "}");
    EXPECT_EQ(submitted.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(submitted.body, "{\"jobId\":\"5000\",\"status\":true}");
    const auto upload = service->Received().back();
    EXPECT_EQ(upload.path, "/api/v1/job");
    EXPECT_EQ(upload.Field("flowId"), "flow-1");
    EXPECT_EQ(upload.Field("objectId"), "object-2");
    ASSERT_EQ(upload.FileParts().size(), 1u) << "the removed path was uploaded";
    EXPECT_EQ(ReadFile(upload.FileParts().front().savedPath), "12345");
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body, "{\"value\":100}");
    EXPECT_NE(Log().find("[DEBUG] Submit progress response: {\"value\":100}"), std::string::npos);
}

TEST_F(HelperJobRoutesTest, SelectionRefusals)
{
    const std::string one = files.File("one/a.pdf");
    const std::string two = files.File("two/a.pdf");
    WriteFile(one, "1");
    WriteFile(two, "22");
    fs::create_directories(files.File("empty/inner"));
    // Nothing an upload could read: a pipe, a link that leads nowhere.
    fs::create_directories(files.File("pipes/inner"));
    ASSERT_EQ(mkfifo(files.File("pipes/inner/fifo").c_str(), 0600), 0);
    fs::create_symlink(files.File("nowhere"), files.File("pipes/dangling"));
    const std::string oneAgain = files.File("one/./a.pdf");
    Hook({{one, two}, {one, oneAgain}, {files.File("empty")}, {files.File("pipes")}});
    Start();

    // Two files of one name: the second leaves the submit, and the answer says so.
    const Reply twins = Send("GET", "/api/v1/selectJob?submitId=abc&jobFolder=TRUE");
    EXPECT_EQ(twins.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(twins.body.rfind("{\"error\":"
                                   + Text(one + " and " + two
                                          + " have one name, which one job cannot "
                                            "hold twice: "
                                          + two
                                          + " is left out of submit 1. Rename "
                                            "one of them and select it again.")
                                   + ",\"status\":false,\"submits\":[{\"count\":1,\"defaultName\":\"a.pdf\","
                                     "\"entries\":[{\"isFolder\":false,\"path\":"
                                   + Text(one) + ",\"size\":1}],\"submitId\":1}",
                               0),
              0u)
        << twins.body;
    // One file picked twice is sent once; the pick is kept as the path of the file it names.
    const Reply twice = Send("GET", "/api/v1/selectJob");
    EXPECT_EQ(twice.body.rfind("{\"error\":" + Text(one + " is picked twice: submit 4 sends it once.")
                                   + ",\"status\":false,\"submits\":[{\"count\":1,",
                               0),
              0u)
        << twice.body;

    for (const char* folder : {"empty", "pipes"}) {
        const Reply empty = Send("GET", "/api/v1/selectJob?jobFolder=true");
        EXPECT_EQ(empty.statusLine, "HTTP/1.1 200 OK") << folder;
        EXPECT_EQ(empty.body,
                  "{\"error\":\"The folder with no files is selected.\",\"status\":false,\"submits\":[]}")
            << folder;
    }

    const Reply none = Send("GET", "/api/v1/selectJob");
    EXPECT_EQ(none.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(none.body, "{\"error\":\"Job is not selected\",\"status\":false}");
}

TEST_F(HelperJobRoutesTest, DefaultAppAnswersForAnyExtension)
{
    Start();
    for (const char* extension : {"pdf", "", "no/such"}) {
        const Reply reply = Send("GET", std::string("/api/v1/defaultApp?") + extension);
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK") << extension;
        EXPECT_EQ(reply.body.rfind("{\"defaultApp\":\"", 0), 0u) << reply.body;
        EXPECT_NE(reply.body.find(",\"status\":true}"), std::string::npos) << reply.body;
    }
    EXPECT_EQ(Send("GET", "/api/v1/defaultApp?no/such").body, "{\"defaultApp\":\"\",\"status\":true}");
}

// Links in the user's applications folder that lead back up the tree or to a named pipe: the query
// still answers, with the real entry the folder holds.
TEST_F(HelperJobRoutesTest, DefaultAppAnswersThroughLinkLoopsAndPipes)
{
    const std::string applications = helper.Home() + "/.local/share/applications";
    WriteFile(applications + "/vendor/xcf.desktop",
              "[Desktop Entry]\nType=Application\nName=Travok Layers\nExec=layers %f\n"
              "MimeType=image/x-xcf;\n");
    fs::create_directory_symlink(".", applications + "/a");
    fs::create_directory_symlink(".", applications + "/b");
    fs::create_directory_symlink("/", applications + "/root");
    ASSERT_EQ(::mkfifo((applications + "/pipe").c_str(), 0600), 0);
    fs::create_symlink("pipe", applications + "/g.desktop");
    Start();
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(Send("GET", "/api/v1/defaultApp?xcf").body,
                  "{\"defaultApp\":\"Travok Layers\",\"status\":true}");
    }
}

// The session ends while the user has a file dialog open: the pick answers empty and the
// program ends normally instead of waiting for the dialog.
TEST_F(HelperJobRoutesTest, LogoutWithAnOpenFileDialog)
{
    Start();
    auto pick = std::async(std::launch::async, [this] { return Send("GET", "/api/v1/selectJob"); });
    EXPECT_EQ(pick.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout)
        << "the pick did not wait for its dialog";
    helper.Signal(SIGTERM);
    ASSERT_EQ(pick.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const Reply reply = pick.get();
    EXPECT_EQ(reply.body, "{\"error\":\"Job is not selected\",\"status\":false}");
    EXPECT_EQ(helper.WaitForExit(10000), 0);
}

}  // namespace
