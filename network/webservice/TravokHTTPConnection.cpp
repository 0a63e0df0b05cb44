#include "network/webservice/TravokHTTPConnection.h"

#include "base/ThreadSignalStack.h"
#include "foundation/core/GString.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNHTTP.h"
#include "network/support/ILogInterface.h"
#include "network/support/JsonConversions.h"
#include "network/support/QtConversions.h"
#include "network/webservice/LocalHost.h"
#include "network/webservice/ServiceAnswerStatus.h"
#include "network/webservice/TravokRESTClient.h"
#include "network/webservice/WebServiceVocabulary.h"

#include <QMutexLocker>
#include <QRegExp>
#include <QUrl>

#include <stdexcept>
#include <thread>

namespace TravokRESTClient {
namespace {

constexpr qint64 kReachableSeconds = 60;
constexpr qint64 kErrorWindowSeconds = 301;
constexpr unsigned long kQueueWaitMilliseconds = 20;
constexpr int kBroadcastQuietLevel = -1;
constexpr int kBroadcastLevel = 3;

void TellListener(const QString& inServiceName, int inState)
{
    if (const auto listener = GetConnectionListener())
        listener->ConnectionStateChanged(inServiceName, inState);
}

RequestResult Failed(const QString& inText)
{
    RequestResult result;
    result.mState = RequestResult::kConnectionFailed;
    result.mText = inText;
    return result;
}

QString WithoutCommas(QString inText)
{
    return inText.replace(QLatin1Char(','), QLatin1Char('_'));
}

// A user who typed "user:password@host" sees where it went wrong, but not the password.
QString WithoutUserPart(const QString& inHost)
{
    const int at = inHost.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? inHost : QStringLiteral("***") + inHost.mid(at);
}

// The proxy host as it follows "http://" in the kit's proxy address: a host name (in its ASCII
// form), an IPv4 address or an IPv6 address in brackets. Empty for anything else, which could
// carry a user, a port or a path into that address and so move the host contacted.
QString ProxyAuthority(const QString& inHost)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(inHost, QUrl::StrictMode);
    return url.isValid() ? url.authority(QUrl::FullyEncoded) : QString();
}

}  // namespace

bool ShouldUseProxy(const QString& inHost, const QStringList& inPatterns)
{
    for (const QString& pattern : inPatterns) {
        if (QRegExp(pattern, Qt::CaseInsensitive, QRegExp::Wildcard).exactMatch(inHost))
            return false;
    }
    return true;
}

QString ProxyRefusal(const QString& inHost, const ProxySettings& inSettings)
{
    if (!inSettings.mEnabled || !ShouldUseProxy(inHost, inSettings.mExceptions)
        || !ProxyAuthority(inSettings.mHost).isEmpty())
        return QString();
    return QStringLiteral("Invalid proxy host \"%1\": a host name or an IP address is expected")
        .arg(WithoutUserPart(inSettings.mHost));
}

void ApplyProxySettings(GNHTTP& ioHTTP, const QString& inHost, const ProxySettings& inSettings)
{
    const QString refusal = ProxyRefusal(inHost, inSettings);
    if (!refusal.isEmpty())
        throw std::invalid_argument(refusal.toStdString());
    // The texts as they are (no normalisation): the kit takes their UTF-8 bytes.
    ioHTTP.SetProxy(inSettings.mEnabled && ShouldUseProxy(inHost, inSettings.mExceptions),
                    QStringToGString(ProxyAuthority(inSettings.mHost), false), inSettings.mPort,
                    QStringToGString(inSettings.mUser, false), QStringToGString(inSettings.mPassword, false),
                    0);
}

HTTPConnection::HTTPConnection(bool inBroadcast, const ProxySettings& inProxy)
    : mBroadcast(inBroadcast), mProxy(inProxy)
{}

HTTPConnection::~HTTPConnection() = default;

