#pragma once

#include "HttpTestClient.h"
#include "httpserver/BaseHTTPServerImpl.h"
#include "httpserver/TravokHTTPServerManager.h"
#include "network/webservice/ProcessLogWriter.h"
#include "testing/TemporaryFolder.h"

#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace httptest {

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

// Test routes: ping (JSON), exit, throw, block (waits at the gate), local (IsLocalRequest).
class TestRoutes : public BaseHTTPServerImpl<SimpleWeb::HTTP> {
public:
    void AssignRequestHandlers(Server& server) override;
    Gate gate;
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
    ~RunningServer();
    // Connects until the server at this port answers.
    bool WaitUntilListening(unsigned short port);
    TravokHTTPServerManager& Manager() { return *mManager; }
    int FinishedCount() const { return mFinished; }

private:
    std::shared_ptr<TestRoutes> mRoutes;
    std::unique_ptr<TravokHTTPServerManager> mManager;
    int mFinished = 0;
};

HTTPConfig MakeConfig(TestLog& log, unsigned short firstPort, const std::shared_ptr<TestRoutes>& routes);

}  // namespace httptest
