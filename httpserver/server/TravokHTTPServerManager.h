#pragma once

#include "httpserver/server/TravokHTTPServer.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class QThread;

// Runs each local server on a thread of its own. When any server thread ends, all servers are
// stopped and released and Finished is emitted, once.
class TravokHTTPServerManager : public QObject {
    Q_OBJECT

public:
    using HTTPServer = TravokHTTPServer<SimpleWeb::HTTP>;
    using HTTPSServer = TravokHTTPServer<SimpleWeb::HTTPS>;

    explicit TravokHTTPServerManager(QObject* parent = nullptr);
    ~TravokHTTPServerManager() override;

    // Before Start only.
    void AddHTTPServer(std::unique_ptr<HTTPServer> server);
    void AddHTTPSServer(std::unique_ptr<HTTPSServer> server);

    void Start();
    void StopServers();
    bool WaitForThreads();
    // Why the first server that failed ended its thread (no free port, for instance); empty when
    // every server ended by a stop.
    QString RunFailure() const;

signals:
    void Finished();

public slots:
    void Stop();

private:
    void ReleaseAll();
    void NoteRunFailure(const QString& error);

    template <class Server>
    QThread* CreateServerThread(Server& server);

    std::vector<std::unique_ptr<HTTPServer>> mHTTPServers;
    std::vector<std::unique_ptr<HTTPSServer>> mHTTPSServers;
    std::vector<std::unique_ptr<QThread>> mThreads;
    std::mutex mMutex;
    mutable std::mutex mFailureMutex;
    QString mRunFailure;
};
