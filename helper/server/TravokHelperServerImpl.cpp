#include "helper/server/TravokHelperServerImpl.h"

#include "foundation/core/PMacFileSystemSupport.h"
#include "helper/jobs/SubmittedFiles.h"
#include "httpserver/engine/QueryString.h"
#include "network/support/JsonConversions.h"

#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QVariantList>

namespace {

// The keys of the helper's replies.
const QString kReplyStatus = QStringLiteral("status");
const QString kReplyError = QStringLiteral("error");
// Texts beside the outcome, such as the links to folders that are not sent or a file saved again
// after it was sent; only when there are some.
const QString kReplyWarnings = QStringLiteral("warnings");

const char* const kNotSelected = "Job is not selected";
const char* const kInvalidParameters = "Invalid parameters";
const char* const kEmptyFolder = "The folder with no files is selected.";

// {"status": ok}, with the error text when ok is false.
QVariantMap OutcomeReply(bool ok, const std::string& error)
{
    QVariantMap reply{{kReplyStatus, ok}};
    if (!ok)
        reply[kReplyError] = QString::fromStdString(error);
    return reply;
}

// "warnings": what the answer says beside its outcome; only when there is something to say.
void AddWarnings(QVariantMap& reply, const std::vector<std::string>& warnings)
{
    QStringList texts;
    for (const std::string& warning : warnings)
        texts << QString::fromStdString(warning);
    if (!texts.isEmpty())
        reply[kReplyWarnings] = texts;
}

// {"error": "Invalid parameters", "status": false}.
QVariantMap InvalidParametersReply()
{
    return {{kReplyError, QString::fromLatin1(kInvalidParameters)}, {kReplyStatus, false}};
}

// Why the later of two picks of one name left the submit.
QString TwinPickText(const QString& kept, const QString& leftOut, int submitId)
{
    const QString keptItem = QFileInfo(kept).canonicalFilePath();
    if (!keptItem.isEmpty() && keptItem == QFileInfo(leftOut).canonicalFilePath())
        return QStringLiteral("%1 is picked twice: submit %2 sends it once.")
            .arg(leftOut, QString::number(submitId));
    return QStringLiteral(
               "%1 and %2 have one name, which one job cannot hold twice: %2 is left out of "
               "submit %3. Rename one of them and select it again.")
        .arg(kept, leftOut, QString::number(submitId));
}

template <class RequestPtr>
std::string Body(const RequestPtr& request)
{
    return request->content ? request->content->ReadAll() : std::string();
}

// The whole query of the routes that take one value (a job id, an extension), as a page's
// encodeURIComponent wrote it.
template <class RequestPtr>
std::string QueryValue(const RequestPtr& request)
{
    return SimpleWeb::percent_decode_component(request->query_string);
}

}  // namespace

template <class Socket>
TravokHelperServerImpl<Socket>::TravokHelperServerImpl(TravokCommunication::ProcessLogWriter* logger)
    : mJobManager(logger), mLogger(logger)
{}

template <class Socket>
TravokHelperServerImpl<Socket>::~TravokHelperServerImpl() = default;

