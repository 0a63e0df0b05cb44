/*
 * Runs an OAuth 2 client for the IPWorks component: GetAuthorization either posts a refresh-token
 * grant or, when no refresh token is set, opens a loopback receiver, sends the browser to the
 * authorization URL with a random state and an S256 code challenge, waits for the redirect that
 * carries that state, and trades its code for tokens. Both paths end in Exchange, which adds the
 * client credentials, posts the form through PostTokenRequest and returns the reply to
 * GetAuthorization to check and turn into "<type> <token>". mSecrets is refilled at the start of
 * each GetAuthorization and grows as the verifier, code and returned tokens appear; Log and the
 * failure text mask each value in it of four or more characters. mInterrupted is the state shared
 * with other threads: it is checked first, handed to the receiver and the HTTP request, and
 * cleared however GetAuthorization ends.
 */
#include "platform/ipworks/oauth/KitOAuth.h"

#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/KitTexts.h"
#include "platform/ipworks/oauth/KitLoopbackReceiver.h"
#include "platform/ipworks/oauth/KitOAuthFailure.h"
#include "platform/ipworks/oauth/KitSecretMasking.h"

#include <openssl/rand.h>
#include <openssl/sha.h>
#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>

extern char** environ;

namespace IPWorksKit {

namespace {

namespace Property = IPWorks::OAuthNumbers::Property;
namespace Method = IPWorks::OAuthNumbers::Method;
namespace Event = IPWorks::OAuthNumbers::Event;

using OAuth::Failure;

// Log events are raised only when LogLevel is at least this, and each carries this value as its
// level.
constexpr int kLogEverything = 3;

// Encodes six bits per digit with no "=" padding; the last partial group is padded with zero bits.
// For example, 16 bytes are 128 bits, giving 21 full digits plus one for the 2 leftover bits, 22
// in all; 32 bytes give 43.
std::string Base64URL(const unsigned char* inBytes, std::size_t inCount)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < inCount; ++i) {
        bits = (bits << 8) | inBytes[i];
        held += 8;
        while (held >= 6) {
            held -= 6;
            text += kDigits[(bits >> held) & 63];
        }
    }
    // Only the low bits matter: earlier bits shifted out of the 32-bit value were already written.
    if (held > 0)
        text += kDigits[(bits << (6 - held)) & 63];
    return text;
}

// A random text of inBytes bytes of entropy from the system's generator.
std::string RandomText(std::size_t inBytes)
{
    std::vector<unsigned char> bytes(inBytes);
    // Any result but 1 means the generator had no output, so the request is never built on
    // predictable values.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw Failure(OAuth::kProtocolError, "No random numbers for the authorization request");
    return Base64URL(bytes.data(), bytes.size());
}

// The PKCE S256 challenge: the SHA-256 of the verifier's text, base64url-encoded without padding,
// so always 43 characters.
std::string S256(const std::string& inVerifier)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(inVerifier.data()), inVerifier.size(), digest);
    return Base64URL(digest, sizeof digest);
}

// The first value of a query parameter; "" when it is missing.
std::string QueryValue(const std::string& inQuery, const std::string& inName)
{
    std::size_t start = 0;
    // The loop runs while start equals the size too, so a trailing empty field is tested; for an
    // empty query it tests one empty pair and returns "".
    while (start <= inQuery.size()) {
        std::size_t end = inQuery.find('&', start);
        if (end == std::string::npos)
            end = inQuery.size();
        const std::string pair = inQuery.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        // Names are decoded before the comparison, so an encoded name still matches. A pair with
        // no "=" matches by its whole text and yields "".
        if (FormDecode(pair.substr(0, equals)) == inName)
            return equals == std::string::npos ? std::string() : FormDecode(pair.substr(equals + 1));
        start = end + 1;
    }
    return std::string();
}

// An error status, or an "error" member (RFC 6749 5.2; some servers send it with 200), refuses the
// token; the failure names the server's reason.
void CheckGranted(long inStatus, const nlohmann::json& inDocument)
{
    std::string reason;
    // find on a body that did not parse as an object gives end(), so such a body adds no reason.
    const auto error = inDocument.find("error");
    if (error != inDocument.end() && error->is_string())
        reason = error->get<std::string>();
    const auto description = inDocument.find("error_description");
    // The description is added only after a non-empty error, e.g. "invalid_grant (Code expired)";
    // a description alone is ignored.
    if (!reason.empty() && description != inDocument.end() && description->is_string()
        && !description->get_ref<const std::string&>().empty())
        reason += " (" + description->get<std::string>() + ")";
    // Example: status 400 with error "invalid_grant" gives "The token request was refused with
    // HTTP status 400: invalid_grant"; status 200 with that error gives the text without the
    // status; status 200 without an error returns.
    const bool errorStatus = inStatus < 200 || inStatus > 299;
    if (!errorStatus && reason.empty())
        return;
    std::string text = "The token request was refused";
    if (errorStatus)
        text += " with HTTP status " + std::to_string(inStatus);
    if (!reason.empty())
        text += ": " + reason;
    throw Failure(OAuth::kProtocolError, text);
}

