#include "network/webservice/TravokWebServiceClient.h"

#include "foundation/core/GBufferPair.h"
#include "foundation/core/GTable.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNHTTP.h"
#include "network/support/JsonConversions.h"
#include "network/support/QtConversions.h"
#include "network/webservice/LocalHost.h"
#include "network/webservice/ServiceAnswerStatus.h"
#include "network/webservice/WebServiceVocabulary.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kBearerScheme = 6;
constexpr int kEitherIPVersion = 2;
constexpr int kDefaultTimeout = -1;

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

[[noreturn]] void Fail(const QString& inText)
{
    throw std::runtime_error(inText.toUtf8().toStdString());
}

// The error of a failed request: the answer's own "error" text when it has one, else the HTTP
// object's text of the failure.
[[noreturn]] void FailRequest(const GBuffer& inAnswer, const QString& inErrorText)
{
    if (!inAnswer.IsEmpty()) {
        const QString error =
            JsonToVariantMap(GBufferToQString(inAnswer)).value(TravokJSONKeys::kError).toString();
        if (!error.isEmpty())
            throw TravokServiceRefusal(error.toUtf8().toStdString());
    }
    Fail(inErrorText);
}

// Notes the first name that an object of a JSON text holds twice, reading the text as events
// without building its value.
class RepeatedNameFinder : public nlohmann::json_sax<nlohmann::json> {
public:
    const std::string& Repeated() const { return mRepeated; }

    bool start_object(std::size_t) override
    {
        mObjects.emplace_back();
        return true;
    }
    bool key(string_t& inName) override
    {
        if (!mObjects.back().insert(inName).second)
            mRepeated = inName;
        return mRepeated.empty();  // the first one is enough
    }
    bool end_object() override
    {
        mObjects.pop_back();
        return true;
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    std::vector<std::set<std::string>> mObjects;
    std::string mRepeated;
};

// The first name that an object of the JSON text holds twice; empty when there is none. The parsed
// map keeps one of the two values, and which one is up to the parser: such an answer says nothing
// for sure.
QString NameRepeatedInAnObject(const QString& inJSON)
{
    RepeatedNameFinder finder;
    nlohmann::json::sax_parse(inJSON.toStdString(), &finder);
    return QString::fromStdString(finder.Repeated());
}

}  // namespace

const char* const TravokWebServiceClient::kCertificateError =
    "Failed to verify the certificate used in Travok Web Service. If the certificate used there is valid "
    "and you trust it, add the certificate to the trusted storage in your operating system. See the "
    "reference manual for more information.";

bool IsRemoteHost(const QString& inHost)
{
    return !inHost.isEmpty() && inHost != QLatin1String("127.0.0.1") && inHost != QLatin1String("localhost");
}

TravokWebServiceClient::TravokWebServiceClient(ConnectionInfo inConnectionInfo, bool inAllowLogin,
                                               bool inDetectLocalServer)
    : mConnectionInfo(std::move(inConnectionInfo))
{
    mRemoteServer =
        inDetectLocalServer && !IsLoopbackHost(HostOfServerAddress(mConnectionInfo.mServerAddress));
    mProgressor = QSharedPointer<TravokProgressor>::create();
    mProgressor->SetMaximum(100);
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
    const QString url = AppendURLParameters(
        parameters, TravokURLForms::kLogin.arg(mConnectionInfo.mProtocol, mConnectionInfo.mServerAddress));
    GBuffer answer;
    try {
        http->SetURL(QStringToGString(url, false));
        http->Post(answer, nullptr);
    } catch (const GNException& failure) {
        if (failure.GetID() == GNErrorID::kCertificateVerificationFailed)
            Fail(QString::fromUtf8(kCertificateError));
        const QString text = LastErrorText(*http);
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
    const bool post = !inFileParts.isEmpty();
    return SendRequest(post, APIURL(inPath, inParameters), inTimeout, inFileParts,
                       post ? inFormFields : NamedTexts(), GBuffer());
}

QVariantMap TravokWebServiceClient::CallAPIWithJSON(const QString& inPath,
                                                    const URLParametersList& inParameters,
                                                    const QByteArray& inBody, int inTimeout)
{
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
    std::unique_ptr<GNHTTP> http = CreateHTTP(mime, !mRemoteServer, mUseIPv6);
    QTemporaryDir mimeFolder;
    if (mime) {
        if (!mimeFolder.isValid())
            Fail(QStringLiteral("Failed to create a temporary directory for MIME data"));
        http->SetTempFilePath(QStringToGBuffer(mimeFolder.path()));
    }
    GBuffer answer;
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
            http->Post(answer, mProgressor.data());
        } else {
            http->Get(answer, mProgressor.data());
        }
    } catch (const GNException& failure) {
        if (failure.GetID() == GNErrorID::kCertificateVerificationFailed)
            Fail(QString::fromUtf8(kCertificateError));
        FailRequest(answer, LastErrorText(*http));
    }
    // A plain POST returns on an error status instead of throwing; it fails all the same.
    GString version, reason;
    int code = 0;
    if (!http->GetStatus(version, code, reason) || !IsServiceAnswerStatus(code))
        FailRequest(answer, QStringLiteral("%1 %2").arg(code).arg(GStringToQString(reason)).trimmed());

    if (answer.IsEmpty())
        Fail(QStringLiteral("Cannot get data from the Web Service: the response is empty"));
    const QString text = GBufferToQString(answer);
    const QVariantMap map = JsonToVariantMap(text);
    if (map.isEmpty())
        Fail(QStringLiteral("Failed to process data received from the Web Service"));
    const QString repeated = NameRepeatedInAnObject(text);
    if (!repeated.isEmpty())
        Fail(QStringLiteral("Failed to process data received from the Web Service: it names \"%1\" twice in "
                            "one object")
                 .arg(repeated));
    return map;
}
