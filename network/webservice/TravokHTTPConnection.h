#pragma once

#include "foundation/core/GBuffer.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class GNHTTP;

namespace TravokRESTClient {

struct ProxySettings {
    bool mEnabled = false;
    QString mHost;
    int mPort = 0;
    QString mUser;
    QString mPassword;
    QStringList mExceptions;  // wildcard patterns of hosts reached without the proxy
};

struct RequestResult {
    enum State { kConnectionFailed = 0, kUnusableAnswer = 1, kServiceError = 2, kSuccess = 3 };
    int mState = kSuccess;
    QString mText;  // empty on success
    QVariantMap mAnswer;
};

// False when the host matches one of the wildcard patterns (ignoring case).
bool ShouldUseProxy(const QString& inHost, const QStringList& inPatterns);
// Why a request to the host cannot go through the proxy of these settings (its host is no host
// name or IP address); empty when it can, or when the request does not use the proxy.
QString ProxyRefusal(const QString& inHost, const ProxySettings& inSettings);
// The proxy of the settings for a request to the host: the host in its ASCII form, user and
// password as they are (the kit takes their UTF-8 bytes). Throws std::invalid_argument with the
// ProxyRefusal text when there is one.
void ApplyProxySettings(GNHTTP& ioHTTP, const QString& inHost, const ProxySettings& inSettings);

// One JSON request at a time to a local service of the product, on the caller's thread, retried
// once a second until the service gives a final answer or the attempts run out.
class HTTPConnection {
public:
    // Attempts of one request before it gives up: about five minutes of retrying.
    static constexpr int kDefaultMaxAttempts = 300;

    // inBroadcast: connection failures also go to the log interfaces.
    HTTPConnection(bool inBroadcast, const ProxySettings& inProxy);
    virtual ~HTTPConnection();
    HTTPConnection(const HTTPConnection&) = delete;
    HTTPConnection& operator=(const HTTPConnection&) = delete;

    // Blocks until the request has a final result. Without inKeepRetrying a network failure that
    // is not retriable ends it at once; an unexpected HTTP status is retried in any case.
    virtual RequestResult SendRequest(bool inPost, const QString& inURL, const QString& inServiceName,
                                      const GBuffer& inBody, bool inQuiet, bool inKeepRetrying);
    // Prepares the HTTP object for one attempt.
    virtual bool Init(const QString& inHost, const QString& inServiceName);
    // The pause between attempts.
    virtual void WaitForRetry(const QString& inServiceName, const QDateTime& inStart);
    virtual bool IsRetriableError(int inErrorID);

    int GetTimeout() const { return mTimeout; }
    void SetTimeout(int inSeconds) { mTimeout = inSeconds; }
    int GetMaxAttempts() const { return mMaxAttempts; }
    void SetMaxAttempts(int inAttempts) { mMaxAttempts = inAttempts < 1 ? 1 : inAttempts; }

protected:
    std::unique_ptr<GNHTTP> mHTTP;

private:
    // True when the result is final.
    bool Attempt(bool inPost, const QString& inURL, const QString& inServiceName, const GBuffer& inBody,
                 bool inQuiet, bool inKeepRetrying, RequestResult& ioResult);
    bool ConnectionError(const QString& inServiceName, int inErrorID, const QString& inText, bool inQuiet,
                         bool inKeepRetrying);
    bool FinalAnswer(const QString& inServiceName);

    bool mBroadcast;
    ProxySettings mProxy;
    int mTimeout = 0;
    int mMaxAttempts = kDefaultMaxAttempts;
};

// A thread that keeps one HTTP object alive and serves the queued requests of any number of
// callers in turn; each caller blocks until its own request is done.
class PersistentHTTPConnection : public QThread, public HTTPConnection {
public:
    // inRequestsPerHTTP: a new HTTP object after that many requests; 0: no limit.
    PersistentHTTPConnection(bool inBroadcast, const ProxySettings& inProxy, quint64 inRequestsPerHTTP);
    // Serves what is queued, then ends the thread.
    ~PersistentHTTPConnection() override;

    RequestResult SendRequest(bool inPost, const QString& inURL, const QString& inServiceName,
                              const GBuffer& inBody, bool inQuiet, bool inKeepRetrying) override;
    bool Init(const QString& inHost, const QString& inServiceName) override;
    void WaitForRetry(const QString& inServiceName, const QDateTime& inStart) override;
    // The first of the errors a restarted service gives is retried, then one per 301 seconds.
    bool IsRetriableError(int inErrorID) override;

    // How many HTTP objects this connection has created (for diagnostics).
    quint64 GetHTTPObjectsCreated() const { return mHTTPObjectsCreated; }

protected:
    void run() override;

private:
    struct PendingRequest;
    void Serve(const QList<PendingRequest*>& inBatch);

    std::atomic<bool> mRunning{true};
    QWaitCondition mQueueCondition;
    QMutex mQueueMutex;
    QList<PendingRequest*> mQueue;
    QDateTime mErrorWindowStart;
    int mErrorsInWindow = 0;
    quint64 mRequestsPerHTTP;
    quint64 mRequestsOnHTTP = 0;
    std::atomic<quint64> mHTTPObjectsCreated{0};
};

}  // namespace TravokRESTClient
