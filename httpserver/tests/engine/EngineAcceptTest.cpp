#include "EngineHarness.h"
#include "testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace engine_test {
namespace {

// An engine that tells how many connections it holds.
class CountingEngine : public Engine {
public:
    std::size_t open_connections()
    {
        std::lock_guard<std::mutex> lock(connections->mutex);
        return connections->set.size();
    }
};

void answer_ok(const ResponsePtr& response)
{
    response->write(200, "ok");
}

// Connections that wait while the I/O thread is busy are all taken in its next turn, before any of
// them is read: one per turn would leave a new connection waiting behind a read of every open one.
TEST(EngineAccept, AllWaitingConnectionsAreTakenBeforeAnyOfThemIsRead)
{
    std::promise<void> holding;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<std::size_t> open_at_first_ping{0};
    BasicRunningEngine<CountingEngine> running([&](CountingEngine& engine) {
        engine.routes["^/hold$"]["GET"] = [&](const ResponsePtr& response, const RequestPtr&) {
            // Handlers of the bare engine run on its I/O thread: nothing else happens meanwhile.
            holding.set_value();
            released.wait();
            answer_ok(response);
        };
        engine.routes["^/ping$"]["GET"] = [&](const ResponsePtr& response, const RequestPtr&) {
            std::size_t none = 0;
            open_at_first_ping.compare_exchange_strong(none, engine.open_connections());
            answer_ok(response);
        };
    });
    Client holder(running.port());
    holder.Send("GET /hold HTTP/1.1\r\nHost: h\r\n\r\n");
    holding.get_future().wait();

    constexpr std::size_t kWaiting = 64;
    std::vector<std::unique_ptr<Client>> waiting;
    for (std::size_t i = 0; i < kWaiting; ++i) {
        waiting.push_back(std::make_unique<Client>(running.port()));
        waiting.back()->Send("GET /ping HTTP/1.1\r\nHost: h\r\n\r\n");
    }
    release.set_value();
    EXPECT_EQ(holder.Read().statusLine, "HTTP/1.1 200 OK");
    for (auto& client : waiting)
        EXPECT_EQ(client->Read().statusLine, "HTTP/1.1 200 OK");
    // The holder and every waiting connection (and the next accept's).
    EXPECT_GE(open_at_first_ping.load(), kWaiting + 1);
}

// The user and system time the process has spent so far, in clock ticks.
long processor_ticks(pid_t process)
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

// Uses up every descriptor below a low limit; closes them again when it goes.
class DescriptorFiller {
public:
    explicit DescriptorFiller(rlim_t limit)
    {
        rlimit lowered = {};
        getrlimit(RLIMIT_NOFILE, &lowered);
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int descriptor; (descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            filled_.push_back(descriptor);
    }
    ~DescriptorFiller()
    {
        for (int descriptor : filled_)
            close(descriptor);
    }

private:
    std::vector<int> filled_;
};

// At the descriptor limit a waiting connection keeps the listening socket readable while its accept
// fails: the engine waits a little between tries instead of spinning on them, and takes the
// connection once a descriptor is free. The engine runs in a child process whose limit is lowered.
TEST(EngineAccept, AtTheDescriptorLimitAcceptingPausesAndRecovers)
{
    int port_pipe[2];
    ASSERT_EQ(pipe2(port_pipe, O_CLOEXEC), 0);
    travok::testing::ChildProcess child([&](travok::testing::ChildProcess::Side& side) {
        close(port_pipe[0]);
        std::atomic<bool> served{false};
        RunningEngine running([&](Engine& engine) {
            engine.routes["^/ping$"]["GET"] = [&](const ResponsePtr& response, const RequestPtr&) {
                answer_ok(response);
                served = true;
            };
        });
        const unsigned short port = running.port();
        if (write(port_pipe[1], &port, sizeof port) != sizeof port)
            return 2;
        {
            const DescriptorFiller filler(64);
            side.ReadyAndWait();
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!served && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return served ? 0 : 3;
    });
    close(port_pipe[1]);
    unsigned short port = 0;
    ASSERT_EQ(read(port_pipe[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    close(port_pipe[0]);
    ASSERT_TRUE(child.AwaitReady());

    Client waiting(port);
    waiting.Send("GET /ping HTTP/1.1\r\nHost: h\r\n\r\n");
    // A spinning I/O thread takes a core (a third of one at least, under load); pausing takes almost
    // nothing. The bound only tells the two apart.
    const long before = processor_ticks(child.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long spent = processor_ticks(child.Pid()) - before;
    EXPECT_LT(spent, sysconf(_SC_CLK_TCK) / 4) << "ticks spent in one second at the descriptor limit";

    child.Go();
    EXPECT_EQ(waiting.Read().statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace engine_test
