#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace engine_test {
namespace {

void serve_get_echo(Engine& engine)
{
    engine.routes["^.*$"]["GET"] = echo_request;
}

struct KeepAliveCase {
    std::string version;
    std::string fields;
    bool kept;
};

TEST(EngineKeepAlive, VersionAndConnectionFieldsDecide)
{
    const KeepAliveCase cases[] = {
        {"1.1", "", true},
        {"1.0", "", false},
        {"1.0", "Connection: keep-alive\r\n", true},
        {"1.0", "Connection: Keep-Alive\r\n", true},
        {"1.1", "Connection: close\r\n", false},
        {"1.1", "Connection: CLOSE\r\n", false},
        {"1.1", "Connection: upgrade\r\nConnection: close\r\n", false},
        {"1.0", "Connection: other\r\nConnection: keep-alive\r\n", true},
    };
    RunningEngine running(serve_get_echo);
    for (const auto& c : cases) {
        Client client(running.port());
        client.Send("GET /a HTTP/" + c.version + "\r\nHost: h\r\n" + c.fields + "\r\n");
        EXPECT_EQ(client.Read().statusLine, "HTTP/1.1 200 OK");
        if (c.kept) {
            client.Send("GET /again HTTP/1.1\r\nHost: h\r\n\r\n");
            EXPECT_FALSE(client.Read().text.empty()) << c.version << " " << c.fields;
        } else {
            EXPECT_TRUE(client.ClosedByServer()) << c.version << " " << c.fields;
        }
    }
}

TEST(EngineKeepAlive, CloseAfterSendClosesWhateverTheRequestSaid)
{
    RunningEngine running([](Engine& engine) {
        engine.routes["^/$"]["GET"] = [](const ResponsePtr& response, const RequestPtr&) {
            response->close_after_send = true;
            response->write(200, "bye");
        };
    });
    Client client(running.port());
    client.Send("GET / HTTP/1.1\r\nHost: h\r\nConnection: keep-alive\r\n\r\n");
    // No length field: the end of the connection ends the body.
    EXPECT_EQ(client.ReadUntilClosed(), "HTTP/1.1 200 OK\r\n\r\nbye");
}

TEST(EngineTimeouts, SilentOrSlowClientsAreDisconnected)
{
    RunningEngine running([](Engine& engine) {
        serve_get_echo(engine);
        engine.config.header_timeout = 1;
        engine.config.keep_alive_timeout = 1;
    });
    Client silent(running.port());
    Client partial(running.port());
    partial.Send("GET / HTTP/1.1\r\nHost: x\r\n");
    Client idle(running.port());
    idle.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_FALSE(idle.Read().text.empty());
    EXPECT_TRUE(silent.ClosedByServer());
    EXPECT_TRUE(partial.ClosedByServer());
    EXPECT_TRUE(idle.ClosedByServer());
}

// A connection that the accept handler marks patient may stay silent beyond header_timeout (a browser
// holds a page's first connection while it asks its user); the rest of its head keeps header_timeout.
TEST(EngineTimeouts, PatientConnectionsMayWaitLongerForTheirFirstBytes)
{
    std::atomic<int> accepted{0};
    RunningEngine running([&accepted](Engine& engine) {
        serve_get_echo(engine);
        engine.config.header_timeout = 1;
        engine.config.patient_timeout = 60;
        engine.config.max_patient_connections = 2;
        engine.accept_handler = [&accepted](Engine::Connection& connection) {
            connection.patient = true;
            ++accepted;
        };
    });
    Client patient(running.port());
    Client partial(running.port());
    while (accepted < 2)
        std::this_thread::yield();
    partial.Send("GET / HTTP/1.1\r\n");
    EXPECT_TRUE(partial.ClosedByServer());
    patient.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(patient.Read().statusLine, "HTTP/1.1 200 OK");
}

// A connection that the accept handler lets go gets its farewell and its end at once, whether it sent
// its request already or nothing yet, and no route runs for it: its unread bytes do not turn the close
// into a reset that could take the farewell away.
TEST(EngineAccept, AConnectionLetGoGetsItsFarewellAndItsEnd)
{
    std::atomic<int> routed{0};
    std::atomic<int> accepted{0};
    RunningEngine running([&](Engine& engine) {
        engine.routes["^.*$"]["GET"] = [&routed](std::shared_ptr<Engine::Response> response,
                                                 std::shared_ptr<Engine::Request>) {
            ++routed;
            response->write(200);
        };
        engine.config.header_timeout = 60;
        engine.accept_handler = [&accepted](Engine::Connection& connection) {
            if (++accepted > 1)
                connection.farewell =
                    "HTTP/1.1 403 Forbidden\r\nContent-Length: 3\r\nConnection: close\r\n\r\nbye";
        };
    });
    // The first one is served.
    Client served(running.port());
    while (accepted < 1)
        std::this_thread::yield();
    Client silent(running.port());
    Client asking(running.port());
    asking.Send("GET /a HTTP/1.1\r\nHost: h\r\n\r\n");
    for (Client* client : {&silent, &asking}) {
        const httptest::Reply farewell = client->Read();
        EXPECT_EQ(farewell.statusLine, "HTTP/1.1 403 Forbidden");
        EXPECT_EQ(farewell.body, "bye");
        EXPECT_TRUE(client->ClosedByServer());
    }
    served.Send("GET /b HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(served.Read().statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(routed, 1);
}

// A program or a page holds more silent connections than there are places: each new one takes the
// place of the oldest, which then waits no longer than any other, so that the call a browser holds
// on the connection it opened last still goes through.
TEST(EngineTimeouts, ANewPatientConnectionTakesTheOldestOnesPlace)
{
    constexpr int kPlaces = 16;
    constexpr int kSilent = 20;
    std::atomic<int> accepted{0};
    RunningEngine running([&accepted](Engine& engine) {
        serve_get_echo(engine);
        engine.config.header_timeout = 1;
        engine.config.patient_timeout = 60;
        engine.config.max_patient_connections = kPlaces;
        engine.accept_handler = [&accepted](Engine::Connection& connection) {
            connection.patient = true;
            ++accepted;
        };
    });
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < kSilent; ++i) {
        silent.push_back(std::make_unique<Client>(running.port()));
        while (accepted < i + 1)
            std::this_thread::yield();
    }
    Client page(running.port());
    while (accepted < kSilent + 1)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    page.Send("GET /page HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(page.Read().statusLine, "HTTP/1.1 200 OK");
    // The oldest ones lost their places; the newer ones still wait.
    for (int i = 0; i <= kSilent - kPlaces; ++i)
        EXPECT_TRUE(silent[i]->ClosedByServer()) << i;
    silent.back()->Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(silent.back()->Read().statusLine, "HTTP/1.1 200 OK");
}

// A body that stops arriving gets no answer: the connection is closed when its time is up.
TEST(EngineTimeouts, StalledBodyClosesTheConnectionWithoutAnAnswer)
{
    RunningEngine running([](Engine& engine) {
        engine.routes["^.*$"]["POST"] = echo_request;
        engine.config.content_timeout = 1;
    });
    Client client(running.port());
    client.Send("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\nab");
    const bool closed = client.ClosedByServer();
    EXPECT_TRUE(closed);
    EXPECT_EQ(client.ReadUntilClosed(), "");
}

TEST(EngineStop, StopClosesOpenConnectionsAndStartReturns)
{
    auto running = std::make_unique<RunningEngine>(serve_get_echo);
    Client reading(running->port());
    reading.Send("GET / HTTP/1.1\r\nHost: h\r\n");
    Client idle(running->port());
    idle.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_FALSE(idle.Read().text.empty());
    running.reset();
    EXPECT_TRUE(reading.ClosedByServer());
    EXPECT_TRUE(idle.ClosedByServer());
}

TEST(EngineStop, ResponseReleasedAfterStopIsHarmless)
{
    ResponsePtr kept;
    std::atomic<bool> handled{false};
    RunningEngine running([&](Engine& engine) {
        engine.routes["^/$"]["GET"] = [&](const ResponsePtr& response, const RequestPtr&) {
            kept = response;
            handled = true;
        };
    });
    Client client(running.port());
    client.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    while (!handled)
        std::this_thread::yield();
    running.engine.stop();
    kept->write(200, "late");
    kept.reset();
    EXPECT_TRUE(client.ClosedByServer());
}

TEST(EngineStart, UnparsableAddressThrows)
{
    Engine engine;
    engine.config.address = "not an address";
    EXPECT_THROW(engine.start(), boost::system::system_error);
}

TEST(EngineStart, AddressInUseThrowsAndNoThreadsZeroReturns)
{
    RunningEngine running;
    Engine second;
    second.config.address = "127.0.0.1";
    second.config.port = running.port();
    second.config.reuse_address = false;
    try {
        second.start();
        FAIL() << "binding a used port must throw";
    } catch (const boost::system::system_error& error) {
        EXPECT_EQ(error.code().value(), EADDRINUSE);
    }
    Engine idle;
    idle.config.address = "127.0.0.1";
    idle.config.port = 0;
    idle.config.io_threads = 0;
    idle.start();
    idle.stop();
}

TEST(EngineStart, EmptyAddressServesIpv4Clients)
{
    RunningEngine running([](Engine& engine) {
        serve_get_echo(engine);
        engine.config.address.clear();
    });
    Client client(running.port());
    client.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_FALSE(client.Read().text.empty());
}

TEST(EngineThreads, SeveralIoThreadsServeConcurrentClients)
{
    RunningEngine running([](Engine& engine) {
        serve_get_echo(engine);
        engine.config.io_threads = 3;
    });
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    for (int i = 0; i < 8; ++i) {
        clients.emplace_back([&] {
            Client client(running.port());
            for (int j = 0; j < 20; ++j) {
                client.Send("GET /x HTTP/1.1\r\nHost: h\r\n\r\n");
                if (!client.Read().text.empty())
                    ++answered;
            }
        });
    }
    for (auto& thread : clients)
        thread.join();
    EXPECT_EQ(answered, 160);
}

}  // namespace
}  // namespace engine_test