template <class Socket>
void TravokHelperServerImpl<Socket>::AssignRequestHandlers(Server& server)
{
    Base::AssignRequestHandlers(server);
    using Member = void (TravokHelperServerImpl::*)(ResponsePtr, RequestPtr);
    const auto route = [this, &server](const char* name, const char* method, Member handler,
                                       RouteUse use = RouteUse::kActs) {
        server.AssignPooledRequestHandler(
            Base::CreateRequestPath(QString::fromLatin1(name), 1), method,
            [this, handler](ResponsePtr response, RequestPtr request) {
                (this->*handler)(std::move(response), std::move(request));
            },
            false, use);
    };
    // Answered on the I/O thread: pages poll ping, and the reply is ready at once. A worker would
    // add a thread wake-up to each call, which costs more than the answer itself.
    for (const char* method : {"POST", "GET"})
        server.AssignImmediateRequestHandler(
            Base::CreateRequestPath(QStringLiteral("ping"), 1), method,
            [this](Server&, ResponsePtr response, RequestPtr request) {
                HandlePing(std::move(response), std::move(request));
            },
            RouteUse::kReadsOnly);
    // Answered on the I/O thread: exit must come through while every worker is busy.
    server.AssignImmediateRequestHandler(Base::CreateRequestPath(QStringLiteral("exit"), 1), "POST",
                                         &Base::StopServer);
    route("editJob", "POST", &TravokHelperServerImpl::HandleEditJob);
    route("cancelEditJob", "POST", &TravokHelperServerImpl::HandleCancelEditJob);
    route("replaceJob", "POST", &TravokHelperServerImpl::HandleReplaceJob);
    route("replaceJob", "PUT", &TravokHelperServerImpl::HandleReplaceJob);
    // What only reads is answered to a page the browser prerenders too.
    route("jobInEdit", "GET", &TravokHelperServerImpl::HandleJobInEdit, RouteUse::kReadsOnly);
    route("defaultApp", "GET", &TravokHelperServerImpl::HandleDefaultApp, RouteUse::kReadsOnly);
    route("selectJob", "GET", &TravokHelperServerImpl::HandleSelectJob);
    route("selectJob", "DELETE", &TravokHelperServerImpl::HandleDeleteSelectJob);
    route("submitJob", "POST", &TravokHelperServerImpl::HandleSubmitJob);
    route("progress", "GET", &TravokHelperServerImpl::HandleProgress, RouteUse::kReadsOnly);
}

template <class Socket>
void TravokHelperServerImpl<Socket>::StopWaiting()
{
    mJobManager.StopWaiting();
}

template <class Socket>
void TravokHelperServerImpl<Socket>::HandlePing(ResponsePtr response, RequestPtr)
{
    // Clients poll this route; its reply never changes, so it is rendered once.
    static const std::string json =
        VariantMapToJson(
            {{kReplyStatus, true}, {QStringLiteral("version"), QStringLiteral("%1.%2").arg(4).arg(6)}},
            QJsonDocument::Compact)
            .toStdString();
    Base::SendResponse(response, 200, json, {{"Content-Type", "application/json"}});
}

template <class Socket>
void TravokHelperServerImpl<Socket>::HandleEditJob(ResponsePtr response, RequestPtr request)
{
    std::string error;
    const bool ok = mJobManager.EditJob(Body(request), error);
    ReplyByStatus(response, OutcomeReply(ok, error), "Request editJob response: %1");
}

template <class Socket>
void TravokHelperServerImpl<Socket>::HandleCancelEditJob(ResponsePtr response, RequestPtr request)
{
    std::string error;
    const bool ok = mJobManager.CancelEditJob(QueryValue(request), Body(request), error);
    ReplyByStatus(response, OutcomeReply(ok, error), "Request cancelEditJob response: %1");
}

template <class Socket>
void TravokHelperServerImpl<Socket>::HandleReplaceJob(ResponsePtr response, RequestPtr request)
{
    std::string error;
    std::vector<std::string> warnings;
    QVariantMap reply = OutcomeReply(mJobManager.ReplaceJob(Body(request), error, warnings), error);
    AddWarnings(reply, warnings);
    ReplyByStatus(response, reply, "Request replaceJob response: %1");
}

template <class Socket>
void TravokHelperServerImpl<Socket>::HandleJobInEdit(ResponsePtr response, RequestPtr request)
{
    Reply(response, 200, {{kReplyStatus, mJobManager.JobInEdit(QueryValue(request))}},
          "Request jobInEdit response: %1");
}

