#pragma once

#include "httpserver/server/BaseHTTPServerImpl.h"
#include "httpserver/server/TravokHTTPServerManager.h"
#include "network/support/ProcessLogWriter.h"
#include "testing/HttpTestClient.h"
#include "testing/TemporaryFolder.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <QStringList>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httptest {

inline std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// A gate handlers can wait at until the test opens it.
class Gate {
public:
    void Enter();  // marks one arrival, then waits until open
    void WaitForArrivals(int count);
    void Open();

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mArrivals = 0;
    bool mOpen = false;
};

// Test routes: ping (JSON), exit, throw, block (waits at the gate), hold (waits at the I/O gate on the
// I/O thread, so that nothing else is read meanwhile), local (IsLocalRequest).
// The server's error handler records what it hears.
class TestRoutes : public BaseHTTPServerImpl<SimpleWeb::HTTP> {
public:
    void AssignRequestHandlers(Server& server) override;
    // "<message>: <detail>" of every failure reported so far.
    std::vector<std::string> Failures();

    Gate gate;
    Gate ioGate;

private:
    std::mutex mMutex;
    std::vector<std::string> mFailures;
};

// A log writer in a temporary folder, with debug lines.
class TestLog {
public:
    TestLog();
    TravokCommunication::ProcessLogWriter* Writer() { return &mWriter; }
    QStringList Lines() const;  // messages without the time stamp

private:
    travok::testing::TemporaryFolder mFolder;
    TravokCommunication::ProcessLogWriter mWriter;
};

using HTTPConfig = TravokHTTPServerConfig<SimpleWeb::HTTP>;

// Waits (running the Qt event loop) until the condition holds or a generous deadline passes.
bool ProcessEventsUntil(const std::function<bool()>& condition);

// A manager with one server on 127.0.0.1, started on the test thread.
class RunningServer {
public:
    RunningServer(HTTPConfig config, std::shared_ptr<TestRoutes> routes);
    // A manager with the servers addServers gives it.
    explicit RunningServer(const std::function<void(TravokHTTPServerManager&)>& addServers);
    ~RunningServer();
    // Waits until a socket listens on this port.
    bool WaitUntilListening(unsigned short port);
    TravokHTTPServerManager& Manager() { return *mManager; }
    int FinishedCount() const { return mFinished; }

private:
    std::shared_ptr<TestRoutes> mRoutes;
    std::unique_ptr<TravokHTTPServerManager> mManager;
    int mFinished = 0;
};

// One server on 127.0.0.1 from firstPort, with two workers.
template <class Socket>
TravokHTTPServerConfig<Socket> MakeServerConfig(TestLog& log, unsigned short firstPort,
                                                std::shared_ptr<RouteProvider<Socket>> routes)
{
    TravokHTTPServerConfig<Socket> config(log.Writer());
    config.mPort = firstPort;
    config.mImpl = std::move(routes);
    config.mLocalhostOnly = true;
    config.mWorkerThreads = 2;
    return config;
}

HTTPConfig MakeConfig(TestLog& log, unsigned short firstPort, const std::shared_ptr<TestRoutes>& routes);

// A port on 127.0.0.1 that nothing listens on just now.
unsigned short FreePort();

// Listening sockets that keep ports taken.
class PortBlocker {
public:
    // Finds `count` consecutive free ports on 127.0.0.1 and takes them all.
    explicit PortBlocker(int count);
    unsigned short First() const { return mFirst; }
    void Release(int index);

private:
    boost::asio::io_context mContext;
    std::vector<std::unique_ptr<boost::asio::ip::tcp::acceptor>> mAcceptors;
    unsigned short mFirst = 0;
};

}  // namespace httptest