bool IsLoopbackHost(const std::string& inHost)
{
    return inHost == "localhost" || inHost == "::1" || inHost.compare(0, 4, "127.") == 0;
}

}  // namespace

OAuthComponent::OAuthComponent(const ComponentSetup& inSetup) : Component(inSetup)
{
    Settings& settings = GetSettings();
    settings.AddInt("LogLevel", mLogLevel);
    settings.AddInt("BrowserResponseTimeout", mBrowserResponseTimeout);
    settings.AddBool("InterruptImmediately", mInterruptImmediately);
    settings.AddInt("WebServerPort", mWebServerPort);
    // Setting it to True queues an interrupt for the next operation and False drops a queued one;
    // text that is not a boolean is refused and the flag is left as it was.
    settings.Add(
        "PendingInterrupt",
        [this](const std::string& inValue) {
            bool pending = false;
            if (!Settings::ParseBool(inValue, pending))
                return static_cast<int>(IPWORKS_ERROR_INVALID_VALUE);
            mInterrupted = pending;
            return static_cast<int>(IPWORKS_OK);
        },
        [this] { return std::string(mInterrupted ? "True" : "False"); });
    settings.Add(
        "WebServerHost",
        [this](const std::string& inValue) {
            // The redirect carries the authorization code: it never leaves this machine.
            if (!IsLoopbackHost(inValue))
                return static_cast<int>(IPWORKS_ERROR_INVALID_VALUE);
            // Reached only for a loopback name; a refused value keeps the previous host.
            mWebServerHost = inValue;
            return static_cast<int>(IPWORKS_OK);
        },
        [this] { return mWebServerHost; });
}

OAuthComponent::~OAuthComponent()
{
    // Collects only the browser launchers that have already exited; running ones are not waited
    // for.
    ReapBrowsers();
}

const ComponentTable<OAuthComponent>& OAuthComponent::Table()
{
    using C = OAuthComponent;
    auto text = [](int inNumber, std::string C::*inField) {
        return TextProperty<C>(
            inNumber,
            [inField](C& c, const std::string& v) {
                c.*inField = v;
                return c.Succeed();
            },
            [inField](C& c) { return c.*inField; });
    };
    auto number = [](int inNumber, int C::*inField) {
        return IntProperty<C>(
            inNumber,
            [inField](C& c, int v) {
                c.*inField = v;
                return c.Succeed();
            },
            [inField](C& c) { return c.*inField; });
    };
    // Built once on first use and shared by every instance; the lambdas act on the instance passed
    // in. A nullptr getter makes a property write-only, as for the client secret and proxy
    // password, and a nullptr setter makes ResponseText read-only.
    static const ComponentTable<C> sTable(
        {
            text(Property::kScope, &C::mScope),
            text(Property::kClientID, &C::mClientID),
            // The secret can be set, never read back.
            TextProperty<C>(
                Property::kClientSecret,
                [](C& c, const std::string& v) {
                    c.mClientSecret = v;
                    return c.Succeed();
                },
                nullptr),
            text(Property::kOtherHeaders, &C::mOtherHeaders),
            number(Property::kProxyAutoDetect, &C::mProxyAutoDetect),
            TextProperty<C>(
                Property::kProxyPassword,
                [](C& c, const std::string& v) {
                    c.mProxy.password = v;
                    return c.Succeed();
                },
                nullptr),
            IntProperty<C>(
                Property::kProxyPort,
                [](C& c, int v) {
                    // A refused port leaves mProxy.port unchanged.
                    if (v < 0 || v > 65535)
                        return c.Fail(IPWORKS_ERROR_INVALID_VALUE,
                                      c.Name() + ": the port must lie in 0 to 65535");
                    c.mProxy.port = v;
                    return c.Succeed();
                },
                [](C& c) { return c.mProxy.port; }),
            TextProperty<C>(
                Property::kProxyServer,
                [](C& c, const std::string& v) {
                    c.mProxy.server = v;
                    return c.Succeed();
                },
                [](C& c) { return c.mProxy.server; }),
            number(Property::kProxyAuthScheme, &C::mProxyAuthScheme),
            TextProperty<C>(
                Property::kProxyUser,
                [](C& c, const std::string& v) {
                    c.mProxy.user = v;
                    return c.Succeed();
                },
                [](C& c) { return c.mProxy.user; }),
            text(Property::kRefreshToken, &C::mRefreshToken),
            text(Property::kAuthorizationURL, &C::mAuthorizationURL),
            text(Property::kTokenURL, &C::mTokenURL),
            BytesProperty<C>(Property::kResponseText, nullptr, [](C& c) { return c.mResponseText; }),
            number(Property::kProperty50, &C::mProperty50),
        },
        {
            ConfigMethod<C>(Method::kConfig),
            {Method::kGetAuthorization, [](C& c, MethodCall& call) { return c.GetAuthorization(call); }},
            {Method::kInterrupt, [](C& c, MethodCall&) { return c.Interrupt(); }, true},
        });
    return sTable;
}

