#pragma once

#include "httpserver/engine/Error.h"
#include "httpserver/engine/Server.h"
#include "httpserver/server/EngineFactory.h"
#include "httpserver/server/LineThrottle.h"
#include "httpserver/server/PeerSocketOwner.h"
#include "httpserver/server/ReplyWriter.h"
#include "httpserver/server/RequestGuard.h"
#include "httpserver/server/ThreadPool.h"
#include "httpserver/server/TravokHTTPServerConfig.h"

#include <boost/system/system_error.hpp>

#include <QString>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

// One local REST server: tries a range of ports, serves on the first free one and runs every
// handler on its worker pool, never on the engine's I/O thread.
template <class Socket>
class TravokHTTPServer {
public:
    // Connections the kernel completes and keeps for the server to take; it takes no more than its
    // setting net.core.somaxconn (4096 by default). Another user can open thousands at once, and one
    // that finds the queue full waits a second or more to be tried again, the user's own as well.
    static constexpr int kListenBacklog = 65535;

    using Engine = SimpleWeb::Server<Socket>;
    using Response = SimpleWeb::Response<Socket>;
    using Request = SimpleWeb::Request<Socket>;
    using Handler = std::function<void(std::shared_ptr<Response>, std::shared_ptr<Request>)>;
    using ServerHandler =
        std::function<void(TravokHTTPServer&, std::shared_ptr<Response>, std::shared_ptr<Request>)>;
    using ErrorHandler = typename Engine::ErrorHandler;

    explicit TravokHTTPServer(TravokHTTPServerConfig<Socket>&& config)
        : mConfig(std::move(config)), mPool(mConfig.mWorkerThreads, std::size_t(mConfig.mMaxQueueSize))
    {}
    // What the refusals' lines left out is counted in the log at the end.
    ~TravokHTTPServer()
    {
        if (!mConfig.mLogger)
            return;
        for (const std::string& line : mRefusalErrorLines.TakeLeftOut())
            mConfig.mLogger->LogError(QString::fromStdString(line));
        for (const std::string& line : mRefusalDebugLines.TakeLeftOut())
            mConfig.mLogger->LogDebug(QString::fromStdString(line));
    }
    TravokHTTPServer(const TravokHTTPServer&) = delete;
    TravokHTTPServer& operator=(const TravokHTTPServer&) = delete;

    // Serves until Stop; throws "No free ports in range" when no port of the range can be bound.
    void Run()
    {
        mPool.Start();
        for (int index = 0; index < mConfig.mPortCount; ++index)
            if (TryListen(index))
                return;
        mPool.Stop(false);
        LogInfo("There are no free ports in range.");
        throw std::runtime_error("No free ports in range");
    }

