// Pages of other local origins call the real helper from headless Chromium.

#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/PythonScript.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using helpertest::HelperProcess;

const std::string kBrowserRefusal =
    "Forbidden origin: a browser sent this without naming its page (no Origin), "
    "as it does for links, typed addresses, prefetches and images; call the "
    "API with fetch";

const std::string kLoadRefusal =
    "Forbidden origin: a browser sent this to load an image, script, style sheet, font or prefetch for "
    "its page, not for the page's fetch; call the API with fetch";

// A port that was free a moment ago.
unsigned short FreePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

bool HasChromium()
{
    return std::filesystem::exists("/usr/bin/chromium");
}

// Waits a while for the text in the helper's log: a browser's own loads may come after its page.
bool LogComes(const HelperProcess& helper, const std::string& text)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!helper.LogHas(text) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return helper.LogHas(text);
}

// Runs browser_calls.py against the helper: what the page (or the browser) shows.
std::string ShownByBrowser(unsigned short pagePort, unsigned short helperPort,
                           const std::vector<std::string>& pageArguments)
{
    travok::testing::TemporaryFolder profile("helper-browser");
    std::vector<std::string> arguments = {std::to_string(pagePort), std::to_string(helperPort),
                                          profile.Path()};
    arguments.insert(arguments.end(), pageArguments.begin(), pageArguments.end());
    return travok::testing::PythonScript::Run(TRAVOK_SOURCE_DIR
                                              "/helper/tests/blackbox/browser/browser_calls.py",
                                              arguments, std::chrono::seconds(150));
}

// The test's pages come from http://localhost:<pagePort>.
void AllowPagesServedOn(HelperProcess& helper, unsigned short pagePort)
{
    helper.SetSetting("Travok_Helper", "AllowedOrigins", "http://localhost:" + std::to_string(pagePort));
}

// Were a browser's request let through, the hook's pick would answer it instead of a dialog that
// nobody closes, and the log would show its answer.
void ArmTheSelectionHook(HelperProcess& helper)
{
    helper.SetSetting("Travok_Helper", "DebugLogging", "1");
    const std::string picked = helper.Home() + "/picked.pdf";
    std::ofstream(picked) << "pdf";
    helper.SetEnvironment("TRAVOK_HELPER_SELECTJOB1", picked);
}

TEST(HelperBrowserTest, PageOfAnotherOriginCallsTheApi)
{
    if (!HasChromium())
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const helpertest::PortTurn turn;
    const unsigned short pagePort = FreePort();
    HelperProcess helper;
    AllowPagesServedOn(helper, pagePort);
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);

    EXPECT_EQ(ShownByBrowser(pagePort, port, {}),
              "GET jobInEdit 200 {\"status\":false}\n"
              "POST ping 200 {\"status\":true,\"version\":\"4.6\"}\n"
              "POST exit 415 {\"error\":\"Unsupported media type\",\"status\":false}\n");
    EXPECT_EQ(helper.WaitForExit(0), -2) << "a page's request sent without a preflight stopped the helper";
}

// Chromium sends an extension's page's origin as "chrome-extension://<id>": an administrator's entry of
// that id, in capitals and with a "/" after it, lets the page call the helper.
TEST(HelperBrowserTest, AnExtensionsPageOfAnAllowedIdCallsTheApi)
{
    if (!HasChromium())
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const helpertest::PortTurn turn;
    HelperProcess helper;
    // The id that the key of browser/extension/manifest.json gives.
    helper.SetSetting("Travok_Helper", "AllowedOrigins",
                      "chrome-extension://CMHNFIDAOKGLFGMPHJHLAKIOPNPDJGDK/");
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);

    EXPECT_EQ(ShownByBrowser(FreePort(), port, {"extension"}),
              "GET jobInEdit 200 {\"status\":false}\n"
              "POST ping 200 {\"status\":true,\"version\":\"4.6\"}\n");
    EXPECT_EQ(helper.StandardError(), "");
}

// A page of an origin the helper does not know reaches for it with an image and a script, which a
// browser sends without Origin: no route runs (the file dialog stays closed), and the page's fetch
// shows that it reached the helper and was refused.
TEST(HelperBrowserTest, PageOfAnUnknownOriginRunsNoRouteWithImagesOrScripts)
{
    if (!HasChromium())
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const helpertest::PortTurn turn;
    HelperProcess helper;
    ArmTheSelectionHook(helper);
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);

    EXPECT_EQ(ShownByBrowser(FreePort(), port, {"unknown_origin_page.html"}),
              "image selectJob failed\n"
              "script jobInEdit failed\n"
              "GET ping 403 {\"error\":\"Forbidden origin\",\"status\":false}\n");
    for (const char* route : {"Request selectJob response", "Request jobInEdit response"})
        EXPECT_FALSE(helper.LogHas(route)) << route;
}