template <class Socket>
void TravokHelperServerImpl<Socket>::HandleDefaultApp(ResponsePtr response, RequestPtr request)
{
    const std::string name = mJobManager.GetDefaultApp(QueryValue(request));
    const QVariantMap reply{{kReplyStatus, true},
                            {QStringLiteral("defaultApp"), QString::fromStdString(name)}};
    Reply(response, 200, reply, "Request defaultApp response: %1");
}

template <class Socket>
void TravokHelperServerImpl<Socket>::HandleSelectJob(ResponsePtr response, RequestPtr request)
{
    bool jobFolder = false;
    std::string acceptFileTypes;
    int submitId = -1;
    bool refused = false;
    for (const auto& pair : SimpleWeb::parse_query(request->query_string)) {
        if (pair.first == "jobFolder")
            jobFolder = pair.second == "true";
        else if (pair.first == "acceptFileTypes")
            acceptFileTypes = pair.second;
        else if (pair.first == "submitId")
            refused |= ParseSubmitId(pair.second, submitId) == QuerySubmitId::kRefused;
    }
    // Read as a whole number it would pick for another submit than the page meant.
    if (refused) {
        Reply(response, 200, InvalidParametersReply(), "Request selectJob response: %1");
        return;
    }
    QVariantMap reply;
    try {
        reply = SelectionReply(mJobManager.SelectJob(submitId, jobFolder, acceptFileTypes));
    } catch (const std::exception& failure) {
        // A pick that cannot be shown or sent whole: its failures are answered like the others.
        reply = {{kReplyError, QString::fromUtf8(failure.what())}, {kReplyStatus, false}};
    }
    Reply(response, 200, reply, "Request selectJob response: %1");
}

template <class Socket>
QVariantMap TravokHelperServerImpl<Socket>::SelectionReply(const QMap<int, QStringList>& selection)
{
    if (selection.isEmpty())
        return {{kReplyError, QString::fromLatin1(kNotSelected)}, {kReplyStatus, false}};
    QVariantMap reply;
    bool ok = true;
    QStringList problems;
    QStringList warnings;
    QVariantList submits;
    for (auto it = selection.cbegin(); it != selection.cend(); ++it) {
        const QStringList& paths = it.value();
        if (paths.isEmpty())
            continue;
        const QFileInfo first(paths.first());
        // What the selection shows is what the upload would send: the same walk finds both, and a folder
        // that two picks reach fails both.
        SubmittedFiles::EnteredFolders entered;
        const SubmittedFiles::Measure firstMeasure = SubmittedFiles::MeasurePicked(paths.first(), entered);
        warnings += firstMeasure.warnings;
        if (first.isDir() && firstMeasure.files == 0) {
            reply[kReplyError] = QString::fromLatin1(kEmptyFolder);
            ok = false;
            break;
        }
        QVariantList entries;
        QMap<QString, QString> seen;  // file name -> the path that has it in the submit
        for (const QString& path : paths) {
            const QFileInfo info(path);
            if (seen.contains(info.fileName())) {
                // Two items of one name cannot go into one job: the later one leaves the submit, and
                // the answer says which.
                mJobManager.RemoveSubmitPath(it.key(), path.toStdString());
                problems << TwinPickText(seen.value(info.fileName()), path, it.key());
                ok = false;
                continue;
            }
            seen.insert(info.fileName(), path);
            const SubmittedFiles::Measure measure =
                path == paths.first() ? firstMeasure : SubmittedFiles::MeasurePicked(path, entered);
            warnings += measure.warnings;
            entries.append(QVariantMap{{QStringLiteral("isFolder"), info.isDir()},
                                       {QStringLiteral("path"), path},
                                       {QStringLiteral("size"), measure.size}});
        }
        submits.append(QVariantMap{{QStringLiteral("count"), entries.size()},
                                   {QStringLiteral("defaultName"), first.fileName()},
                                   {QStringLiteral("entries"), entries},
                                   {QStringLiteral("submitId"), it.key()}});
    }
    reply[QStringLiteral("submits")] = submits;
    reply[kReplyStatus] = ok;
    if (!problems.isEmpty() && !reply.contains(kReplyError))
        reply[kReplyError] = problems.join(QLatin1Char(' '));
    // A path in several submits of the selection is measured for each.
    warnings.removeDuplicates();
    if (!warnings.isEmpty())
        reply[kReplyWarnings] = warnings;
    return reply;
}