int OAuthComponent::Interrupt()
{
    mInterrupted = true;
    return IPWORKS_OK;
}

int OAuthComponent::GetAuthorization(MethodCall& ioCall)
{
    // The interrupt, when one came, is used up by this operation however it ends.
    struct UseUp {
        std::atomic<bool>& interrupted;
        ~UseUp() { interrupted = false; }
    } useUp{mInterrupted};
    // Cleared first so a failure before any reply leaves no text from the previous call.
    mResponseText.clear();
    // The configured secrets start the list; Authorize and Exchange add the values of this run as
    // they appear.
    mSecrets = {mClientSecret, mRefreshToken, mProxy.password};
    try {
        // A queued interrupt ends the call before the browser is opened or anything is sent.
        if (mInterrupted)
            throw Failure(OAuth::kInterrupted, "The authorization was interrupted");
        const OAuth::TokenReply reply = mRefreshToken.empty() ? Authorize() : Refresh();
        // Stored before CheckGranted so the server's body can be read even when the token is
        // refused.
        mResponseText = reply.body;
        // Parsing without exceptions: invalid JSON gives a discarded value whose find returns
        // end(), so a 2xx reply that is not JSON answers an empty authorization.
        const nlohmann::json document = nlohmann::json::parse(reply.body, nullptr, false);
        CheckGranted(reply.status, document);
        std::string authorization;
        const auto token = document.find("access_token");
        if (token != document.end() && token->is_string() && !token->get_ref<const std::string&>().empty()) {
            const auto type = document.find("token_type");
            // The server's token_type is used as written, e.g.
            // {"access_token":"abc","token_type":"bearer"} gives "bearer abc"; a missing or
            // non-text type gives "Bearer abc".
            authorization =
                (type != document.end() && type->is_string() ? type->get<std::string>() : "Bearer") + " "
                + token->get<std::string>();
        }
        // When no non-empty access token came, the answer is the empty text.
        ioCall.Answer(0, authorization);
        ReapBrowsers();
        return Succeed();
    } catch (const Failure& e) {
        // Reaped on both paths so launchers started by this call do not linger as zombies.
        ReapBrowsers();
        Log("Info", e.what());
        // The server's refusal may quote what it was sent: the error text is masked like the log.
        return Fail(e.code, Masked(e.what()));
    }
}

void OAuthComponent::CheckURL(const std::string& inURL, int inMissingCode, const char* inWhat) const
{
    if (inURL.empty())
        throw Failure(inMissingCode, std::string("No ") + inWhat + " specified");
    // Without "://" the substr takes the whole URL, so the explicit find below is what rejects it.
    std::string scheme = inURL.substr(0, inURL.find("://"));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // Spaces, tabs, line breaks and DEL anywhere in the URL refuse it.
    const bool hasControl =
        std::any_of(inURL.begin(), inURL.end(), [](unsigned char c) { return c <= ' ' || c == 127; });
    if ((scheme != "http" && scheme != "https") || inURL.find("://") == std::string::npos || hasControl)
        throw Failure(OAuth::kInvalidURL,
                      std::string("Invalid URL: the ") + inWhat + " must be an http or https URL");
}

OAuth::TokenReply OAuthComponent::Refresh()
{
    CheckURL(mTokenURL, OAuth::kNoTokenURL, "access token URL");
    std::vector<std::pair<std::string, std::string>> form = {{"grant_type", "refresh_token"},
                                                             {"refresh_token", mRefreshToken}};
    if (!mScope.empty())
        form.emplace_back("scope", mScope);
    return Exchange(std::move(form));
}

