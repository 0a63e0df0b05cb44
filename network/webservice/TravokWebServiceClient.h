#pragma once

#include "foundation/core/GBuffer.h"
#include "network/webservice/ConnectionInfo.h"
#include "network/webservice/ServiceAnswer.h"
#include "network/webservice/TravokProgressor.h"
#include "network/webservice/URLParameters.h"

#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <memory>
#include <mutex>
#include <stdexcept>

class GNException;
class GNHTTP;

// Whether a host text names another machine: it is not empty and is neither "127.0.0.1" nor
// "localhost" (exact, case-sensitive). The client judges its own server by IsLoopbackHost
// (LocalHost.h), which also counts "LOCALHOST", "::1" and every 127.x.x.x address as this machine.
bool IsRemoteHost(const QString& inHost);

// Sends requests to the workflow server's web service and returns each JSON answer as a map.
// One client serves one job operation on one thread; its progress counter may be read from any
// thread. Every failure is a std::runtime_error whose text the caller shows (a
// TravokServiceRefusal when the service answered with an error text).
class TravokWebServiceClient {
public:
    // (part name or field name, file path or value) pairs.
    using NamedTexts = QVector<QPair<QString, QString>>;

    // With an empty token and inAllowLogin it logs in with the record's user name and password,
    // and throws like a request when that fails. inDetectLocalServer: certificates of a server on
    // this machine are not checked; off, the server counts as local.
    TravokWebServiceClient(ConnectionInfo inConnectionInfo, bool inAllowLogin, bool inDetectLocalServer);
    virtual ~TravokWebServiceClient();
    TravokWebServiceClient(const TravokWebServiceClient&) = delete;
    TravokWebServiceClient& operator=(const TravokWebServiceClient&) = delete;

    // For requests made afterwards: true lets them use IPv6 as well as IPv4.
    void SetUseIPv6(bool inUseIPv6) { mUseIPv6 = inUseIPv6; }
    bool GetUseIPv6() const { return mUseIPv6; }
    QSharedPointer<TravokProgressor> GetProgressor() const { return mProgressor; }
    // Whether certificates are checked: the server is not on this machine.
    bool IsRemoteServer() const { return mRemoteServer; }

    // GET of the API path, or a multipart POST with one part per file (named by the file's name)
    // when files are given. inTimeout -1 keeps the default time-out, else seconds.
    QVariantMap CallAPI(const QString& inPath, const URLParametersList& inParameters,
                        const QStringList& inFiles, int inTimeout);
    // Multipart POST of the file parts and form fields when file parts are given; otherwise a GET
    // (the fields are then not sent).
    QVariantMap CallAPIWithForm(const QString& inPath, const URLParametersList& inParameters,
                                const NamedTexts& inFileParts, const NamedTexts& inFormFields, int inTimeout);
    // POST of a JSON body (up to its first zero byte).
    QVariantMap CallAPIWithJSON(const QString& inPath, const URLParametersList& inParameters,
                                const QByteArray& inBody, int inTimeout);
    // Request to the online path: POST (with the body as JSON when there is one) or GET.
    QVariantMap CallOnlineAPI(bool inPost, const QString& inPath, const GBuffer& inBody);

    // From any thread: ends the request that runs, and makes every later one fail at once. A request
    // just about to reach the network may miss it: call again until the request has ended.
    void Interrupt();

    // The body of the last answer read as the service's, as text: for a number in it that says more
    // than the answer's map holds, or to quote the answer. Empty before one came.
    const QString& GetLastAnswerText() const { return mLastAnswerText; }

    // The request core behind the four calls above.
    QVariantMap SendRequest(bool inPost, const QString& inURL, int inTimeout, const NamedTexts& inFileParts,
                            const NamedTexts& inFormFields, const GBuffer& inJSONBody);
    std::unique_ptr<GNHTTP> CreateHTTP(bool inMime, bool inAcceptAnyCertificate, bool inUseIPv6);

    // The runtime error text of a refused server certificate, before the reason why.
    static const char* const kCertificateError;
    // kCertificateError and the reason of the refusal (the detail of the network library's
    // certificate error): "... Reason: certificate has expired."
    static QString CertificateFailureText(const GNException& inFailure);

private:
    // Keeps the running request's HTTP object reachable for Interrupt while it lives.
    class RunningRequest;

    void Login();
    QString APIURL(const QString& inPath, const URLParametersList& inParameters) const;

    GBuffer mAuthorization;  // "Bearer <token>"
    ConnectionInfo mConnectionInfo;
    QSharedPointer<TravokProgressor> mProgressor;
    bool mRemoteServer = false;
    bool mUseIPv6 = false;
    QString mLastAnswerText;
    std::mutex mRunningMutex;  // guards the two below, which Interrupt reaches from another thread
    GNHTTP* mRunning = nullptr;
    bool mInterrupted = false;
};
