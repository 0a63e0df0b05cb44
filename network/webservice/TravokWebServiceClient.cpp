/*
 * Sends the client's REST calls and turns the answers into maps. Each call builds a URL from the
 * connection info and creates a fresh HTTP object: MIME when files are sent, accepting any
 * certificate unless the server was detected as remote. The object is registered as the running
 * request so Interrupt can reach it. The call then sets the bearer header (from the given token or
 * from Login) and posts or gets, reporting progress to the shared progressor. Network failures
 * leave as std::runtime_error with readable text, and certificate failures get a fixed
 * explanation. A multipart upload that failed after it may have reached the service is rethrown as
 * TravokServiceOutcomeUnknown, so callers can tell it from a failure that changed nothing.
 */
#include "network/webservice/TravokWebServiceClient.h"

#include "foundation/core/GBufferPair.h"
#include "foundation/core/GProgressor.h"
#include "foundation/core/GTable.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNHTTP.h"
#include "network/support/JsonConversions.h"
#include "network/support/QtConversions.h"
#include "network/webservice/LocalHost.h"
#include "network/webservice/RequestFolder.h"
#include "network/webservice/ServiceAnswer.h"
#include "network/webservice/ServiceAnswerStatus.h"
#include "network/webservice/WebServiceVocabulary.h"

#include <QFileInfo>

#include <stdexcept>
#include <string>
#include <utility>

namespace {

constexpr int kBearerScheme = 6;
constexpr int kEitherIPVersion = 2;
// Marks a call that keeps the HTTP object's own timeout; SendRequest skips SetTimeout for it.
constexpr int kDefaultTimeout = -1;

// Never empty: an empty token still gives the text "Bearer ".
GBuffer BearerHeader(const QString& inToken)
{
    GBuffer header("Bearer ");
    header += QStringToGBuffer(inToken);
    return header;
}

GTable<GBufferPair> ToBufferPairs(const TravokWebServiceClient::NamedTexts& inTexts)
{
    GTable<GBufferPair> pairs;
    for (const auto& text : inTexts)
        pairs.Append(GBufferPair(QStringToGBuffer(text.first), QStringToGBuffer(text.second)));
    return pairs;
}

QString LastErrorText(GNHTTP& ioHTTP)
{
    GString text;
    ioHTTP.GetLastErrorText(text);
    return GStringToQString(text);
}

// Every failure raised in this file is a std::runtime_error carrying UTF-8 text; ReadingAnswer
// relies on that type to catch read failures.
[[noreturn]] void Fail(const QString& inText)
{
    throw std::runtime_error(inText.toUtf8().toStdString());
}

// The answer's status code (0 when none came) and reason.
std::pair<int, QString> StatusOf(GNHTTP& ioHTTP)
{
    GString version, reason;
    int code = 0;
    // When no status line was read, the code is 0, which MayHaveBeenCarriedOut treats as "no
    // answer came".
    if (!ioHTTP.GetStatus(version, code, reason))
        return {0, QString()};
    return {code, GStringToQString(reason)};
}

// What a request that the network library ended says; an answer too long to be read names the
// limit, which the kit knows only as its own event handler's abort.
QString FailureText(const GNException& inFailure, GNHTTP& ioHTTP)
{
    if (inFailure.GetID() != GNErrorID::kMessageTooLong)
        return LastErrorText(ioHTTP);
    const GTable<GString> details = inFailure.GetDetails();
    // Example: a detail "Answer exceeds the limit" becomes "Cannot get data from the Web Service:
    // answer exceeds the limit"; the first letter is lowered to fit the sentence.
    const QString limit = details.GetCount() > 0 ? GStringToQString(details[0]) : LastErrorText(ioHTTP);
    return QStringLiteral("Cannot get data from the Web Service: %1%2")
        .arg(limit.left(1).toLower(), limit.mid(1));
}

// The kit's failure of a success that came before the whole upload reached the server: the service
// never had the upload, and made nothing of it.
const QString kAnsweredEarly = QStringLiteral("The server answered before it got the whole request body");

// Whether an upload that got no answer to read may have been carried out all the same: a success
// came (from the service, or from something in front of it) after the whole upload, or the whole
// upload went into the connection and then no answer came, a redirect came (the usual answer to a
// POST that made something) or a gateway failed.
bool MayHaveBeenCarriedOut(int inCode, bool inHandedOverWhole, const QString& inFailure)
{
    // Matched by exact text, so this only applies when the kit's last error text is exactly this
    // sentence.
    if (inFailure == kAnsweredEarly)
        return false;
    // Examples: a status that IsServiceAnswerStatus accepts gives true even below full upload;
    // code 0 with the upload handed over whole gives true; code 0 with the upload cut short gives
    // false.
    return IsServiceAnswerStatus(inCode)
           || (inHandedOverWhole && (inCode == 0 || IsRedirect(inCode) || IsGatewayFailure(inCode)));
}

// The answer as inRead reads it. Where the upload may have been carried out all the same, what
// fails is a TravokServiceOutcomeUnknown.
template <class Read>
QVariantMap ReadingAnswer(bool inMayHaveBeenCarriedOut, Read&& inRead)
{
    try {
        return inRead();
    } catch (const std::runtime_error& failure) {
        // Only std::runtime_error is converted, and the new exception is built from its message;
        // any other exception type passes through unchanged.
        if (inMayHaveBeenCarriedOut)
            throw TravokServiceOutcomeUnknown(failure.what());
        throw;
    }
}

// Passes an upload's progress on to the client's counter, and tells whether the whole upload went
// into the connection.
class UploadProgress : public GProgressor {
public:
    explicit UploadProgress(GProgressor& ioCounter) : mCounter(ioCounter)
    {
        // The scale is fixed at 100 so that HandedOverWhole can compare against it.
        SetMaximum(100);
        SetValue(0);
    }

