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

// Connections beyond the helper's limit wait while its accept fails: it waits between tries, and an
// edit that needs a descriptor fails naming the cause. Once the connections go, it serves again.
TEST(HelperDescriptorLimitTest, AtTheLimitItNeitherSpinsNorHidesTheCauseAndRecovers)
{
    const helpertest::PortTurn turn;
    travok::testing::WebServiceStandInOptions options;
    options.token = "secret";
    travok::testing::WebServiceStandIn service(options);
    service.AddJobWithContent("4711", "job", "report.pdf");
    HelperProcess helper;
    helper.SetEnvironment("TRAVOK_HELPER_SELECTJOB1", "");  // the edited file stays closed
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);
    Client kept(port);
    kept.Send(Request("GET", "/api/v1/ping", port));
    ASSERT_EQ(kept.Read().statusLine, "HTTP/1.1 200 OK");

    const std::vector<int> open = OpenDescriptors(helper.Pid());
    const rlim_t limit = static_cast<rlim_t>(*std::max_element(open.begin(), open.end()) + 1 + 4);
    rlimit usual = {};
    ASSERT_EQ(prlimit(helper.Pid(), RLIMIT_NOFILE, nullptr, &usual), 0);
    const rlimit lowered = {limit, usual.rlim_max};
    ASSERT_EQ(prlimit(helper.Pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);
    std::vector<std::unique_ptr<Client>> crowd;
    for (int i = 0; i < 32; ++i) {
        crowd.push_back(std::make_unique<Client>(port));
        crowd.back()->Send(Request("GET", "/api/v1/ping", port));
    }
    ASSERT_TRUE(Waited([&] { return OpenDescriptors(helper.Pid()).size() >= limit; }))
        << "the helper did not reach its limit";

    const long before = ProcessorTicks(helper.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(ProcessorTicks(helper.Pid()) - before, sysconf(_SC_CLK_TCK) / 4)
        << "ticks spent in one second at the descriptor limit";

    const std::string edit = "{\"jobId\":\"4711\",\"jobName\":\"report.pdf\",\"twsUrl\":\"" + service.Url()
                             + "\",\"token\":\"secret\"}";
    kept.Send(Request("POST", "/api/v1/editJob", port, edit));
    const httptest::Reply failed = kept.Read();
    EXPECT_EQ(failed.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_NE(failed.body.find("(no socket: Too many open files)"), std::string::npos) << failed.body;

    crowd.clear();
    ASSERT_EQ(prlimit(helper.Pid(), RLIMIT_NOFILE, &usual, nullptr), 0);
    Client fresh(port);
    fresh.Send(Request("POST", "/api/v1/editJob", port, edit));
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
TEST(HelperDescriptorLimitTest, ADownloadWithoutADescriptorForItsSocketNamesTheCause)
{
    const helpertest::PortTurn turn;
    travok::testing::WebServiceStandInOptions options;
    options.token = "secret";
    travok::testing::WebServiceStandIn service(options);
    service.AddJobWithContent("4711", "job", "report.pdf");
    travok::testing::StandInFailure held;
    held.method = "GET";
    held.path = "/api/v1/job/4711";
    held.status = 200;
    held.body = "{\"status\":true,\"data\":\"" + service.DownloadLink("4711") + "\"}";
    held.hold = true;
    held.times = 1;
    service.SetFailure(held);
    HelperProcess helper;
    helper.SetEnvironment("TRAVOK_HELPER_SELECTJOB1", "");
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);
    Client kept(port);
    kept.Send(Request("GET", "/api/v1/ping", port));
    ASSERT_EQ(kept.Read().statusLine, "HTTP/1.1 200 OK");
    const std::vector<int> before = OpenDescriptors(helper.Pid());

    const std::string edit = "{\"jobId\":\"4711\",\"jobName\":\"report.pdf\",\"twsUrl\":\"" + service.Url()
                             + "\",\"token\":\"secret\"}";
    kept.Send(Request("POST", "/api/v1/editJob", port, edit));
    auto reply = std::async(std::launch::async, [&] { return kept.Read(); });
    ASSERT_TRUE(service.WaitForRequest("/api/v1/job/4711", [&] {
        return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    ASSERT_TRUE(Waited([&] { return DescriptorConnectedTo(helper.Pid(), service.Port()) >= 0; }));
    // Every descriptor the request to the service holds lies at or above the limit, and the numbers
    // below it are taken by connections: once the service has answered, the helper has no descriptor
    // to give.
    const std::vector<int> during = OpenDescriptors(helper.Pid());
    int limit = DescriptorConnectedTo(helper.Pid(), service.Port());
    for (const int descriptor : during) {
        if (std::find(before.begin(), before.end(), descriptor) == before.end())
            limit = std::min(limit, descriptor);
    }
    rlimit usual = {};
    ASSERT_EQ(prlimit(helper.Pid(), RLIMIT_NOFILE, nullptr, &usual), 0);
    const rlimit lowered = {static_cast<rlim_t>(limit), usual.rlim_max};
    ASSERT_EQ(prlimit(helper.Pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);
    const std::size_t free = static_cast<std::size_t>(limit) - CountBelow(during, limit);
    std::vector<std::unique_ptr<Client>> crowd;
    for (std::size_t i = 0; i < free; ++i) {
        crowd.push_back(std::make_unique<Client>(port));
        crowd.back()->Send(Request("GET", "/api/v1/ping", port));
    }
    ASSERT_TRUE(Waited([&] {
        return CountBelow(OpenDescriptors(helper.Pid()), limit) == static_cast<std::size_t>(limit);
    })) << "the connections did not take the free descriptors";

    service.ReleaseHeldAnswers();
    const httptest::Reply failed = reply.get();
    EXPECT_EQ(failed.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(failed.body.rfind("{\"error\":\"Failed to download job. ", 0), 0u) << failed.body;
    EXPECT_NE(failed.body.find("Too many open files"), std::string::npos) << failed.body;
    EXPECT_EQ(failed.body.find("refused"), std::string::npos) << failed.body;
    crowd.clear();
    ASSERT_EQ(prlimit(helper.Pid(), RLIMIT_NOFILE, &usual, nullptr), 0);
}

// The upload of a replace goes through a link in a hidden folder of the download folder. A replace that
// fails for want of descriptors leaves no such folder behind, and the next one sends the file.
TEST(HelperDescriptorLimitTest, AReplaceAtTheLimitLeavesNoHiddenFolder)
{
    const helpertest::PortTurn turn;
    travok::testing::WebServiceStandInOptions options;
    options.token = "secret";
    travok::testing::WebServiceStandIn service(options);
    service.AddJobWithContent("4711", "job", "report.pdf");
    HelperProcess helper;
    helper.SetEnvironment("TRAVOK_HELPER_SELECTJOB1", "");  // the edited file stays closed
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);
    Client kept(port);
    const std::string body = "{\"jobId\":\"4711\",\"jobName\":\"report.pdf\",\"twsUrl\":\"" + service.Url()
                             + "\",\"token\":\"secret\"}";
    kept.Send(Request("POST", "/api/v1/editJob", port, body));
    ASSERT_EQ(kept.Read().body, "{\"status\":true}");
    const std::string downloads = helper.DocumentsFolder() + "/VelmoraTravokDocuments";
    std::ofstream(downloads + "/4711/report.pdf") << "my edits";

    const std::vector<int> open = OpenDescriptors(helper.Pid());
    const rlim_t limit = static_cast<rlim_t>(*std::max_element(open.begin(), open.end()) + 1 + 4);
    rlimit usual = {};
    ASSERT_EQ(prlimit(helper.Pid(), RLIMIT_NOFILE, nullptr, &usual), 0);
    const rlimit lowered = {limit, usual.rlim_max};
    ASSERT_EQ(prlimit(helper.Pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);
    std::vector<std::unique_ptr<Client>> crowd;
    for (int i = 0; i < 32; ++i) {
        crowd.push_back(std::make_unique<Client>(port));
        crowd.back()->Send(Request("GET", "/api/v1/ping", port));
    }
    ASSERT_TRUE(Waited([&] { return OpenDescriptors(helper.Pid()).size() >= limit; }))
        << "the helper did not reach its limit";

    kept.Send(Request("POST", "/api/v1/replaceJob", port, body));
    const httptest::Reply failed = kept.Read();
    EXPECT_EQ(failed.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_NE(failed.body.find("Too many open files"), std::string::npos) << failed.body;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(downloads))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"4711"});

    crowd.clear();
    ASSERT_EQ(prlimit(helper.Pid(), RLIMIT_NOFILE, &usual, nullptr), 0);
    Client fresh(port);
    fresh.Send(Request("POST", "/api/v1/replaceJob", port, body));
    EXPECT_EQ(fresh.Read().body, "{\"status\":true}");
}

// With every descriptor taken, the helper cannot look up whose a new connection is: that says nothing
// about the user. The request is answered as busy (503, as a full queue is), and the next one on the
// same connection is looked at again and served once descriptors are free.
TEST(HelperDescriptorLimitTest, AtTheLimitTheUsersRequestIsBusyAndServedOnceDescriptorsAreFree)
{
    const helpertest::PortTurn turn;
    HelperProcess helper;
    ASSERT_TRUE(helper.Start());
    const unsigned short port = helper.WaitUntilServing();
    ASSERT_NE(port, 0);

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
    rlimit usual = {};
    ASSERT_EQ(prlimit(helper.Pid(), RLIMIT_NOFILE, nullptr, &usual), 0);
    const rlimit lowered = {limit, usual.rlim_max};
    ASSERT_EQ(prlimit(helper.Pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);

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
