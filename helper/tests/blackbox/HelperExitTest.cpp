// Black-box tests of the real Travok_Helper: whatever its requests wait for (a file dialog nobody
// sees, a slow download, a web service that does not answer, every worker busy), "exit" ends the
// program within the stop bound and frees its port, and ping stays answered meanwhile.

#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/HttpTestClient.h"
#include "testing/WebServiceStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using helpertest::HelperProcess;
using httptest::Exchange;
using httptest::MakeRequest;
using httptest::Reply;
using travok::testing::StandInFailure;
using travok::testing::WebServiceStandIn;

// The helper's own bound for its stop, with room for a loaded machine.
constexpr int kExitWaitMs = 10000;

const std::string kBusyPick =
    "{\"error\":\"Another file dialog of Travok_Helper is open: close it, then "
    "select again.\",\"status\":false}";
const std::string kNotSelected = "{\"error\":\"Job is not selected\",\"status\":false}";

class HelperExitTest : public ::testing::Test {
protected:
    HelperExitTest()
    {
        travok::testing::WebServiceStandInOptions options;
        options.token = "secret";
        service = std::make_unique<WebServiceStandIn>(options);
    }

    void Start()
    {
        // The stop bound ends the process with whatever still runs: under the thread sanitizer those
        // threads are no leak to report.
        const char* const sanitizerOptions = std::getenv("TSAN_OPTIONS");
        helper.SetEnvironment(
            "TSAN_OPTIONS", std::string(sanitizerOptions ? sanitizerOptions : "") + " report_thread_leaks=0");
        ASSERT_TRUE(helper.Start());
        port = helper.WaitUntilServing();
        ASSERT_NE(port, 0) << "the helper did not serve";
    }

    Reply Send(const std::string& method, const std::string& path, const std::string& body = "")
    {
        return Exchange(port, MakeRequest(method, path, port,
                                          body.empty() ? "" : "Content-Type: application/json\r\n", body));
    }

    std::future<Reply> SendLater(const std::string& method, const std::string& path,
                                 const std::string& body = "")
    {
        return std::async(std::launch::async,
                          [this, method, path, body] { return Send(method, path, body); });
    }

    std::string EditBody(const std::string& jobId)
    {
        return "{\"jobId\":\"" + jobId + "\",\"jobName\":\"" + jobId
               + ".pdf\",\"token\":\"secret\",\"twsUrl\":\"" + service->Url() + "\"}";
    }