RequestResult HTTPConnection::SendRequest(bool inPost, const QString& inURL, const QString& inServiceName,
                                          const GBuffer& inBody, bool inQuiet, bool inKeepRetrying)
{
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const QString host = QUrl(inURL).host(QUrl::FullyDecoded);
    // Settings that cannot work do not get better by waiting.
    const QString proxyRefusal = ProxyRefusal(host, mProxy);
    if (!proxyRefusal.isEmpty()) {
        LogInfo(QStringLiteral("%1"),
                QStringLiteral("Not sending the request to %1: %2").arg(inServiceName, proxyRefusal));
        TellListener(inServiceName, 1);
        return Failed(proxyRefusal);
    }
    RequestResult result;
    for (int attempt = 1;; ++attempt) {
        result.mState = RequestResult::kSuccess;
        if (Init(host, inServiceName)) {
            if (Attempt(inPost, inURL, inServiceName, inBody, inQuiet, inKeepRetrying, result))
                return result;
        } else {
            result.mState = RequestResult::kConnectionFailed;
            result.mText = QStringLiteral("Failed to initialize HTTP connection to %1").arg(inServiceName);
        }
        // A service that never answers must not hold its caller for ever.
        if (attempt >= mMaxAttempts) {
            LogInfo(QStringLiteral("Giving up on %1 after %2 attempts").arg(inServiceName).arg(attempt));
            TellListener(inServiceName, 1);
            return result;
        }
        WaitForRetry(inServiceName, start);
    }
}

bool HTTPConnection::Init(const QString& inHost, const QString& inServiceName)
{
    try {
        mHTTP.reset();
        // Certificates of the services on this machine are not checked; any other host's are.
        mHTTP = std::make_unique<GNHTTP>(false, IsLoopbackHost(inHost));
        ApplyProxySettings(*mHTTP, inHost, mProxy);
        return true;
    } catch (...) {
        if (mBroadcast) {
            Velmora::ILogInterface::Broadcast(
                kBroadcastLevel,
                QStringLiteral("Failed to initialize HTTP connection to %1: waiting for retry"),
                inServiceName);
        }
        LogInfo(QStringLiteral("Failed to initialize HTTP connection to %1, waiting for retry "),
                inServiceName);
        return false;
    }
}

bool HTTPConnection::Attempt(bool inPost, const QString& inURL, const QString& inServiceName,
                             const GBuffer& inBody, bool inQuiet, bool inKeepRetrying,
                             RequestResult& ioResult)
{
    GBuffer answer;
    try {
        mHTTP->SetTimeout(mTimeout);
        if (!inBody.IsEmpty())
            mHTTP->SetPostData(inBody, GBuffer("application/json"));
        mHTTP->SetURL(QStringToGString(inURL, false));
        if (inPost) {
            LogDebug(QStringLiteral("Sending POST request with URL: %1"), inURL);
            mHTTP->Post(answer, nullptr);
        } else {
            LogDebug(QStringLiteral("Sending GET request with URL: %1"), inURL);
            mHTTP->Get(answer, nullptr);
        }
    } catch (const GNException& failure) {
        // A GET throws on an error status; its status and answer are judged like a POST's.
        if (failure.GetID() != GNErrorID::kHTTPProtocolError) {
            GString text;
            mHTTP->GetLastErrorText(text);
            ioResult.mState = RequestResult::kConnectionFailed;
            ioResult.mText = GStringToQString(text);
            return ConnectionError(inServiceName, failure.GetID(), ioResult.mText, inQuiet, inKeepRetrying);
        }
    }

    GString version, reason;
    int code = 0;
    if (!mHTTP->GetStatus(version, code, reason)) {
        ioResult.mState = RequestResult::kUnusableAnswer;
        ioResult.mText = QStringLiteral("Failed to get %1 request status information").arg(inServiceName);
        return FinalAnswer(inServiceName);
    }
    LogDebug(QStringLiteral("Response: %1"), GBufferToQString(answer));
    LogDebug(QStringLiteral("Status code of request: %1"), QString::number(code));
    if (!IsServiceAnswerStatus(code) && code != 500) {
        ioResult.mState = RequestResult::kConnectionFailed;
        ioResult.mText = GStringToQString(reason);
        return ConnectionError(inServiceName, 0, ioResult.mText, inQuiet, inKeepRetrying);
    }
    if (answer.IsEmpty()) {
        ioResult.mState = RequestResult::kUnusableAnswer;
        ioResult.mText = QStringLiteral("Empty %1 response").arg(inServiceName);
        return FinalAnswer(inServiceName);
    }
    ioResult.mAnswer = JsonToVariantMap(GBufferToQString(answer));
    if (ioResult.mAnswer.isEmpty()) {
        ioResult.mState = RequestResult::kUnusableAnswer;
        ioResult.mText = QStringLiteral("Invalid %1 response").arg(inServiceName);
        return FinalAnswer(inServiceName);
    }
    if (code == 500) {
        ioResult.mState = RequestResult::kServiceError;
        if (ioResult.mAnswer.contains(TravokJSONKeys::kErrorMessage)) {
            ioResult.mText = ioResult.mAnswer.value(TravokJSONKeys::kErrorMessage).toString();
        } else if (ioResult.mAnswer.contains(TravokJSONKeys::kError)) {
            ioResult.mText = ioResult.mAnswer.value(TravokJSONKeys::kError).toString();
        } else {
            ioResult.mState = RequestResult::kUnusableAnswer;
            ioResult.mText = GStringToQString(reason);
        }
    }
    return FinalAnswer(inServiceName);
}