template <class Socket>
void TravokHelperServerImpl<Socket>::HandleDeleteSelectJob(ResponsePtr response, RequestPtr request)
{
    int submitId = -1;
    bool refused = false;
    std::string path;
    const SimpleWeb::HeaderMap query = SimpleWeb::parse_query(request->query_string);
    for (const auto& pair : query) {
        if (pair.first == "path")
            path = pair.second;
        else if (pair.first == "submitId")
            refused |= ParseSubmitId(pair.second, submitId) == QuerySubmitId::kRefused;
    }
    QVariantMap reply{{kReplyStatus, true}};
    if (query.empty() || refused || submitId == -1 || path.empty()) {
        reply = InvalidParametersReply();
    } else {
        try {
            mJobManager.RemoveSubmitPath(submitId, path);
        } catch (const std::exception& failure) {
            reply = {{kReplyError, QString::fromUtf8(failure.what())}, {kReplyStatus, false}};
        }
    }
    ReplyByStatus(response, reply, "Request delete selectJob response: %1");
}

template <class Socket>
void TravokHelperServerImpl<Socket>::HandleSubmitJob(ResponsePtr response, RequestPtr request)
{
    std::string jobId;
    std::string error;
    std::vector<std::string> warnings;
    QVariantMap reply;
    if (mJobManager.SubmitJob(Body(request), jobId, error, warnings))
        reply = {{QStringLiteral("jobId"), QString::fromStdString(jobId)}, {kReplyStatus, true}};
    else
        reply = {{kReplyError, QString::fromStdString(error)}, {kReplyStatus, false}};
    AddWarnings(reply, warnings);
    ReplyByStatus(response, reply, "Request submitJob response: %1");
}

template <class Socket>
void TravokHelperServerImpl<Socket>::HandleProgress(ResponsePtr response, RequestPtr request)
{
    int submitId = 0;
    const SimpleWeb::HeaderMap query = SimpleWeb::parse_query(request->query_string);
    const auto pair = query.find("submitId");
    if (pair != query.end() && ParseSubmitId(pair->second, submitId) == QuerySubmitId::kRefused) {
        ReplyByStatus(response, InvalidParametersReply(), "Submit progress response: %1");
        return;
    }
    Reply(response, 200, {{QStringLiteral("value"), mJobManager.GetProgress(submitId)}},
          "Submit progress response: %1");
}

template <class Socket>
void TravokHelperServerImpl<Socket>::Reply(const ResponsePtr& response, int status, const QVariantMap& reply,
                                           const char* debugLine)
{
    const QString json = VariantMapToJson(reply, QJsonDocument::Compact);
    // The answer carries texts of the web service (its error texts, reason phrases, answers): what a
    // terminal or a log reader would act on is escaped, as in file names.
    if (debugLine && mLogger && mLogger->IsDebugEnabled())
        mLogger->LogDebug(QString::fromLatin1(debugLine),
                          QString::fromStdString(PMacFileSupport::EscapedText(json.toStdString())));
    Base::SendResponse(response, status, json.toStdString(), {{"Content-Type", "application/json"}});
}

template <class Socket>
void TravokHelperServerImpl<Socket>::ReplyByStatus(const ResponsePtr& response, const QVariantMap& reply,
                                                   const char* debugLine)
{
    Reply(response, reply.value(kReplyStatus).toBool() ? 200 : 500, reply, debugLine);
}

template class TravokHelperServerImpl<SimpleWeb::HTTP>;