    // Stays below 100 when the upload stopped before the kit reported all of it.
    bool HandedOverWhole() const { return GetValue() >= 100; }

protected:
    // Each change is passed on with RaiseValue, so the client's progress follows the upload's
    // percentage.
    void OnValueChanged() override { mCounter.RaiseValue(GetValue()); }

private:
    GProgressor& mCounter;
};

}  // namespace

const char* const TravokWebServiceClient::kCertificateError =
    "Failed to verify the certificate used in Travok Web Service. If the certificate used there is valid "
    "and you trust it, add the certificate to the trusted storage in your operating system. See the "
    "reference manual for more information.";

QString TravokWebServiceClient::CertificateFailureText(const GNException& inFailure)
{
    const GTable<GString> details = inFailure.GetDetails();
    const QString reason = details.GetCount() > 0 ? GStringToQString(details[0]).trimmed() : QString();
    const QString text = QString::fromUtf8(kCertificateError);
    return reason.isEmpty() ? text : text + QStringLiteral(" Reason: %1.").arg(reason);
}

// Binds an HTTP object to the client for one request's scope. The interrupted check and the
// assignment share the mutex that Interrupt takes, so an interrupt either comes first (the request
// fails with the canceled-by-client message before any network work) or finds mRunning set.
// mInterrupted is never cleared here, so after Interrupt every later request of this client fails
// at once.
class TravokWebServiceClient::RunningRequest {
public:
    RunningRequest(TravokWebServiceClient& ioClient, GNHTTP& ioHTTP) : mClient(ioClient)
    {
        std::lock_guard<std::mutex> lock(mClient.mRunningMutex);
        if (mClient.mInterrupted)
            Fail(GStringToQString(GNException(GNErrorID::kCanceledByClient).GetMessageString()));
        mClient.mRunning = &ioHTTP;
    }
    // In SendRequest this object is declared after the HTTP object, so it is destroyed first, and
    // mRunning is cleared before that HTTP object goes away.
    ~RunningRequest()
    {
        std::lock_guard<std::mutex> lock(mClient.mRunningMutex);
        mClient.mRunning = nullptr;
    }
    RunningRequest(const RunningRequest&) = delete;
    RunningRequest& operator=(const RunningRequest&) = delete;

private:
    TravokWebServiceClient& mClient;
};

bool IsRemoteHost(const QString& inHost)
{
    // Only the two literal loopback spellings count as local; an empty host is not remote.
    return !inHost.isEmpty() && inHost != QLatin1String("127.0.0.1") && inHost != QLatin1String("localhost");
}