// The whole road of a page of an allowed origin: edit, replace, edit again and cancel, pick (the
// selection hook answers), submit and follow the progress, each call preflighted by the browser.
TEST(HelperBrowserTest, PageOfAnAllowedOriginEditsReplacesPicksAndSubmits)
{
    if (!HasChromium())
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const helpertest::PortTurn turn;
    travok::testing::WebServiceStandInOptions options;
    options.token = "secret";
    travok::testing::WebServiceStandIn service(options);
    service.AddJobWithContent("4711", "first version", "report.pdf");
    service.SetNextJobId(1000);
    const unsigned short pagePort = FreePort();
    HelperProcess helper;
    AllowPagesServedOn(helper, pagePort);
    const std::string first = helper.Home() + "/first.pdf";
    const std::string second = helper.Home() + "/second.pdf";
    std::ofstream(first) << "first pick";
    std::ofstream(second) << "second pick";
    helper.SetEnvironment(
        "TRAVOK_HELPER_SELECTJOB1",
        QUrl::toPercentEncoding(QString::fromStdString(first + ";" + second)).toStdString());
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);

    const std::string shown =
        ShownByBrowser(pagePort, port, {"job_flow_page.html", "TWS_URL=" + service.Url(), "TOKEN=secret"});
    EXPECT_EQ(shown,
              "editJob 200 {\"status\":true}\n"
              "jobInEdit 200 {\"status\":true}\n"
              "replaceJob 200 {\"status\":true,\"warnings\":[\"report.pdf is unchanged since it was "
              "downloaded\"]}\n"
              "editJob 200 {\"status\":true}\n"
              "cancelEditJob 200 {\"status\":true}\n"
              "jobInEdit 200 {\"status\":false}\n"
              "selectJob 200 true 2,1,1\n"
              "submitJob 200 {\"jobId\":\"1000\",\"status\":true}\n"
              "progress 200 {\"value\":100}\n");
    std::vector<std::string> uploads;
    for (const auto& request : service.Received())
        if (request.method == "POST")
            uploads.push_back(request.path + "?" + request.query + " "
                              + std::to_string(request.FileParts().size()));
    EXPECT_EQ(uploads, (std::vector<std::string>{"/api/v1/job/4711?action=replace 1", "/api/v1/job? 2"}));
}

// A page's speculation rules make the browser load the API itself, without the page's Origin and
// marked "Sec-Fetch-Site: none" as if the user had typed the address: even for a page of an allowed
// origin no route runs (no file dialog opens), and the helper answers 403.
class HelperSpeculationRulesTest : public ::testing::TestWithParam<std::string> {};

TEST_P(HelperSpeculationRulesTest, OpenNoFileDialog)
{
    if (!HasChromium())
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const helpertest::PortTurn turn;
    const unsigned short pagePort = FreePort();
    HelperProcess helper;
    AllowPagesServedOn(helper, pagePort);
    ArmTheSelectionHook(helper);
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);

    EXPECT_EQ(
        ShownByBrowser(pagePort, port, {"speculation_rules_page.html", "SPECULATION_KIND=" + GetParam()}),
        "rules in place\n");
    EXPECT_TRUE(LogComes(helper, "Refused GET /api/v1/selectJob with 403: " + kBrowserRefusal))
        << "the browser's " << GetParam() << " did not reach the helper, or was not refused";
    EXPECT_FALSE(helper.LogHas("Request selectJob response"))
        << "the " << GetParam() << " opened the file dialog";
}