OAuth::TokenReply OAuthComponent::Authorize()
{
    CheckURL(mAuthorizationURL, OAuth::kNoAuthorizationURL, "authorization URL");
    CheckURL(mTokenURL, OAuth::kNoTokenURL, "access token URL");
    // The checks run in this order, so with several settings missing the first one named is
    // reported.
    if (mClientID.empty())
        throw Failure(OAuth::kNoClientID, "No client id specified");

    // The receiver starts before the URL is built, so the redirect URI carries the port it
    // actually got when WebServerPort is 0.
    OAuth::LoopbackReceiver receiver(mWebServerHost, mWebServerPort);
    const std::string redirectURI = receiver.Origin() + kReturnPath;
    // 16 random bytes, 22 characters.
    const std::string state = RandomText(16);
    // 32 random bytes give 43 characters, the shortest verifier PKCE allows.
    const std::string verifier = RandomText(32);
    // Added so that the Request log of the code exchange masks it.
    mSecrets.push_back(verifier);

    std::vector<std::pair<std::string, std::string>> query = {
        {"response_type", "code"}, {"client_id", mClientID}, {"redirect_uri", redirectURI}};
    if (!mScope.empty())
        query.emplace_back("scope", mScope);
    query.emplace_back("state", state);
    query.emplace_back("code_challenge", S256(verifier));
    query.emplace_back("code_challenge_method", "S256");
    // An authorization URL that already has a query gets the parameters appended with "&".
    const char separator = mAuthorizationURL.find('?') == std::string::npos ? '?' : '&';
    const std::string url = mAuthorizationURL + separator + OAuth::FormBody(query);

    Log("Info", "Waiting for the browser at " + redirectURI);
    OpenBrowser(url);
    // The timeout is at least one second: 0 or a negative setting waits 1 second.
    const auto deadline =
        OAuth::LoopbackReceiver::Clock::now() + std::chrono::seconds(std::max(1, mBrowserResponseTimeout));
    const OAuth::Redirect redirect = AwaitRedirect(receiver, state, deadline);
    const std::string code = QueryValue(redirect.query, "code");
    // The browser is answered before the code is checked, with 200 when a code came and 400
    // otherwise, so it always gets a page.
    AnswerRedirect(receiver, redirect.path, redirect.query, !code.empty());
    if (code.empty()) {
        const std::string error = QueryValue(redirect.query, "error");
        throw Failure(OAuth::kProtocolError,
                      "The authorization was refused: " + (error.empty() ? std::string("no code") : error));
    }
    // Masks the code in the token request's log and in a failure text.
    mSecrets.push_back(code);
    return Exchange({{"grant_type", "authorization_code"},
                     {"code", code},
                     {"redirect_uri", redirectURI},
                     {"code_verifier", verifier}});
}

OAuth::Redirect OAuthComponent::AwaitRedirect(OAuth::LoopbackReceiver& ioReceiver, const std::string& inState,
                                              OAuth::LoopbackReceiver::Clock::time_point inDeadline)
{
    // Ends only by returning a redirect with the matching state or by an exception out of the
    // receiver.
    for (;;) {
        const OAuth::Redirect redirect =
            ioReceiver.Wait(kReturnPath, inDeadline, mInterrupted, [this](const std::string& line) {
                Log("Info", "Turned away a request that is not the redirect: " + line);
            });
        Log("Info", "Redirect received: GET " + redirect.path + "?" + redirect.query);
        // The state is compared after decoding; a reply with no state gets "" and never matches,
        // since the state is never empty.
        if (QueryValue(redirect.query, "state") == inState)
            return redirect;
        // A reply without our state was not caused by this request (any local program can send
        // one): it is refused unseen, and the browser's own reply may still come.
        ioReceiver.TurnAway(400, "Content-Type: text/plain; charset=utf-8\r\n",
                            "This reply does not belong to the sign-in in progress.");
        Log("Info", "Turned away a reply whose state does not match the authorization request");
    }
}

