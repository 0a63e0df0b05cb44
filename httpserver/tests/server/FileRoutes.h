#pragma once

#include "httpserver/server/BaseHTTPServerImpl.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace httptest {

// Test routes for either socket kind: POST ping (JSON), POST exit, and GET file, which sends the
// file set with Serve (404 when it cannot be opened) and records how each transfer ended.
template <class Socket>
class FileRoutes : public BaseHTTPServerImpl<Socket>,
                   public std::enable_shared_from_this<FileRoutes<Socket>> {
public:
    using Base = BaseHTTPServerImpl<Socket>;
    using typename Base::RequestPtr;
    using typename Base::ResponsePtr;

    void AssignRequestHandlers(typename Base::Server& server) override
    {
        Base::AssignRequestHandlers(server);
        server.AssignPooledRequestHandler(
            Base::CreateRequestPath("ping", 1), "POST",
            [](ResponsePtr response, RequestPtr) {
                Base::SendResponse(response, 200, QByteArray("{\"status\":true}"),
                                   QMap<QString, QVariant>{{"Content-Type", "application/json"}});
            },
            false);
        server.AssignPooledRequestHandler(
            Base::CreateRequestPath("exit", 1), "POST",
            [&server](ResponsePtr response, RequestPtr request) {
                Base::StopServer(server, response, request);
            },
            false);
        server.AssignPooledRequestHandler(
            Base::CreateRequestPath("file", 1), "GET",
            [this](ResponsePtr response, RequestPtr) { Send(response); }, false);
    }

    // What the next GET file sends: the file at path, offered as name.
    void Serve(const QString& path, const QString& name)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPath = path;
        mName = name;
    }

    struct Ending {
        bool sent;
        qint64 listenerSize;  // -1 when the listener was not told
    };

    // Waits for the next transfer to end (false after a generous deadline).
    bool WaitForEnding(Ending& ending)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mChanged.wait_for(lock, std::chrono::seconds(20), [this] { return !mEndings.empty(); }))
            return false;
        ending = mEndings.front();
        mEndings.erase(mEndings.begin());
        return true;
    }

private:
    class Listener : public FileTransferListener {
    public:
        void FileSent(qint64 size) override { told = size; }
        qint64 told = -1;
    };

    void Send(const ResponsePtr& response)
    {
        QString path, name;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            path = mPath;
            name = mName;
        }
        auto listener = std::make_shared<Listener>();
        auto self = this->shared_from_this();
        const bool started = Base::SendFile(response, path, name, listener, [self, listener](bool sent) {
            std::lock_guard<std::mutex> lock(self->mMutex);
            self->mEndings.push_back({sent, listener->told});
            self->mChanged.notify_all();
        });
        if (!started)
            Base::SendResponse(response, 404, std::string(), SimpleWeb::HeaderMap());
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    QString mPath;
    QString mName;
    std::vector<Ending> mEndings;
};

}  // namespace httptest