INSTANTIATE_TEST_SUITE_P(Kinds, HelperSpeculationRulesTest, ::testing::Values("prefetch", "prerender"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A page of an allowed origin whose browser prefetches an API address and loads one as an image in
// cors mode: both carry the page's Origin, yet no route runs (no file dialog opens), while the page's
// own fetch is served.
TEST(HelperBrowserTest, PrefetchAndImageOfAnAllowedPageRunNoRoute)
{
    if (!HasChromium())
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const helpertest::PortTurn turn;
    const unsigned short pagePort = FreePort();
    HelperProcess helper;
    AllowPagesServedOn(helper, pagePort);
    ArmTheSelectionHook(helper);
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);

    EXPECT_EQ(ShownByBrowser(pagePort, port, {"allowed_origin_loads_page.html"}),
              "image jobInEdit failed\n"
              "POST ping 200 {\"status\":true,\"version\":\"4.6\"}\n");
    for (const char* route : {"selectJob", "jobInEdit"}) {
        EXPECT_TRUE(
            LogComes(helper, std::string("Refused GET /api/v1/") + route + " with 403: " + kLoadRefusal))
            << route << " did not reach the helper, or was not refused";
        EXPECT_FALSE(helper.LogHas(std::string("Request ") + route + " response")) << route << " ran";
    }
}

// A link to another site that sends the browser on to the API (a 302) arrives without Origin and as
// "Sec-Fetch-Site: none", like an address the user typed: no route runs, and the browser shows the
// helper's 403.
TEST(HelperBrowserTest, LinkThatAnotherSiteRedirectsToTheApiRunsNoRoute)
{
    if (!HasChromium())
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const helpertest::PortTurn turn;
    HelperProcess helper;
    ArmTheSelectionHook(helper);
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);

    EXPECT_EQ(ShownByBrowser(FreePort(), port, {"redirect:/api/v1/selectJob?jobFolder=true"}),
              "{\"error\":\"" + kBrowserRefusal + "\",\"status\":false}\n");
    EXPECT_FALSE(helper.LogHas("Request selectJob response")) << "the redirected link opened the file dialog";
}

// A page of a site, served over https from a name that is not this computer's, calls the README's
// findHelper() on its user's first visit: the browser asks its user whether the page may reach this
// computer's services and holds the call meanwhile, and the page says so to its user. Each answer is
// given a while after the page said that the browser asks, or that its user closed the question.
struct LocalNetworkAnswers {
    const char* name;
    const char* answers;  // local_network_prompt.py's <seconds>:<button>, in turn
    const char* shown;    // what the page reports; PORT stands for the helper's port
    // A program on the first port takes connections and never answers: the helper is on the next one.
    bool silentProgramFirst = false;
};

void PrintTo(const LocalNetworkAnswers& answers, std::ostream* out)
{
    *out << answers.answers;
}

class HelperLocalNetworkQuestionTest : public ::testing::TestWithParam<LocalNetworkAnswers> {};

TEST_P(HelperLocalNetworkQuestionTest, FindHelperTellsWhatTheUserAnswered)
{
    if (!HasChromium())
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const helpertest::PortTurn turn;
    travok::testing::XvfbServer display({"-screen", "0", "1024x768x24"});
    ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start";
    const unsigned short pagePort = FreePort();
    std::optional<helpertest::OccupiedPort> silent;
    if (GetParam().silentProgramFirst)
        silent.emplace(helpertest::kFirstPort);
    HelperProcess helper;
    helper.SetSetting("Travok_Helper", "AllowedOrigins",
                      "https://tws.example.test:" + std::to_string(pagePort));
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);

    travok::testing::TemporaryFolder profile("helper-browser");
    const std::string shown = travok::testing::PythonScript::Run(
        TRAVOK_SOURCE_DIR "/helper/tests/blackbox/browser/local_network_prompt.py",
        {display.Display(), std::to_string(pagePort), profile.Path(), "local_network_page.html",
         GetParam().answers},
        std::chrono::seconds(150));
    std::string expected = GetParam().shown;
    if (const auto at = expected.find("PORT"); at != std::string::npos)
        expected.replace(at, 4, std::to_string(port));
    EXPECT_EQ(shown, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HelperLocalNetworkQuestionTest,
    ::testing::Values(
        // Block: the page tells a blocked site from a computer without the helper.
        LocalNetworkAnswers{"Blocked", "1:block", "asked\nfound blocked\n"},
        // The question's "x" means "not now": the call is rejected, and the page asks again only at its
        // user's next click; Allow 2.5 s later (more than a port's 2 s) lets it find the helper without
        // a reload.
        LocalNetworkAnswers{"ClosedThenAllowedAfterAClick", "2:close,1:click,2.5:allow",
                            "asked\nclosed\nasked\nfound PORT\njobInEdit 200 {\"status\":false}\n"},
        // The call held by the question goes on to a program that never answers: the port gets its 2 s
        // from the Allow, and the search goes on to the helper.
        LocalNetworkAnswers{"AllowedWithASilentProgramFirst", "1:allow",
                            "asked\nfound PORT\njobInEdit 200 {\"status\":false}\n", true}),
    [](const ::testing::TestParamInfo<LocalNetworkAnswers>& info) { return std::string(info.param.name); });

