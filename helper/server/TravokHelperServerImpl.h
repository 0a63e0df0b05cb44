#pragma once

#include "helper/jobs/JobManager.h"
#include "helper/server/QuerySubmitId.h"
#include "httpserver/server/BaseHTTPServerImpl.h"
#include "network/support/ProcessLogWriter.h"

#include <QString>
#include <QVariantMap>

#include <string>

// The routes of the helper's local API ("/api/v1/<name>"): each handler takes its input from the
// request, calls one job-manager operation and answers a compact JSON object.
template <class Socket>
class TravokHelperServerImpl : public BaseHTTPServerImpl<Socket> {
public:
    using Base = BaseHTTPServerImpl<Socket>;
    using typename Base::RequestPtr;
    using typename Base::ResponsePtr;
    using typename Base::Server;

    // The logger is not owned and may be null. Constructing the job manager clears the
    // download folder.
    explicit TravokHelperServerImpl(TravokCommunication::ProcessLogWriter* logger);
    ~TravokHelperServerImpl() override;

    void AssignRequestHandlers(Server& server) override;

    // The helper ends: file pickers answer empty and downloads end at once, now and later.
    void StopWaiting();

    void HandlePing(ResponsePtr response, RequestPtr request);
    void HandleEditJob(ResponsePtr response, RequestPtr request);
    void HandleCancelEditJob(ResponsePtr response, RequestPtr request);
    void HandleReplaceJob(ResponsePtr response, RequestPtr request);
    void HandleJobInEdit(ResponsePtr response, RequestPtr request);
    void HandleDefaultApp(ResponsePtr response, RequestPtr request);
    void HandleSelectJob(ResponsePtr response, RequestPtr request);
    void HandleDeleteSelectJob(ResponsePtr response, RequestPtr request);
    void HandleSubmitJob(ResponsePtr response, RequestPtr request);
    void HandleProgress(ResponsePtr response, RequestPtr request);

private:
    // Renders the reply, logs it under debugLine (none when empty) and sends it.
    void Reply(const ResponsePtr& response, int status, const QVariantMap& reply, const char* debugLine);
    // 200 when the reply's "status" is true, else 500.
    void ReplyByStatus(const ResponsePtr& response, const QVariantMap& reply, const char* debugLine);
    QVariantMap SelectionReply(const QMap<int, QStringList>& selection);

    JobManager mJobManager;
    TravokCommunication::ProcessLogWriter* mLogger;
};
