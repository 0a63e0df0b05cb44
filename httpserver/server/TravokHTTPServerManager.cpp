#include "httpserver/server/TravokHTTPServerManager.h"

#include "base/ThreadSignalStack.h"

#include <QThread>

#include <exception>

namespace {

constexpr unsigned long kThreadWaitMs = 1000;

template <class Server>
void LogRunFailure(Server& server, const QString& error)
{
    if (auto* logger = server.Logger())
        logger->LogError(QStringLiteral("TravokHTTPServer thread ended on an error: %1").arg(error));
}

template <class List>
void ReleaseFromBack(List& list)
{
    while (!list.empty())
        list.pop_back();
}

}  // namespace

TravokHTTPServerManager::TravokHTTPServerManager(QObject* parent) : QObject(parent) {}

// A server that throws (no free port, for instance) ends its thread, which stops the others.
template <class Server>
QThread* TravokHTTPServerManager::CreateServerThread(Server& server)
{
    return QThread::create([this, &server] {
        travok::ThreadSignalStack signalStack;
        QString failure;
        try {
            server.Run();
        } catch (const std::exception& error) {
            failure = QString::fromLocal8Bit(error.what());
        } catch (...) {
            failure = QStringLiteral("Unknown error");
        }
        if (!failure.isEmpty()) {
            LogRunFailure(server, failure);
            NoteRunFailure(failure);
        }
    });
}

void TravokHTTPServerManager::NoteRunFailure(const QString& error)
{
    std::lock_guard<std::mutex> lock(mFailureMutex);
    if (mRunFailure.isEmpty())
        mRunFailure = error;
}

QString TravokHTTPServerManager::RunFailure() const
{
    std::lock_guard<std::mutex> lock(mFailureMutex);
    return mRunFailure;
}

TravokHTTPServerManager::~TravokHTTPServerManager()
{
    Stop();
    ReleaseAll();
}

void TravokHTTPServerManager::AddHTTPServer(std::unique_ptr<HTTPServer> server)
{
    mHTTPServers.push_back(std::move(server));
}

void TravokHTTPServerManager::AddHTTPSServer(std::unique_ptr<HTTPSServer> server)
{
    mHTTPSServers.push_back(std::move(server));
}

void TravokHTTPServerManager::Start()
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& server : mHTTPServers)
        mThreads.emplace_back(CreateServerThread(*server));
    for (auto& server : mHTTPSServers)
        mThreads.emplace_back(CreateServerThread(*server));
    for (auto& thread : mThreads) {
        connect(thread.get(), &QThread::finished, this, &TravokHTTPServerManager::Stop);
        thread->start();
    }
}

void TravokHTTPServerManager::Stop()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mThreads.empty())
        return;
    for (auto& thread : mThreads)
        disconnect(thread.get(), &QThread::finished, this, &TravokHTTPServerManager::Stop);
    // A stop that came before a server was listening is repeated until its thread ends.
    do
        StopServers();
    while (!WaitForThreads());
    ReleaseAll();
    emit Finished();
}

void TravokHTTPServerManager::StopServers()
{
    for (auto& server : mHTTPServers)
        server->Stop();
    for (auto& server : mHTTPSServers)
        server->Stop();
}

bool TravokHTTPServerManager::WaitForThreads()
{
    for (auto& thread : mThreads)
        if (!thread->wait(kThreadWaitMs))
            return false;
    return true;
}

void TravokHTTPServerManager::ReleaseAll()
{
    ReleaseFromBack(mThreads);
    ReleaseFromBack(mHTTPSServers);
    ReleaseFromBack(mHTTPServers);
}