// The README's findHelper() where the browser asks its user, with a stand-in for the permission and its
// question (headless Chromium asks nobody): a question closed with its "x" is asked again only at the
// user's next click or key on the page, or once the permission changes, never at once. Where Chromium
// does not even ask (a frame of another site without allow="loopback-network", a page over http), the
// page learns that it is not allowed there, which no setting of the user's changes; a frame with it
// meets the question (headless Chromium answers it with Block).
TEST(HelperBrowserTest, FindHelperAsksAgainOnlyAtTheUsersNextActionAndTellsWhereItMayNotAsk)
{
    if (!HasChromium())
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const helpertest::PortTurn turn;
    // The browser asks once a connection to the port is open.
    const helpertest::OccupiedPort listening(helpertest::kFirstPort);
    travok::testing::TemporaryFolder profile("helper-browser");
    const std::string steps = "question 1, asking, closed, a second later 1 question(s), ";
    EXPECT_EQ(travok::testing::PythonScript::Run(
                  TRAVOK_SOURCE_DIR "/helper/tests/blackbox/browser/find_helper_questions.py", {profile.Path()},
                  std::chrono::seconds(150)),
              "allowed before, a silent program first: found 55152\n"
              "allowed before, another user first: found 55151\n"
              "allowed, a silent program first: question 1, asking, found 55151\n"
              "blocked before: found blocked\n"
              "blocked: question 1, asking, found blocked\n"
              "closed, then a click: " + steps + "question 2, asking, found 55151\n"
              "closed, then a key: " + steps + "question 2, asking, closed, a second later 2 question(s), "
              "question 3, asking, found blocked\n"
              "closed, then allowed in the settings: " + steps + "found 55152\n"
              "closed, then nothing: " + steps + "found still waiting\n"
              "frame with allow: found blocked\n"
              "frame without allow: found not allowed here\n"
              "nothing listens, refused slowly: asking, asking, asking, found null\n"
              "nothing listens: found null\n"
              "page over http: found not allowed here\n"
              "refused slowly, then a helper: asking, question 1, asking, found 55151\n");
}

// A page of an allowed origin prerenders the service's next page (speculation rules), whose script
// runs before anybody sees it: its calls that only read are answered, its editJob is refused with a
// text that says to call once the page is shown, and nothing is downloaded or opened.
TEST(HelperBrowserTest, APrerenderedPageOfAnAllowedOriginReadsButDoesNotAct)
{
    if (!HasChromium())
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    const helpertest::PortTurn turn;
    travok::testing::XvfbServer display({"-screen", "0", "1024x768x24"});
    ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start";
    const unsigned short pagePort = FreePort();
    HelperProcess helper;
    AllowPagesServedOn(helper, pagePort);
    helper.SetSetting("Travok_Helper", "DebugLogging", "1");
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);

    travok::testing::TemporaryFolder profile("helper-browser");
    EXPECT_EQ(
        travok::testing::PythonScript::Run(
            TRAVOK_SOURCE_DIR "/helper/tests/blackbox/browser/prerendered_calls.py",
            {display.Display(), std::to_string(pagePort), std::to_string(port), profile.Path()},
            std::chrono::seconds(150)),
        "prerendering true\n"
        "GET ping 200 {\"status\":true,\"version\":\"4.6\"}\n"
        "GET jobInEdit?4711 200 {\"status\":false}\n"
        "POST editJob 403 {\"error\":\"Forbidden while prerendering: the browser is preparing this page, "
        "which nobody sees yet; call once the page is shown (document.prerendering is "
        "false)\",\"status\":false}\n");
    EXPECT_FALSE(helper.LogHas("Request editJob response")) << "editJob ran for a page nobody sees";
    EXPECT_FALSE(std::filesystem::exists(helper.DocumentsFolder() + "/VelmoraTravokDocuments/4711"));
}

// Another user's helper took the first port: a page of this user's browser that tries the ports in
// turn, as the README shows, reads that helper's refusal and finds its own user's helper on the next.
TEST(HelperBrowserTest, APageFindsItsUsersHelperBehindAnotherUsersOne)
{
    if (!HasChromium())
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    if (geteuid() != 0)
        GTEST_SKIP() << "a helper of another user needs root to start";
    const helpertest::PortTurn turn;
    HelperProcess othersHelper;
    othersHelper.RunAsUnprivilegedUser();
    ASSERT_TRUE(othersHelper.Start());
    ASSERT_EQ(othersHelper.WaitUntilServing(), helpertest::kFirstPort);
    const unsigned short pagePort = FreePort();
    HelperProcess ownHelper;
    AllowPagesServedOn(ownHelper, pagePort);
    ASSERT_TRUE(ownHelper.Start());
    const unsigned short ownPort = ownHelper.WaitUntilServing();
    ASSERT_EQ(ownPort, helpertest::kFirstPort + 1);

    EXPECT_EQ(
        ShownByBrowser(pagePort, ownPort, {"find_helper_page.html"}),
        "55150 403 {\"error\":\"Forbidden user: this helper serves another user of this computer; try the "
        "next port\",\"status\":false}\n"
        "found 55151\n");
}

}  // namespace