void OAuthComponent::AnswerRedirect(OAuth::LoopbackReceiver& ioReceiver, const std::string& inPath,
                                    const std::string& inQuery, bool inAuthorized)
{
    EventValues values;
    values.AddText(inPath);
    values.AddText(inQuery);
    // The last two values start empty and are slots the ReturnURL handler may fill with header
    // lines and a page; their indexes are kept to read them back.
    const int headers = values.AddText(std::string());
    const int body = values.AddText(std::string());
    const int answer = RaiseEvent(Event::kReturnURL, values);
    // Any non-zero result of the handler cancels the sign-in: the browser gets a 400 page and the
    // call fails with the aborted-by-event code.
    if (answer != 0) {
        ioReceiver.Answer(400, "Content-Type: text/plain; charset=utf-8\r\n", "The sign-in was cancelled.");
        throw Failure(IPWORKS_ERROR_ABORTED_BY_EVENT,
                      Name() + ": the operation was aborted by an event handler");
    }
    std::string headerLines = values.TextAt(headers);
    std::string page = values.TextAt(body);
    // When the handler gave no page, its header lines are replaced as well so the default text
    // goes out as plain text.
    if (page.empty()) {
        headerLines = "Content-Type: text/plain; charset=utf-8\r\n";
        page = inAuthorized ? "The sign-in is complete. You can close this window."
                            : "The sign-in did not succeed. You can close this window.";
    }
    ioReceiver.Answer(inAuthorized ? 200 : 400, headerLines, page);
}

OAuth::TokenReply OAuthComponent::Exchange(std::vector<std::pair<std::string, std::string>> inForm)
{
    OAuth::TokenRequest request;
    request.url = mTokenURL;
    // client_id is always sent, client_secret only when one is set.
    inForm.emplace_back("client_id", mClientID);
    if (!mClientSecret.empty())
        inForm.emplace_back("client_secret", mClientSecret);
    request.form = std::move(inForm);
    // Blank lines of OtherHeaders are dropped, so a trailing line break adds no empty header.
    for (std::string& line : SplitLines(mOtherHeaders)) {
        if (!line.empty())
            request.headerLines.push_back(std::move(line));
    }
    request.proxy = mProxy;
    // Logged before sending; Log masks the secret, code, verifier and refresh token in the form.
    Log("Request", "POST " + mTokenURL + "\r\n" + OAuth::FormBody(request.form));
    OAuth::TokenReply reply = OAuth::PostTokenRequest(request, mInterrupted);
    const nlohmann::json document = nlohmann::json::parse(reply.body, nullptr, false);
    // The returned tokens join mSecrets before the Response log below, so that log and any later
    // failure text mask them.
    if (document.is_object()) {
        for (const char* name : {"access_token", "refresh_token", "id_token"}) {
            const auto token = document.find(name);
            if (token != document.end() && token->is_string())
                mSecrets.push_back(token->get<std::string>());
        }
    }
    Log("Response", "HTTP " + std::to_string(reply.status) + "\r\n" + reply.body);
    return reply;
}

void OAuthComponent::OpenBrowser(const std::string& inURL)
{
    // The desktop's default handler for the URL, started directly: no shell sees the URL.
    char program[] = "xdg-open";
    // The argument array needs writable characters, so the URL is copied.
    std::string url = inURL;
    char* arguments[] = {program, url.data(), nullptr};
    // The browser gets none of the process's sockets and files.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Closes every descriptor from 3 up in the child; only standard input, output and error are
    // kept.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    // posix_spawnp looks the program up on PATH; the URL goes as one argument with no shell
    // parsing.
    const int result = posix_spawnp(&pid, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        throw Failure(OAuth::kProtocolError, "The browser could not be opened (xdg-open is missing)");
    // The exit status of the launcher is not examined; its pid is kept only so ReapBrowsers can
    // collect it.
    mBrowsers.push_back(pid);
    Log("Info", "Opened the authorization page in the browser");
}

void OAuthComponent::ReapBrowsers()
{
    // waitpid with WNOHANG gives 0 while the child still runs, so that pid is kept; a reaped pid
    // or an error removes it.
    mBrowsers.erase(std::remove_if(mBrowsers.begin(), mBrowsers.end(),
                                   [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
                    mBrowsers.end());
}

std::string OAuthComponent::Masked(const std::string& inText) const
{
    std::vector<std::string> forms;
    for (const std::string& secret : mSecrets) {
        // Shorter values would hide ordinary words.
        if (secret.size() < 4)
            continue;
        forms.push_back(secret);
        // The form-encoded variant is also masked, since the logged request body carries values
        // encoded, e.g. "a b+c" also appears as "a%20b%2Bc".
        forms.push_back(OAuth::FormEncode(secret));
    }
    return OAuth::MaskSecrets(inText, forms);
}

void OAuthComponent::Log(const char* inType, const std::string& inMessage)
{
    if (mLogLevel < kLogEverything)
        return;
    EventValues values;
    // The level sent is always 3, whatever LogLevel is set to above it.
    values.AddInt(kLogEverything);
    values.AddText(Masked(inMessage));
    values.AddText(inType);
    RaiseEvent(Event::kLog, values);
}

}  // namespace IPWorksKit