TravokWebServiceClient::TravokWebServiceClient(ConnectionInfo inConnectionInfo, bool inAllowLogin,
                                               bool inDetectLocalServer)
    : mConnectionInfo(std::move(inConnectionInfo))
{
    // With detection off, mRemoteServer is false and every HTTP object accepts any certificate.
    mRemoteServer =
        inDetectLocalServer && !IsLoopbackHost(HostOfServerAddress(mConnectionInfo.mServerAddress));
    mProgressor = QSharedPointer<TravokProgressor>::create();
    mProgressor->SetMaximum(100);
    // Login runs only without a token and when allowed; a failing login throws out of the
    // constructor.
    if (mConnectionInfo.mToken.isEmpty() && inAllowLogin)
        Login();
    else
        mAuthorization = BearerHeader(mConnectionInfo.mToken);
}

TravokWebServiceClient::~TravokWebServiceClient() = default;

std::unique_ptr<GNHTTP> TravokWebServiceClient::CreateHTTP(bool inMime, bool inAcceptAnyCertificate,
                                                           bool inUseIPv6)
{
    try {
        auto http = std::make_unique<GNHTTP>(inMime, inAcceptAnyCertificate);
        // Without the flag the kit's default IP version stays in place.
        if (inUseIPv6)
            http->SetIPVersion(kEitherIPVersion);
        return http;
    } catch (const GNException& failure) {
        Fail(GStringToQString(failure.GetMessageString()));
    }
}

void TravokWebServiceClient::Login()
{
    std::unique_ptr<GNHTTP> http = CreateHTTP(false, !mRemoteServer, mUseIPv6);
    if (!mAuthorization.IsEmpty())
        return;
    // Both values are percent-encoded, so no character of the password can end it early.
    const URLParametersList parameters = {
        URLParameter(QStringLiteral("username"), mConnectionInfo.mUserName, true),
        URLParameter(QStringLiteral("password"), mConnectionInfo.mPassword, true)};
    // The credentials go as query parameters on a POST with no body.
    const QString url = AppendURLParameters(
        parameters, TravokURLForms::kLogin.arg(mConnectionInfo.mProtocol, mConnectionInfo.mServerAddress));
    GBuffer answer;
    try {
        http->SetURL(QStringToGString(url, false));
        http->Post(answer, nullptr);
    } catch (const GNException& failure) {
        if (failure.GetID() == GNErrorID::kCertificateVerificationFailed)
            Fail(CertificateFailureText(failure));
        const QString text = LastErrorText(*http);
        // A failure is tolerated only for the expected login redirect, when both the status text
        // and the body match; the body is then parsed like a normal answer.
        const bool redirected = text.contains(TravokLoginRedirect::kStatusText)
                                && GBufferToQString(answer) == TravokLoginRedirect::kBody;
        if (!redirected)
            Fail(text);
    }
    const QString token = JsonToVariantMap(GBufferToQString(answer)).value(TravokJSONKeys::kToken).toString();
    if (!token.isEmpty())
        mAuthorization = BearerHeader(token);
    if (mAuthorization.IsEmpty())
        Fail(QStringLiteral("Cannot authenticate user"));
}

QString TravokWebServiceClient::APIURL(const QString& inPath, const URLParametersList& inParameters) const
{
    return AppendURLParameters(
        inParameters,
        TravokURLForms::kAPI.arg(mConnectionInfo.mProtocol, mConnectionInfo.mServerAddress, inPath));
}

QVariantMap TravokWebServiceClient::CallAPI(const QString& inPath, const URLParametersList& inParameters,
                                            const QStringList& inFiles, int inTimeout)
{
    NamedTexts fileParts;
    // Each part is named by the bare file name, e.g. "/tmp/a/report.csv" becomes ("report.csv",
    // "/tmp/a/report.csv"). Any file makes the call a MIME POST; no files make it a GET.
    for (const QString& file : inFiles)
        fileParts.append({QFileInfo(file).fileName(), file});
    return SendRequest(!fileParts.isEmpty(), APIURL(inPath, inParameters), inTimeout, fileParts, NamedTexts(),
                       GBuffer());
}

QVariantMap TravokWebServiceClient::CallAPIWithForm(const QString& inPath,
                                                    const URLParametersList& inParameters,
                                                    const NamedTexts& inFileParts,
                                                    const NamedTexts& inFormFields, int inTimeout)
{
    // Form fields are sent only along with files; without file parts the call is a GET and the
    // fields are dropped.
    const bool post = !inFileParts.isEmpty();
    return SendRequest(post, APIURL(inPath, inParameters), inTimeout, inFileParts,
                       post ? inFormFields : NamedTexts(), GBuffer());
}

