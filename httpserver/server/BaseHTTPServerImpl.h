#pragma once

#include "httpserver/engine/HeaderMap.h"
#include "httpserver/server/FileTransfer.h"
#include "httpserver/server/ReplyWriter.h"
#include "httpserver/server/RouteProvider.h"
#include "httpserver/server/TravokHTTPServer.h"
#include "network/support/JsonConversions.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <string>

// Base of every route provider: API route paths, CORS preflight, 404/405, the reply helpers and the
// file download responder.
template <class Socket>
class BaseHTTPServerImpl : public RouteProvider<Socket> {
public:
    using Server = TravokHTTPServer<Socket>;
    using Response = typename Server::Response;
    using Request = typename Server::Request;
    using ResponsePtr = std::shared_ptr<Response>;
    using RequestPtr = std::shared_ptr<Request>;

    static constexpr const char* kStatusKey = "status";
    static constexpr const char* kErrorKey = "error";

    // Overriders call this first, then register their own routes.
    void AssignRequestHandlers(Server& server) override
    {
        server.AssignDefaultRequestHandler("OPTIONS", &BaseHTTPServerImpl::HandleOptionsRequest);
        for (const char* method : {"CONNECT", "DELETE", "GET", "HEAD", "PATCH", "POST", "PUT", "TRACE"})
            server.AssignDefaultRequestHandler(method, [&server](ResponsePtr response, RequestPtr request) {
                HandleUnmatchedRequest(server, std::move(response), std::move(request));
            });
    }

    static void HandleOptionsRequest(ResponsePtr response, RequestPtr request)
    {
        const auto requested = request->header.find("Access-Control-Request-Headers");
        std::string allowHeaders = requested == request->header.end() ? "" : requested->second;
        // Reflecting a line break would let the caller write fields of its own.
        if (ReplyWriter::HasLineBreak(allowHeaders))
            allowHeaders.clear();
        SimpleWeb::HeaderMap headers{{"Access-Control-Allow-Headers", allowHeaders},
                                     {"Access-Control-Allow-Methods", AllowedMethods()},
                                     {"Access-Control-Allow-Origin", "*"},
                                     {"X-Content-Type-Options", "nosniff"},
                                     {"X-Frame-Options", "DENY"}};
        if (SimpleWeb::is_tls<Socket>::value)
            headers.emplace(ReplyWriter::kStrictTransportSecurity,
                            ReplyWriter::kStrictTransportSecurityValue);
        response->write(200, headers);
    }

    // 405 when a route takes the path under another method, else 404; as JSON, as every other answer
    // a page can read, and in the debug log like them.
    static void HandleUnmatchedRequest(Server& server, ResponsePtr response, RequestPtr request)
    {
        if (server.HasRequestHandler(request->path))
            server.RefuseUnrouted(*response, *request, 405, kMethodNotAllowed);
        else
            server.RefuseUnrouted(*response, *request, 404, kNotFound);
    }

    static constexpr const char* kNotFound = "Not found: no route of the API has this path";
    static constexpr const char* kMethodNotAllowed = "Method not allowed: this route takes another method";

    static void SendResponse(const ResponsePtr& response, int status, const std::string& body,
                             SimpleWeb::HeaderMap headers)
    {
        ReplyWriter::Write<Socket>(*response, status, body, std::move(headers));
    }

    static void SendResponse(const ResponsePtr& response, bool success, const std::string& body)
    {
        SendResponse(response, success ? 200 : 500, body, SimpleWeb::HeaderMap());
    }

    static void SendResponse(const ResponsePtr& response, int status, const QByteArray& body,
                             const QMap<QString, QVariant>& headers)
    {
        SimpleWeb::HeaderMap fields;
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            fields.emplace(it.key().toStdString(), it.value().toString().toStdString());
        SendResponse(response, status, body.toStdString(), std::move(fields));
    }

    static std::string CreateRequestPath(const QString& name, int version)
    {
        return QStringLiteral("^/api/v%1/%2$").arg(version).arg(name).toStdString();
    }

    // The "exit" route: reply, close the connection, then ask for the server's stop (which never
    // blocks the I/O thread that runs this).
    static void StopServer(Server& server, ResponsePtr response, RequestPtr /*request*/)
    {
        const QMap<QString, QVariant> reply{{kStatusKey, true}};
        SendResponse(response, true, VariantMapToJson(reply, QJsonDocument::Compact).toStdString());
        response->close_after_send = true;
        response->send([&server](const boost::system::error_code&) { server.RequestStop(); });
    }

    static bool IsLocalRequest(const RequestPtr& request)
    {
        const std::string address = request->remote_endpoint().address().to_string();
        return address == "::ffff:127.0.0.1" || address == "::1" || address == "127.0.0.1";
    }

    // Answers 200 with the file at filePath in pieces of 1 MiB, offering the client fileName; the
    // media type follows filePath. False, with nothing written, when the file cannot be opened. The
    // completion hears whether the whole file went out (mostly on the I/O thread: it must not block);
    // a transfer that breaks off closes the connection.
    static bool SendFile(const ResponsePtr& response, const QString& filePath, const QString& fileName,
                         std::shared_ptr<FileTransferListener> listener = nullptr,
                         FileTransferCompletion completion = nullptr)
    {
        auto state = std::make_shared<TransferState<Socket>>(filePath, response, std::move(listener),
                                                             std::move(completion));
        if (!state->file.Open()) {
            if (state->completion)
                state->completion(false);
            return false;
        }
        SendResponse(response, 200, std::string(),
                     FileReplyFields(state->file.File(), fileName, state->file.Size()));
        TransferNextBuffer(state);
        return true;
    }

private:
    static const std::string& AllowedMethods()
    {
        static const std::string methods = "PUT, POST, GET, DELETE, OPTIONS";
        return methods;
    }
};
