// The real Travok_Helper at its descriptor limit: it neither spins on the connections it cannot take
// nor hides why an operation failed, and it serves again once descriptors are free.

#include "helper/tests/blackbox/HelperProcess.h"
#include "testing/HttpTestClient.h"
#include "testing/TcpTable.h"
#include "testing/WebServiceStandIn.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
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

using helpertest::HelperProcess;
using httptest::Client;

// The user and system time the process has spent so far, in clock ticks.
long ProcessorTicks(pid_t process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string text;
    std::getline(stat, text);
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skipped;
    for (int field = 3; field < 14; ++field)
        fields >> skipped;
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

std::vector<int> OpenDescriptors(pid_t process)
{
    std::vector<int> descriptors;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd", error))
        descriptors.push_back(std::stoi(entry.path().filename().string()));
    return descriptors;
}

std::string Request(const std::string& method, const std::string& path, unsigned short port,
                    const std::string& body = "")
{
    return httptest::MakeRequest(method, path, port, body.empty() ? "" : "Content-Type: application/json\r\n",
                                 body);
}

bool Waited(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

class HelperDescriptorLimitTest : public ::testing::Test {
protected:
    void Start()
    {
        ASSERT_TRUE(helper.Start());
        port = helper.WaitUntilServing();
        ASSERT_NE(port, 0);
    }

    // The helper beside a stand-in service with job 4711.
    void StartBesideAServiceWithAJob()
    {
        travok::testing::WebServiceStandInOptions options;
        options.token = "secret";
        service = std::make_unique<travok::testing::WebServiceStandIn>(options);
        service->AddJobWithContent("4711", "job", "report.pdf");
        helper.SetEnvironment("TRAVOK_HELPER_SELECTJOB1", "");  // the edited file stays closed
        Start();
    }

    std::string EditBody() const
    {
        return "{\"jobId\":\"4711\",\"jobName\":\"report.pdf\",\"twsUrl\":\"" + service->Url()
               + "\",\"token\":\"secret\"}";
    }

    void LowerLimit(rlim_t limit)
    {
        ASSERT_EQ(prlimit(helper.Pid(), RLIMIT_NOFILE, nullptr, &usual), 0);
        const rlimit lowered = {limit, usual.rlim_max};
        ASSERT_EQ(prlimit(helper.Pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);
    }

    void RestoreLimit() { ASSERT_EQ(prlimit(helper.Pid(), RLIMIT_NOFILE, &usual, nullptr), 0); }

    // A limit a few descriptors above those the helper has open, all taken by waiting connections.
    void CrowdToALowLimit()
    {
        const std::vector<int> open = OpenDescriptors(helper.Pid());
        const rlim_t limit = static_cast<rlim_t>(*std::max_element(open.begin(), open.end()) + 1 + 4);
        ASSERT_NO_FATAL_FAILURE(LowerLimit(limit));
        for (int i = 0; i < 32; ++i) {
            crowd.push_back(std::make_unique<Client>(port));
            crowd.back()->Send(Request("GET", "/api/v1/ping", port));
        }
        ASSERT_TRUE(Waited([&] { return OpenDescriptors(helper.Pid()).size() >= limit; }))
            << "the helper did not reach its limit";
    }

    const helpertest::PortTurn turn;
    std::unique_ptr<travok::testing::WebServiceStandIn> service;
    HelperProcess helper;
    unsigned short port = 0;
    // The limit LowerLimit found, for RestoreLimit.
    rlimit usual = {};
    // Connections that hold the helper's descriptors until cleared.
    std::vector<std::unique_ptr<Client>> crowd;
};

// Connections beyond the helper's limit wait while its accept fails: it waits between tries, and an
// edit that needs a descriptor fails naming the cause. Once the connections go, it serves again.
TEST_F(HelperDescriptorLimitTest, AtTheLimitItNeitherSpinsNorHidesTheCauseAndRecovers)
{
    ASSERT_NO_FATAL_FAILURE(StartBesideAServiceWithAJob());
    Client kept(port);
    kept.Send(Request("GET", "/api/v1/ping", port));
    ASSERT_EQ(kept.Read().statusLine, "HTTP/1.1 200 OK");
    ASSERT_NO_FATAL_FAILURE(CrowdToALowLimit());

    const long before = ProcessorTicks(helper.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(ProcessorTicks(helper.Pid()) - before, sysconf(_SC_CLK_TCK) / 4)
        << "ticks spent in one second at the descriptor limit";

    kept.Send(Request("POST", "/api/v1/editJob", port, EditBody()));
    const httptest::Reply failed = kept.Read();
    EXPECT_EQ(failed.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_NE(failed.body.find("(no socket: Too many open files)"), std::string::npos) << failed.body;

    crowd.clear();
    ASSERT_NO_FATAL_FAILURE(RestoreLimit());
    Client fresh(port);
    fresh.Send(Request("POST", "/api/v1/editJob", port, EditBody()));
    EXPECT_EQ(fresh.Read().body, "{\"status\":true}");
}

// The descriptor through which the process is connected to the port; -1 for none.
int DescriptorConnectedTo(pid_t process, unsigned short port)
{
    for (const travok::TcpTableRow& row :
         travok::testing::ReadTcpTable("/proc/" + std::to_string(process) + "/net/tcp")) {
        if (row.RemotePort() != port || row.inode == 0)
            continue;
        const std::string socket = "socket:[" + std::to_string(row.inode) + "]";
        for (const int descriptor : OpenDescriptors(process)) {
            std::error_code error;
            const auto target = std::filesystem::read_symlink(
                "/proc/" + std::to_string(process) + "/fd/" + std::to_string(descriptor), error);
            if (target.string() == socket)
                return descriptor;
        }
    }
    return -1;
}

std::size_t CountBelow(const std::vector<int>& descriptors, int limit)
{
    return static_cast<std::size_t>(
        std::count_if(descriptors.begin(), descriptors.end(), [&](int d) { return d < limit; }));
}

// The service answers with the link, and then no descriptor is left for the download's socket: the
// edit names that cause, never a refusal by a server that is up.
TEST_F(HelperDescriptorLimitTest, ADownloadWithoutADescriptorForItsSocketNamesTheCause)
{
    ASSERT_NO_FATAL_FAILURE(StartBesideAServiceWithAJob());
    travok::testing::StandInFailure held;
    held.method = "GET";
    held.path = "/api/v1/job/4711";
    held.status = 200;
    held.body = "{\"status\":true,\"data\":\"" + service->DownloadLink("4711") + "\"}";
    held.hold = true;
    held.times = 1;
    service->SetFailure(held);
    Client kept(port);
    kept.Send(Request("GET", "/api/v1/ping", port));
    ASSERT_EQ(kept.Read().statusLine, "HTTP/1.1 200 OK");
    const std::vector<int> before = OpenDescriptors(helper.Pid());

    kept.Send(Request("POST", "/api/v1/editJob", port, EditBody()));
    auto reply = std::async(std::launch::async, [&] { return kept.Read(); });
    ASSERT_TRUE(service->WaitForRequest("/api/v1/job/4711", [&] {
        return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    ASSERT_TRUE(Waited([&] { return DescriptorConnectedTo(helper.Pid(), service->Port()) >= 0; }));
    // Every descriptor the request to the service holds lies at or above the limit, and the numbers
    // below it are taken by connections: once the service has answered, the helper has no descriptor
    // to give.
    const std::vector<int> during = OpenDescriptors(helper.Pid());
    int limit = DescriptorConnectedTo(helper.Pid(), service->Port());
    for (const int descriptor : during) {
        if (std::find(before.begin(), before.end(), descriptor) == before.end())
            limit = std::min(limit, descriptor);
    }
    ASSERT_NO_FATAL_FAILURE(LowerLimit(static_cast<rlim_t>(limit)));
    const std::size_t free = static_cast<std::size_t>(limit) - CountBelow(during, limit);
    for (std::size_t i = 0; i < free; ++i) {
        crowd.push_back(std::make_unique<Client>(port));
        crowd.back()->Send(Request("GET", "/api/v1/ping", port));
    }
    ASSERT_TRUE(Waited([&] {
        return CountBelow(OpenDescriptors(helper.Pid()), limit) == static_cast<std::size_t>(limit);
    })) << "the connections did not take the free descriptors";

    service->ReleaseHeldAnswers();
    const httptest::Reply failed = reply.get();
    EXPECT_EQ(failed.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(failed.body.rfind("{\"error\":\"Failed to download job. ", 0), 0u) << failed.body;
    EXPECT_NE(failed.body.find("Too many open files"), std::string::npos) << failed.body;
    EXPECT_EQ(failed.body.find("refused"), std::string::npos) << failed.body;
    crowd.clear();
    ASSERT_NO_FATAL_FAILURE(RestoreLimit());
}

// The upload of a replace goes through a link in a hidden folder of the download folder. A replace that
// fails for want of descriptors leaves no such folder behind, and the next one sends the file.
TEST_F(HelperDescriptorLimitTest, AReplaceAtTheLimitLeavesNoHiddenFolder)
{
    ASSERT_NO_FATAL_FAILURE(StartBesideAServiceWithAJob());
    Client kept(port);
    kept.Send(Request("POST", "/api/v1/editJob", port, EditBody()));
    ASSERT_EQ(kept.Read().body, "{\"status\":true}");
    const std::string downloads = helper.DocumentsFolder() + "/VelmoraTravokDocuments";
    std::ofstream(downloads + "/4711/report.pdf") << "my edits";
    ASSERT_NO_FATAL_FAILURE(CrowdToALowLimit());

    kept.Send(Request("POST", "/api/v1/replaceJob", port, EditBody()));
    const httptest::Reply failed = kept.Read();
    EXPECT_EQ(failed.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_NE(failed.body.find("Too many open files"), std::string::npos) << failed.body;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(downloads))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"4711"});

    crowd.clear();
    ASSERT_NO_FATAL_FAILURE(RestoreLimit());
    Client fresh(port);
    fresh.Send(Request("POST", "/api/v1/replaceJob", port, EditBody()));
    EXPECT_EQ(fresh.Read().body, "{\"status\":true}");
}

// With every descriptor taken, the helper cannot look up whose a new connection is: that says nothing
// about the user. The request is answered as busy (503, as a full queue is), and the next one on the
// same connection is looked at again and served once descriptors are free.
TEST_F(HelperDescriptorLimitTest, AtTheLimitTheUsersRequestIsBusyAndServedOnceDescriptorsAreFree)
{
    ASSERT_NO_FATAL_FAILURE(Start());

    // Kept-alive connections, each answered once, and nothing else opened or closed meanwhile: room
    // for one more.
    constexpr std::size_t kIdle = 8;
    std::vector<std::unique_ptr<Client>> idle;
    for (std::size_t i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<Client>(port));
        idle.back()->Send(Request("GET", "/api/v1/ping", port));
        ASSERT_EQ(idle.back()->Read().statusLine, "HTTP/1.1 200 OK");
    }
    std::vector<int> held;
    ASSERT_TRUE(Waited([&] {
        held = OpenDescriptors(helper.Pid());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return OpenDescriptors(helper.Pid()).size() == held.size();
    }));
    const rlim_t limit = static_cast<rlim_t>(held.size() + 1);
    ASSERT_LT(static_cast<rlim_t>(*std::max_element(held.begin(), held.end())), limit);
    ASSERT_NO_FATAL_FAILURE(LowerLimit(limit));

    Client own(port);
    own.Send(Request("GET", "/api/v1/ping", port));
    const httptest::Reply busy = own.Read();
    EXPECT_EQ(busy.statusLine, "HTTP/1.1 503 Service Unavailable") << busy.body;
    EXPECT_EQ(busy.body.rfind("{\"error\":\"Busy: whose connection this is cannot be looked up now (", 0), 0u)
        << busy.body;

    idle.clear();
    ASSERT_TRUE(Waited([&] { return OpenDescriptors(helper.Pid()).size() <= held.size() - kIdle + 1; }));
    own.Send(Request("GET", "/api/v1/ping", port));
    EXPECT_EQ(own.Read().body, "{\"status\":true,\"version\":\"4.6\"}");
}

}  // namespace