QVariantMap TravokWebServiceClient::CallAPIWithJSON(const QString& inPath,
                                                    const URLParametersList& inParameters,
                                                    const QByteArray& inBody, int inTimeout)
{
    // The body is cut at its first NUL byte: a body with a NUL after three bytes sends those
    // three. An empty result means a POST with no JSON data.
    const int end = inBody.indexOf('\0');
    return SendRequest(true, APIURL(inPath, inParameters), inTimeout, NamedTexts(), NamedTexts(),
                       QByteArrayToGBuffer(end < 0 ? inBody : inBody.left(end)));
}

QVariantMap TravokWebServiceClient::CallOnlineAPI(bool inPost, const QString& inPath, const GBuffer& inBody)
{
    const QString url =
        TravokURLForms::kOnline.arg(mConnectionInfo.mProtocol, mConnectionInfo.mServerAddress, inPath);
    return SendRequest(inPost, url, kDefaultTimeout, NamedTexts(), NamedTexts(), inPost ? inBody : GBuffer());
}

QVariantMap TravokWebServiceClient::SendRequest(bool inPost, const QString& inURL, int inTimeout,
                                                const NamedTexts& inFileParts, const NamedTexts& inFormFields,
                                                const GBuffer& inJSONBody)
{
    const bool mime = !inFileParts.isEmpty();
    // Cleared first, so any failed request leaves it empty; it is set only once an answer has been
    // read.
    mLastAnswerText.clear();
    std::unique_ptr<GNHTTP> http = CreateHTTP(mime, !mRemoteServer, mUseIPv6);
    // Created for every request but checked and used only for MIME uploads.
    const RequestFolder mimeFolder;
    if (mime) {
        if (!mimeFolder.IsValid())
            Fail(QStringLiteral("Failed to create a temporary directory for MIME data"));
        http->SetTempFilePath(QStringToGBuffer(mimeFolder.Path()));
    }
    const RunningRequest running(*this, *http);
    GBuffer answer;
    UploadProgress upload(*mProgressor);
    try {
        if (inTimeout != kDefaultTimeout)
            http->SetTimeout(inTimeout);
        http->SetURL(QStringToGString(inURL, false));
        http->SetAuthorization(kBearerScheme, mAuthorization);
        mProgressor->RaiseValue(0);
        if (inPost) {
            if (mime)
                http->SetFiles(ToBufferPairs(inFileParts));
            if (!inFormFields.isEmpty())
                http->SetFormFields(ToBufferPairs(inFormFields));
            if (!inJSONBody.IsEmpty())
                http->SetPostData(inJSONBody, GBuffer("application/json"));
            // MIME uploads report through UploadProgress so HandedOverWhole can be read
            // afterwards; other POSTs and GETs report straight to the client's progressor.
            http->Post(answer, mime ? static_cast<GProgressor*>(&upload) : mProgressor.data());
        } else {
            http->Get(answer, mProgressor.data());
        }
    } catch (const GNException& failure) {
        // Certificate failures take precedence and get the fixed guidance text.
        if (failure.GetID() == GNErrorID::kCertificateVerificationFailed)
            Fail(CertificateFailureText(failure));
        const QString text = FailureText(failure, *http);
        // Only MIME uploads can become "outcome unknown". The status is read from the HTTP object
        // after the failure, and the failure text is passed along so an early answer is ruled out.
        return ReadingAnswer(
            mime && MayHaveBeenCarriedOut(StatusOf(*http).first, upload.HandedOverWhole(), text),
            [&]() -> QVariantMap { FailServiceRequest(answer, text); });
    }
    // A plain POST returns on an error status instead of throwing; it fails all the same.
    const std::pair<int, QString> status = StatusOf(*http);
    // Stored before the answer is checked, so callers can see the raw text even when
    // ReadServiceAnswer fails.
    mLastAnswerText = GBufferToQString(answer);
    // No kit failure happened here, so the empty text can never match kAnsweredEarly.
    return ReadingAnswer(mime && MayHaveBeenCarriedOut(status.first, upload.HandedOverWhole(), QString()),
                         [&] { return ReadServiceAnswer(status.first, status.second, answer); });
}

void TravokWebServiceClient::Interrupt()
{
    std::lock_guard<std::mutex> lock(mRunningMutex);
    // The flag is set even when nothing is running, so the next request is refused. The running
    // object is interrupted under the lock, so RunningRequest cannot clear it in the meantime.
    mInterrupted = true;
    if (mRunning != nullptr)
        mRunning->Interrupt();
}
