#pragma once

#include "httpserver/server/TravokHTTPServerManager.h"
#include "network/support/ProcessLogWriter.h"

#include <QApplication>

#include <memory>
#include <mutex>

class OriginConsent;
template <class Socket>
class TravokHelperServerImpl;

// Travok_Helper's application object: owns the server manager with the one local API server and
// quits when the manager has finished (the "exit" route, no free port, logout). Once the server
// listens, its address and the log's path are printed on standard output.
class TravokHelperApp : public QApplication {
    Q_OBJECT

public:
    // Starts serving; the logger is not owned and must outlive the object.
    TravokHelperApp(int& argc, char** argv, TravokCommunication::ProcessLogWriter* logger);
    // Does not call Finalize; the manager's destructor stops what still runs.
    ~TravokHelperApp() override;

    // Stops the servers once; any number of calls. A stop that takes longer than kStopBoundMs
    // ends the process: the session must not wait for a handler that cannot finish.
    void Finalize();

    // The session ends (SIGTERM, the session manager's quit) or a client called "exit": the file
    // pickers answer empty and their dialogs close, running downloads are interrupted, so that no
    // handler is left waiting, then Finalize. Main thread only.
    void Shutdown();

    static constexpr int kStopBoundMs = 5000;

protected:
    // The session manager's quit arrives as a Quit event.
    bool event(QEvent* event) override;

private:
    // The "exit" route's request, from the server's I/O thread: the main thread shuts down.
    void ShutdownLater();

    // Asked by the server thread until the manager has stopped it: goes after the manager.
    std::unique_ptr<OriginConsent> mOriginConsent;
    TravokHTTPServerManager mManager;
    TravokCommunication::ProcessLogWriter* mLogger;
    bool mFinalized = false;
    std::mutex mMutex;
    std::shared_ptr<TravokHelperServerImpl<SimpleWeb::HTTP>> mRoutes;
};
