/*
 * Runs OAuth 2 token requests through the kit's OAuth component. The constructor sets the
 * endpoints, the client, the loopback host and a JSON Accept header; the setters adjust pages,
 * logging, timeout and proxy before a request. GetAccessToken and RefreshAccessToken share
 * RequestToken, which runs the kit's authorization method, turns a kit error code into a thrown
 * GNException with an error detail, and parses the response text into a token stamped with the
 * current time. While the kit runs, FireReturnURL answers the browser's redirect with the chosen
 * page, and FireLog forwards log lines with secrets masked.
 */
#include "network/ipworks/GNIPWorksOAuth2Imp.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GUTF8Encoding.h"
#include "network/ipworks/GNOAuth2SecretMasking.h"
#include "network/ipworks/GNOAuth2Texts.h"

#include <chrono>

namespace {

namespace Property = IPWorks::OAuthNumbers::Property;
namespace Method = IPWorks::OAuthNumbers::Method;

// The families of kit codes a token operation can meet: OAuth, HTTP, connection, security, socket.
constexpr int32 kTokenFamilies = GNIPWorksComponentBase::kOAuthFamily | GNIPWorksComponentBase::kHTTPFamily
                                 | GNIPWorksComponentBase::kConnectionFamily
                                 | GNIPWorksComponentBase::kSecurityFamily
                                 | GNIPWorksComponentBase::kSocketFamily;
// The kit's log level is kLogOff while no log handler is set and kLogEverything while one is set.
constexpr int kLogOff = 0;
constexpr int kLogEverything = 3;
// Headers sent with the success and failure pages, which are passed to the kit as UTF-8 HTML.
constexpr const char* kPageHeaders = "Content-Type: text/html; charset=utf-8\r\n";

GBuffer UTF8(const GString& inText)
{
    return inText.ToBuffer(GUTF8Encoding::GetDefault());
}
// The client ID, client secret, scope and refresh token are handed to the kit as ASCII.
GBuffer ASCII(const GString& inText)
{
    return inText.ToBuffer(GASCIIEncoding::GetDefault());
}

std::string UTF8Text(const GString& inText)
{
    const GBuffer bytes = UTF8(inText);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()),
                       static_cast<std::size_t>(bytes.GetLength()));
}

// Decodes UTF-8 text taken from redirect query values and log lines.
GString FromUTF8(const std::string& inText)
{
    return GString(GBuffer(inText.data(), static_cast<int32>(inText.size())), GUTF8Encoding::GetDefault(),
                   true);
}

GBuffer Setting(const std::string& inText)
{
    return GBuffer(inText.data(), static_cast<int32>(inText.size()));
}

}  // namespace

GNIPWorksOAuth2Imp::GNIPWorksOAuth2Imp(const GString& inAuthorizationURL, const GString& inTokenURL,
                                       const GString& inClientID,
                                       const std::optional<GString>& inClientSecret)
{
    // Passing an empty handler also sets "LogLevel=0", so kit logging starts off until a handler
    // is set.
    SetLogHandler(LogHandler());
    // By default the kit waits 600 seconds for the browser's response.
    SetBrowserResponseTimeout(600);
    KitConfig(Setting("InterruptImmediately=False"));
    // The kit's redirect web server listens on the loopback address only.
    KitConfig(Setting("WebServerHost=127.0.0.1"));
    KitSetText(Property::kOtherHeaders, Setting("Accept: application/json"));
    KitSetText(Property::kAuthorizationURL, UTF8(inAuthorizationURL));
    KitSetText(Property::kTokenURL, UTF8(inTokenURL));
    KitSetText(Property::kClientID, ASCII(inClientID));
    // Without a secret, the client secret property is left unset.
    if (inClientSecret)
        KitSetText(Property::kClientSecret, ASCII(*inClientSecret));
}

void GNIPWorksOAuth2Imp::SetKitProperty50(int32 inValue)
{
    KitSetInt(Property::kProperty50, inValue);
}

void GNIPWorksOAuth2Imp::SetSuccessPageHTML(const GString& inHTML)
{
    mSuccessPage = UTF8Text(inHTML);
}

void GNIPWorksOAuth2Imp::SetFailurePageHTML(const GString& inHTML)
{
    // The fixed page ignores the error and its description. It replaces any handler set before it,
    // and a handler set later replaces it.
    mFailurePageHandler = [inHTML](const GString&, const GString&) { return inHTML; };
}

void GNIPWorksOAuth2Imp::SetFailurePageHandler(FailurePageHandler inHandler)
{
    mFailurePageHandler = std::move(inHandler);
}

void GNIPWorksOAuth2Imp::SetBrowserResponseTimeout(uint64 inSeconds)
{
    // For example, 600 becomes the setting "BrowserResponseTimeout=600".
    KitConfig(Setting("BrowserResponseTimeout=" + std::to_string(inSeconds)));
}

void GNIPWorksOAuth2Imp::SetLogHandler(LogHandler inHandler)
{
    mLogHandler = std::move(inHandler);
    // For example, any handler gives "LogLevel=3" and an empty handler gives "LogLevel=0".
    KitConfig(Setting("LogLevel=" + std::to_string(mLogHandler ? kLogEverything : kLogOff)));
}