bool HTTPConnection::FinalAnswer(const QString& inServiceName)
{
    TellListener(inServiceName, 0);
    return true;
}

bool HTTPConnection::ConnectionError(const QString& inServiceName, int inErrorID, const QString& inText,
                                     bool inQuiet, bool inKeepRetrying)
{
    bool retriable = false;
    if (inErrorID != 0) {
        retriable = IsRetriableError(inErrorID);
        if (!inKeepRetrying && !retriable) {
            TellListener(inServiceName, 1);
            return true;
        }
    }
    if (mBroadcast) {
        Velmora::ILogInterface::Broadcast(
            inQuiet || retriable ? kBroadcastQuietLevel : kBroadcastLevel,
            QStringLiteral("Failed to connect to %11: %12; waiting for retry in 1 second"),
            WithoutCommas(inServiceName) + QLatin1Char(',') + WithoutCommas(inText));
    }
    LogInfo(QStringLiteral("Failed to connect to %1, waiting for retry in 1 second"), inServiceName);
    LogInfo(QStringLiteral("Connection error: %1"), QString::number(inErrorID));
    return false;
}

void HTTPConnection::WaitForRetry(const QString& inServiceName, const QDateTime& inStart)
{
    if (inStart.secsTo(QDateTime::currentDateTimeUtc()) > kReachableSeconds)
        TellListener(inServiceName, 1);
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

bool HTTPConnection::IsRetriableError(int)
{
    return false;
}

struct PersistentHTTPConnection::PendingRequest {
    PendingRequest(bool inPost, const QString& inURL, const QString& inServiceName, const GBuffer& inBody,
                   bool inQuiet, bool inKeepRetrying)
        : post(inPost),
          url(inURL),
          serviceName(inServiceName),
          body(inBody),
          quiet(inQuiet),
          keepRetrying(inKeepRetrying)
    {}

    bool post;
    QString url;
    QString serviceName;
    GBuffer body;
    bool quiet;
    bool keepRetrying;
    RequestResult result;
    QMutex mutex;
    QWaitCondition condition;
    bool done = false;
};

PersistentHTTPConnection::PersistentHTTPConnection(bool inBroadcast, const ProxySettings& inProxy,
                                                   quint64 inRequestsPerHTTP)
    : HTTPConnection(inBroadcast, inProxy),
      mErrorWindowStart(QDateTime::currentDateTimeUtc()),
      mRequestsPerHTTP(inRequestsPerHTTP)
{
    start();
}

PersistentHTTPConnection::~PersistentHTTPConnection()
{
    {
        QMutexLocker lock(&mQueueMutex);
        mRunning = false;
        mQueueCondition.wakeAll();
    }
    wait();
}

RequestResult PersistentHTTPConnection::SendRequest(bool inPost, const QString& inURL,
                                                    const QString& inServiceName, const GBuffer& inBody,
                                                    bool inQuiet, bool inKeepRetrying)
{
    PendingRequest request(inPost, inURL, inServiceName, inBody, inQuiet, inKeepRetrying);
    QMutexLocker requestLock(&request.mutex);
    {
        QMutexLocker queueLock(&mQueueMutex);
        mQueue.append(&request);
        mQueueCondition.wakeAll();
    }
    while (!request.done)
        request.condition.wait(&request.mutex);
    return request.result;
}

bool PersistentHTTPConnection::Init(const QString& inHost, const QString& inServiceName)
{
    if (!mHTTP) {
        if (!HTTPConnection::Init(inHost, inServiceName)) {
            mHTTP.reset();
            return false;
        }
        ++mHTTPObjectsCreated;
        mHTTP->SetKeepAlive(true);
    }
    mHTTP->ResetRequest();
    return true;
}

void PersistentHTTPConnection::WaitForRetry(const QString& inServiceName, const QDateTime& inStart)
{
    mHTTP.reset();
    HTTPConnection::WaitForRetry(inServiceName, inStart);
}

bool PersistentHTTPConnection::IsRetriableError(int inErrorID)
{
    if (inErrorID != GNErrorID::kInternal && inErrorID != GNErrorID::kConnectionAborted
        && inErrorID != GNErrorID::kSocketNotConnected)
        return false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (mErrorsInWindow == 0) {
        mErrorsInWindow = 1;
        return true;
    }
    if (mErrorWindowStart.secsTo(now) >= kErrorWindowSeconds) {
        mErrorWindowStart = now;
        mErrorsInWindow = 1;
        return true;
    }
    return false;
}

void PersistentHTTPConnection::run()
{
    travok::ThreadSignalStack signalStack;
    QMutexLocker lock(&mQueueMutex);
    for (;;) {
        if (mQueue.isEmpty()) {
            if (!mRunning)
                break;
            mQueueCondition.wait(&mQueueMutex, kQueueWaitMilliseconds);
        } else {
            const QList<PendingRequest*> batch = mQueue;
            mQueue.clear();
            lock.unlock();
            Serve(batch);
            lock.relock();
        }
        if (mHTTP) {
            lock.unlock();
            mHTTP->ProcessEvents();
            lock.relock();
        }
    }
    mHTTP.reset();
}

void PersistentHTTPConnection::Serve(const QList<PendingRequest*>& inBatch)
{
    for (PendingRequest* request : inBatch) {
        {
            QMutexLocker lock(&request->mutex);
            // Nothing may end this thread: a failure that is not the network's ends only its request.
            try {
                request->result =
                    HTTPConnection::SendRequest(request->post, request->url, request->serviceName,
                                                request->body, request->quiet, request->keepRetrying);
            } catch (const GException& failure) {
                request->result = Failed(GStringToQString(failure.GetFullMessageString()));
            } catch (const std::exception& failure) {
                request->result = Failed(QString::fromUtf8(failure.what()));
            }
            request->done = true;
            request->condition.wakeAll();
        }
        if (mRequestsPerHTTP != 0 && ++mRequestsOnHTTP >= mRequestsPerHTTP) {
            mRequestsOnHTTP = 0;
            mHTTP.reset();
        }
    }
}

}  // namespace TravokRESTClient