    // Waits until the service has the request; false when the helper's call ended first.
    bool Arrived(const std::string& path, const std::future<Reply>& call)
    {
        return service->WaitForRequest(
            path, [&call] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    }

    // POST exit is answered, and the program ends within the bound: the exit code, or -2 when it
    // still runs.
    int ExitAndWait()
    {
        const Reply reply = Send("POST", "/api/v1/exit");
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
        EXPECT_EQ(reply.body, "{\"status\":true}");
        const int code = helper.WaitForExit(kExitWaitMs);
        EXPECT_NE(code, -2) << "the helper still runs after exit";
        EXPECT_FALSE(helpertest::IsListening(port)) << "the port still listens";
        return code;
    }

    helpertest::PortTurn turn;
    std::unique_ptr<WebServiceStandIn> service;
    HelperProcess helper;
    unsigned short port = 0;
};

class HelperExitWhileWaiting;

// What the helper's workers are doing when exit comes, and how the program ends then.
struct Waiting {
    const char* name;
    // Starts the requests that wait; returns them once they wait.
    std::function<std::vector<std::future<Reply>>(HelperExitWhileWaiting&)> start;
    // The exit code, or -1 for either a clean end (0) or the stop bound's (1).
    int exitCode;
};

std::string waiting_name(const ::testing::TestParamInfo<Waiting>& info)
{
    return info.param.name;
}

class HelperExitWhileWaiting : public HelperExitTest, public ::testing::WithParamInterface<Waiting> {
public:
    using HelperExitTest::Arrived;
    using HelperExitTest::EditBody;
    using HelperExitTest::SendLater;
    using HelperExitTest::service;
};

TEST_P(HelperExitWhileWaiting, ExitEndsTheProgramWithinTheBound)
{
    Start();
    std::vector<std::future<Reply>> waiting = GetParam().start(*this);
    ASSERT_FALSE(waiting.empty());
    const int code = ExitAndWait();
    if (GetParam().exitCode >= 0) {
        EXPECT_EQ(code, GetParam().exitCode);
    } else {
        EXPECT_TRUE(code == 0 || code == 1) << code;
    }
    for (auto& call : waiting)
        call.wait();
}

// Ping needs no worker (the I/O thread answers it): it comes through whatever the workers wait for.
TEST_P(HelperExitWhileWaiting, PingIsAnsweredMeanwhile)
{
    Start();
    std::vector<std::future<Reply>> waiting = GetParam().start(*this);
    ASSERT_FALSE(waiting.empty());
    const Reply ping = Send("GET", "/api/v1/ping");
    EXPECT_EQ(ping.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(ping.body, "{\"status\":true,\"version\":\"4.6\"}");
    ExitAndWait();
    for (auto& call : waiting)
        call.wait();
}

std::vector<std::future<Reply>> OpenFileDialog(HelperExitWhileWaiting& test)
{
    std::vector<std::future<Reply>> calls;
    calls.push_back(test.SendLater("GET", "/api/v1/selectJob"));
    // Nobody sees the dialog (offscreen): the pick waits.
    EXPECT_EQ(calls.back().wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    return calls;
}

std::vector<std::future<Reply>> SlowDownloads(HelperExitWhileWaiting& test, int count)
{
    test.service->SetRates(0, 256 << 10);
    std::vector<std::future<Reply>> calls;
    for (int i = 0; i < count; ++i) {
        const std::string jobId = std::to_string(4700 + i);
        test.service->AddGeneratedJob(jobId, 256 << 20, jobId + ".pdf");
        calls.push_back(test.SendLater("POST", "/api/v1/editJob", test.EditBody(jobId)));
    }
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(test.Arrived("/download/" + std::to_string(4700 + i), calls[i]));
    return calls;
}

// The web service takes the request and says nothing for a minute.
std::vector<std::future<Reply>> SilentService(HelperExitWhileWaiting& test)
{
    StandInFailure silence;
    silence.path = "/api/v1/job/4711";
    silence.status = 200;
    silence.delaySeconds = 60;
    test.service->SetFailure(silence);
    std::vector<std::future<Reply>> calls;
    calls.push_back(test.SendLater("POST", "/api/v1/editJob", test.EditBody("4711")));
    EXPECT_TRUE(test.Arrived("/api/v1/job/4711", calls.back()));
    return calls;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HelperExitWhileWaiting,
    ::testing::Values(Waiting{"OpenFileDialog", OpenFileDialog, 0},
                      Waiting{"SlowDownload",
                              [](HelperExitWhileWaiting& test) { return SlowDownloads(test, 1); }, 0},
                      Waiting{"EveryWorkerDownloading",
                              [](HelperExitWhileWaiting& test) { return SlowDownloads(test, 6); }, 0},
                      Waiting{"SilentWebService", SilentService, -1}),
    waiting_name);

// A pick waiting for the open dialog would hold a worker of the six: several picks at once are
// refused but one, and ping and progress are answered meanwhile.
TEST_F(HelperExitTest, SixPicksLeaveTheApiAnswering)
{
    Start();
    std::vector<std::future<Reply>> picks;
    for (int i = 0; i < 6; ++i)
        picks.push_back(SendLater("GET", "/api/v1/selectJob"));
    // All but one answer at once; the one with the dialog waits.
    int refused = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (refused < 5 && std::chrono::steady_clock::now() < end) {
        for (auto& pick : picks) {
            if (pick.valid() && pick.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) {
                EXPECT_EQ(pick.get().body, kBusyPick);
                ++refused;
            }
        }
    }
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(Send("GET", "/api/v1/ping").body, "{\"status\":true,\"version\":\"4.6\"}");
    EXPECT_EQ(Send("GET", "/api/v1/progress?submitId=1").body, "{\"value\":100}");

    EXPECT_EQ(ExitAndWait(), 0);
    for (auto& pick : picks) {
        if (pick.valid()) {
            EXPECT_EQ(pick.get().body, kNotSelected);
        }
    }
}

}  // namespace