void GNIPWorksOAuth2Imp::SetProxy(const GString& inServer, const GString& inUser, const GString& inPassword,
                                  int32 inPort)
{
    // Auto-detection is turned off, so the kit uses the proxy server and port given here.
    KitSetInt(Property::kProxyAutoDetect, 0);
    KitSetText(Property::kProxyPassword, UTF8(inPassword));
    KitSetInt(Property::kProxyPort, inPort);
    KitSetInt(Property::kProxyAuthScheme, 3);
    KitSetText(Property::kProxyServer, UTF8(inServer));
    KitSetText(Property::kProxyUser, UTF8(inUser));
}

GNOAuth2Token GNIPWorksOAuth2Imp::GetAccessToken(const GString& inScope)
{
    // Passes an empty refresh token, while RefreshAccessToken passes the caller's token; both
    // share RequestToken.
    return RequestToken(GString(), inScope);
}

GNOAuth2Token GNIPWorksOAuth2Imp::RefreshAccessToken(const GString& inRefreshToken, const GString& inScope)
{
    return RequestToken(inRefreshToken, inScope);
}

GNOAuth2Token GNIPWorksOAuth2Imp::RequestToken(const GString& inRefreshToken, const GString& inScope)
{
    // Interrupt ends the operation that runs: one from before this one started ends nothing, one
    // from now on ends this one, also before the kit's operation starts.
    KitConfig(Setting("PendingInterrupt=False"));
    // Clears earlier error details, so only this request's details are reported.
    ClearErrorDetails();
    KitSetText(Property::kRefreshToken, ASCII(inRefreshToken));
    KitSetText(Property::kScope, ASCII(inScope));
    KitDo(Method::kGetAuthorization);
    // Success is judged by the kit's last error code after the call.
    if (const int32 code = KitGetLastErrorCode())
        ThrowKitError(code);

    // Microseconds since the epoch, taken after the kit returns and passed to the parser as the
    // time of the response.
    const int64 now = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    const GBuffer body = KitGetBytes(Property::kResponseText);
    // An empty body with no error code still goes on to the parser.
    if (body.GetLength() == 0) {
        if (const int32 code = KitGetLastErrorCode())
            ThrowKitError(code);
    }
    return GNParseOAuth2TokenResponse(body, now, inRefreshToken, inScope);
}

void GNIPWorksOAuth2Imp::Interrupt()
{
    KitInterrupt(Method::kInterrupt);
}

void GNIPWorksOAuth2Imp::CheckLastError()
{
    if (const int32 code = KitGetLastErrorCode())
        ThrowKitError(code);
}

void GNIPWorksOAuth2Imp::ThrowKitError(int32 inKitCode)
{
    const GString text = KitGetLastError();
    AddErrorDetail(GString("[") + GString(inKitCode) + GString("] ") + text);
    // The error ID comes from mapping the kit code within the OAuth, HTTP, connection, security
    // and socket families; the kit's text goes with it.
    throw GNException(MapKitError(inKitCode, kTokenFamilies), text, GString());
}

void GNIPWorksOAuth2Imp::Log(const GString& inLine)
{
    if (mLogHandler)
        mLogHandler(inLine);
}

int GNIPWorksOAuth2Imp::FireReturnURL(IPWorks::EventRecord& ioEvent)
{
    // Event text 1 holds the redirect's query. Its first "code" value decides between success and
    // failure.
    const auto pairs = GNSplitOAuth2Query(ioEvent.Text(1));
    const std::string code = GNFirstOAuth2QueryValue(pairs, "code");
    if (code.empty()) {
        // For example, "error=access_denied" gives the error "access_denied" and an empty
        // description.
        const GString error = FromUTF8(GNFirstOAuth2QueryValue(pairs, "error"));
        const GString description = FromUTF8(GNFirstOAuth2QueryValue(pairs, "error_description"));
        if (mLogHandler) {
            GString line("(Info) Authorization failed. Reason: %1 - \"%2\"");
            Log(line.Format2(error, description));
        }
        if (mFailurePageHandler) {
            // Event texts 2 and 3 take the response headers and the page.
            ioEvent.SetText(2, kPageHeaders);
            // The page is kept in a member rather than a local, so the pointer handed to the event
            // outlives this call.
            mFailurePage = UTF8Text(mFailurePageHandler(error, description));
            ioEvent.SetText(3, mFailurePage.c_str());
        }
    } else {
        Log(GString("(Info) Authorization successful, will now try to get an access token..."));
        // With no success page set, the event's texts are left untouched.
        if (!mSuccessPage.empty()) {
            ioEvent.SetText(2, kPageHeaders);
            ioEvent.SetText(3, mSuccessPage.c_str());
        }
    }
    return 0;
}

int GNIPWorksOAuth2Imp::FireLog(IPWorks::EventRecord& ioEvent)
{
    if (mLogHandler)
        Log(FromUTF8("(" + std::string(ioEvent.Text(2)) + ") " + GNMaskOAuth2Secrets(ioEvent.Text(1))));
    return 0;
}