    // Any thread, any number of times; never from a handler on the pool. The running handlers
    // end first, so that their replies still go out.
    void Stop()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPool.Stop(true);
        if (mServer)
            mServer->stop();
    }

    // The "exit" route, from any thread: never blocks, whatever the handlers are waiting for.
    void RequestStop()
    {
        if (mConfig.mOnStopRequested) {
            mConfig.mOnStopRequested();
            return;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        if (mServer)
            mServer->stop();
    }

    // A route that acts is refused to a page that the browser prerenders (RouteUse).
    void AssignPooledRequestHandler(const std::string& pattern, const std::string& method, Handler handler,
                                    bool fileResource, RouteUse use = RouteUse::kActs)
    {
        if (fileResource)
            mServer->file_routes[pattern][method] = true;
        mServer->routes[pattern][method] = CreatePooledHandler(std::move(handler), use);
    }

    void AssignRequestHandler(const std::string& pattern, const std::string& method, ServerHandler handler,
                              bool fileResource, RouteUse use = RouteUse::kActs)
    {
        auto withServer = [this, handler = std::move(handler)](std::shared_ptr<Response> response,
                                                               std::shared_ptr<Request> request) {
            handler(*this, std::move(response), std::move(request));
        };
        AssignPooledRequestHandler(pattern, method, std::move(withServer), fileResource, use);
    }

    // Runs on the I/O thread after the same checks as a pooled handler, so that it is answered
    // while every worker is busy; the handler must never block.
    void AssignImmediateRequestHandler(const std::string& pattern, const std::string& method,
                                       ServerHandler handler, RouteUse use = RouteUse::kActs)
    {
        const Handler withServer = [this, handler = std::move(handler)](std::shared_ptr<Response> response,
                                                                        std::shared_ptr<Request> request) {
            handler(*this, std::move(response), std::move(request));
        };
        mServer->routes[pattern][method] = [this, withServer, use](std::shared_ptr<Response> response,
                                                                   std::shared_ptr<Request> request) {
            if (!Refuse(*response, *request, use))
                RunHandler(withServer, response, request);
        };
    }

    // Preflights and the answers to unknown paths and methods: they only read.
    void AssignDefaultRequestHandler(const std::string& method, Handler handler)
    {
        mServer->fallback_routes[method] = CreatePooledHandler(std::move(handler), RouteUse::kReadsOnly);
    }

    // A request that no route takes (404, 405) is answered with a JSON error, which the debug log names.
    void RefuseUnrouted(Response& response, const Request& request, int status, const std::string& error)
    {
        RefuseWith(response, request, status, error);
    }

    // True when a route pattern matches the whole path, whatever its method.
    bool HasRequestHandler(const std::string& path) const
    {
        for (const auto& route : mServer->routes)
            if (route.first.matches(path))
                return true;
        return false;
    }

    // Hears every failed or refused request; set it from the route provider, before the server runs.
    void SetErrorHandler(ErrorHandler handler) { mErrorHandler = std::move(handler); }

    // Not owned; may be null.
    TravokCommunication::ProcessLogWriter* Logger() const { return mConfig.mLogger; }

private:
    bool TryListen(int index)
    {
        const unsigned short port = EnginePort(index);
        try {
            CreateServer(index);
            LogInfo(QStringLiteral("TravokHTTPServer is trying to listen port %1").arg(port));
            mServer->start(mConfig.mOnListening, kListenBacklog);
            LogDebug(QStringLiteral("TravokHTTPServer thread finished"));
            return true;
        } catch (const boost::system::system_error& error) {
            return HandleSystemError(error.code().value(), error.what(), port);
        } catch (const std::system_error& error) {
            return HandleSystemError(error.code().value(), error.what(), port);
        } catch (const std::exception& error) {
            LogInfo(QStringLiteral("Exception was thrown from TravokHTTPServer. %1").arg(error.what()));
            throw;
        } catch (...) {
            LogInfo(QStringLiteral("Unknown exception was thrown from TravokHTTPServer."));
            throw;
        }
    }

    // Only called from a catch block: a port in use moves on to the next, anything else is rethrown.
    bool HandleSystemError(int value, const char* what, unsigned short port)
    {
        if (value == EADDRINUSE) {
            LogInfo(QStringLiteral("Failed to start TravokHTTPServer. Port already used %1").arg(port));
            return false;
        }
        LogInfo(QStringLiteral("System error with error code %1 was thrown from TravokHTTPServer. %2")
                    .arg(value)
                    .arg(QString::fromLocal8Bit(what)));
        throw;
    }

    void CreateServer(int index)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mServer = CreateEngine(mConfig);
        mServer->error_handler = [this](std::shared_ptr<Request> request, const boost::system::error_code& ec,
                                        const std::string& detail) { ReportFailure(request, ec, detail); };
        if (mConfig.mOwnUserOnly)
            mServer->accept_handler = [this](typename Engine::Connection& connection) {
                JudgeAcceptedPeer(connection);
            };
        ApplyConfig(index);
        if (mConfig.mImpl)
            mConfig.mImpl->AssignRequestHandlers(*this);
    }

    void ApplyConfig(int index)
    {
        auto& config = mServer->config;
        config.io_threads = std::size_t(mConfig.mIOThreads);
        config.max_file_piece = mConfig.mMaxBodyPieceSize;
        // UTF-8 whatever the process locale (a path conversion would follow the locale).
        if (!mConfig.mTempFolder.empty())
            config.temp_folder = QString::fromStdWString(mConfig.mTempFolder).toStdString();
        config.content_timeout = std::min<long>(mConfig.mContentTimeout, kMaxContentTimeout);
        config.keep_alive_timeout = mConfig.mIdleTimeout;
        config.reuse_address = mConfig.mReuseAddress;
        config.port = EnginePort(index);
        config.address = mConfig.mLocalhostOnly ? "127.0.0.1" : "0.0.0.0";
        config.max_head_size = mConfig.mMaxHeadSize;
        config.max_request_buffer = mConfig.mMaxRequestSize;
        config.patient_timeout = mConfig.mPatientTimeout;
        config.max_patient_connections = mConfig.mMaxPatientConnections;
    }

    unsigned short EnginePort(int index) const { return static_cast<unsigned short>(mConfig.mPort + index); }

    // The I/O thread only checks the caller and queues the call; a full pool answers 503 at once.
    Handler CreatePooledHandler(Handler&& handler, RouteUse use)
    {
        auto shared = std::make_shared<Handler>(std::move(handler));
        return [this, shared, use](std::shared_ptr<Response> response, std::shared_ptr<Request> request) {
            if (Refuse(*response, *request, use))
                return;
            // The body is in: from here a handler may take long (uploads, file dialogs) and
            // its reply must not be cut off by the time-out meant for slow senders.
            if (auto connection = request->connection.lock())
                connection->cancel_timer();
            // The task holds the reply's only pointer: the worker's release sends it and
            // starts the next read, never the I/O thread.
            Response& reply = *response;
            std::function<void()> task = [this, shared, response = std::move(response),
                                          request = std::move(request)] {
                RunHandler(*shared, response, request);
            };
            if (!mPool.Enqueue(std::move(task)))
                ReplyWriter::WriteJsonError<Socket>(reply, 503, kBusyRefusal);
        };
    }

    bool Refuse(Response& response, const Request& request, RouteUse use)
    {
        // First of all: nothing of another user's request may reach a check that asks this user.
        if (mConfig.mOwnUserOnly && RefusePeer(response, request))
            return true;
        // Like a head that names two hosts: nothing behind it on the connection is read.
        if (HasRepeatedOrigin(request.header)) {
            response.write(400);
            response.close_after_send = true;
            return true;
        }
        const auto host = request.header.find("Host");
        if (!IsAllowedHost(host == request.header.end() ? nullptr : &host->second, mServer->config.port))
            return RefuseWith(response, request, 403, "Forbidden host");
        const auto origin = request.header.find("Origin");
        if (origin == request.header.end() && IsBrowserRequestWithoutOrigin(request.header))
            return RefuseWith(response, request, 403, kBrowserRequestWithoutOriginRefusal);
        // Before the policy, whose owner may ask the user about an origin that it does not admit: nobody
        // is asked about a page that nobody sees yet.
        if (IsPrerenderedPageFetch(request.header)) {
            if (use == RouteUse::kActs || !(mConfig.mOrigins && mConfig.mOrigins->IsAdmitted(origin->second)))
                return RefuseWith(response, request, 403, kPrerenderRefusal);
        } else if (IsBrowserLoad(request.header)) {
            return RefuseWith(response, request, 403, kBrowserLoadRefusal);
        } else if (origin != request.header.end()) {
            const OriginPolicy::Verdict verdict = mConfig.mOrigins ? mConfig.mOrigins->Judge(origin->second)
                                                                   : OriginPolicy::Verdict::kNotAllowedYet;
            if (verdict != OriginPolicy::Verdict::kAdmitted)
                return RefuseWith(
                    response, request, 403,
                    OriginRefusal(verdict, mConfig.mOrigins && mConfig.mOrigins->IsAllowedListIncomplete()));
        }
        const auto contentType = request.header.find("Content-Type");
        const bool hasBody = request.content && request.content->GetSize() != 0;
        if (!IsAllowedContentType(origin == request.header.end() ? nullptr : &origin->second, request.method,
                                  hasBody,
                                  contentType == request.header.end() ? nullptr : &contentType->second))
            return RefuseWith(response, request, 415, "Unsupported media type");
        return false;
    }

    // The verdict on a connection's peer is taken when it is accepted, while the peer's socket is still
    // open: once a sender that closed right after sending is acknowledged, the kernel keeps only an
    // owner-less form of its socket. The verdict is kept, as a peer socket cannot change its owner. A
    // lookup that failed for want of descriptors or memory says nothing about the user: the first
    // request looks again, and is answered as busy when that fails too.
    void JudgeAcceptedPeer(typename Engine::Connection& connection)
    {
        const auto [peer, remote] = LookUpPeer(connection);
        if (peer.finding != PeerSocketOwner::Finding::kTryAgain)
            connection.peer_refusal = PeerVerdict(peer, remote);
        // Only this user's browser may keep a place waiting for its user's answer.
        connection.patient = connection.peer_refusal && connection.peer_refusal->empty();
        if (connection.peer_refusal && !connection.peer_refusal->empty())
            LetGo(connection, remote);
    }

    // A connection that is not this user's is answered at once, whatever it asks, and closed: held
    // until its request came, each of another user's connections would keep a descriptor, and a flood
    // of them would fill the kernel's queue of connections to take, where the user's own ones wait.
    void LetGo(typename Engine::Connection& connection, const QString& remote)
    {
        const std::string& refusal = *connection.peer_refusal;
        connection.farewell = ReplyWriter::JsonErrorReply<Socket>(403, refusal);
        if (mConfig.mLogger && mConfig.mLogger->IsDebugEnabled()) {
            const std::string line = mRefusalDebugLines.Pass(
                refusal, "Refused the connection from " + remote.toStdString() + " with 403: " + refusal);
            if (!line.empty())
                mConfig.mLogger->LogDebug(QString::fromStdString(line));
        }
    }

    bool RefusePeer(Response& response, const Request& request)
    {
        const auto connection = request.connection.lock();
        if (!connection)
            return RefuseUser(
                response, request,
                PeerUserRefusal({PeerSocketOwner::Finding::kNotFound, 0, "the connection is gone"},
                                geteuid()));
        if (!connection->peer_refusal) {
            const auto [peer, remote] = LookUpPeer(*connection);
            if (peer.finding == PeerSocketOwner::Finding::kTryAgain) {
                LogThrottledError(
                    "busy: " + peer.failure,
                    QStringLiteral("Answered 503 to the connection from %1: its user cannot be looked "
                                   "up now (%2)")
                        .arg(remote, QString::fromStdString(peer.failure)));
                ReplyWriter::WriteJsonError<Socket>(response, 503,
                                                    "Busy: whose connection this is cannot be looked up now ("
                                                        + peer.failure + "); try again");
                return true;
            }
            connection->peer_refusal = PeerVerdict(peer, remote);
        }
        return !connection->peer_refusal->empty() && RefuseUser(response, request, *connection->peer_refusal);
    }

    // The text the peer's requests are refused with, empty when they are served; a peer whose user
    // cannot be told is logged.
    std::string PeerVerdict(const PeerSocketOwner& peer, const QString& remote)
    {
        if (peer.finding != PeerSocketOwner::Finding::kFound)
            LogThrottledError("unknown: " + peer.failure,
                              QStringLiteral("Refused the connection from %1: its user cannot be told (%2)")
                                  .arg(remote, QString::fromStdString(peer.failure)));
        return PeerUserRefusal(peer, geteuid());
    }

    // The owner of the connection's other end, and that end as "<address> port <port>".
    std::pair<PeerSocketOwner, QString> LookUpPeer(typename Engine::Connection& connection)
    {
        boost::asio::ip::tcp::endpoint local, remote;
        boost::system::error_code localError, remoteError;
        connection.initiate([&](Socket& socket) {
            local = socket.lowest_layer().local_endpoint(localError);
            remote = socket.lowest_layer().remote_endpoint(remoteError);
        });
        const QString remoteText = remoteError
                                       ? QStringLiteral("an address that cannot be read")
                                       : QStringLiteral("%1 port %2")
                                             .arg(QString::fromStdString(remote.address().to_string()))
                                             .arg(remote.port());
        if (localError || remoteError)
            return {{PeerSocketOwner::Finding::kNotFound, 0, "its ends cannot be read"}, remoteText};
        return {FindPeerSocketOwner(local, remote), remoteText};
    }

    // Anybody on the machine can open connection after connection: their lines are throttled.
    bool RefuseUser(Response& response, const Request& request, const std::string& refusal)
    {
        ReplyWriter::WriteJsonError<Socket>(response, 403, refusal);
        if (mConfig.mLogger && mConfig.mLogger->IsDebugEnabled()) {
            const std::string line = mRefusalDebugLines.Pass(refusal, RefusalLine(request, 403, refusal));
            if (!line.empty())
                mConfig.mLogger->LogDebug(QString::fromStdString(line));
        }
        return true;
    }

    void LogThrottledError(const std::string& kind, const QString& line)
    {
        if (!mConfig.mLogger)
            return;
        const std::string written = mRefusalErrorLines.Pass(kind, line.toStdString());
        if (!written.empty())
            mConfig.mLogger->LogError(QString::fromStdString(written));
    }

    static std::string RefusalLine(const Request& request, int status, const std::string& error)
    {
        return "Refused " + request.method + " " + request.path + " with " + std::to_string(status) + ": "
               + error;
    }

    // Answers the refusal as a JSON error; the debug log names the request it refused, before the
    // answer goes out.
    bool RefuseWith(Response& response, const Request& request, int status, const std::string& error)
    {
        if (mConfig.mLogger && mConfig.mLogger->IsDebugEnabled())
            mConfig.mLogger->LogDebug(QString::fromStdString(RefusalLine(request, status, error)));
        ReplyWriter::WriteJsonError<Socket>(response, status, error);
        return true;
    }

    // Nothing escapes a worker: a throwing handler gets a 500 reply instead of a silent close.
    void RunHandler(const Handler& handler, const std::shared_ptr<Response>& response,
                    const std::shared_ptr<Request>& request)
    {
        try {
            handler(response, request);
        } catch (const std::exception& error) {
            HandlerFailed(response, request, error.what());
        } catch (...) {
            HandlerFailed(response, request, "Unknown error");
        }
    }

    void HandlerFailed(const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request,
                       const std::string& error)
    {
        ReportFailure(request, SimpleWeb::error::handler_failed, error);
        if (ReplyWriter::NothingWritten(*response))
            ReplyWriter::WriteJsonError<Socket>(*response, 500, error);
    }

    // Failures on our side are logged with their own words; every failure reaches the error handler.
    void ReportFailure(const std::shared_ptr<Request>& request, const boost::system::error_code& ec,
                       const std::string& detail)
    {
        if (mConfig.mLogger
            && (ec == SimpleWeb::error::handler_failed || ec == SimpleWeb::error::body_file_failed))
            mConfig.mLogger->LogError(QStringLiteral("%1: %2").arg(QString::fromStdString(ec.message()),
                                                                   QString::fromStdString(detail)));
        if (mErrorHandler)
            mErrorHandler(request, ec, detail);
    }

    void LogInfo(const QString& line)
    {
        if (mConfig.mLogger)
            mConfig.mLogger->LogInfo(line);
    }

    void LogDebug(const QString& line)
    {
        if (mConfig.mLogger)
            mConfig.mLogger->LogDebug(line);
    }

    TravokHTTPServerConfig<Socket> mConfig;
    std::unique_ptr<Engine> mServer;
    ErrorHandler mErrorHandler;
    std::mutex mMutex;
    ThreadPool mPool;
    LineThrottle mRefusalErrorLines;
    LineThrottle mRefusalDebugLines;
};
