#pragma once

#include "platform/ipworks/KitComponent.h"
#include "platform/ipworks/KitTable.h"
#include "platform/ipworks/oauth/KitLoopbackReceiver.h"
#include "platform/ipworks/oauth/KitTokenRequest.h"

#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

namespace IPWorksKit {

// The kit's OAuth 2 client. GetAuthorization with a refresh token set refreshes it at the token
// URL; without one it runs the authorization-code flow: a loopback receiver on "WebServerHost"
// (127.0.0.1 unless set to another loopback address) at a free port, the authorization URL with
// a random state and a PKCE S256 challenge opened in the desktop's default browser (xdg-open,
// no shell), one redirect back within "BrowserResponseTimeout" seconds whose state matches
// (replies with another state are turned away with 400, and the wait goes on), then the code
// exchanged at the token URL. The token response's body is property 48; the
// method's answer (value 0, when given: a non-empty access token came) is the authorization text
// "<type> <token>". A token response with an error status or an "error" member fails with 811
// and the server's error and description.
//
// Events: Log (level, message, log type) at "LogLevel" 3, with the secrets this component knows
// replaced; ReturnURL (path, query, response header lines out, response body out) when the
// redirect arrives, before it is answered.
//
// Interrupt may be called from any thread: it ends the running GetAuthorization with result 301,
// or, when none runs, the next one (before it opens the browser or sends anything). Each
// GetAuthorization uses the interrupt up; "PendingInterrupt=False" forgets one that waits.
//
// Settings: "LogLevel" (0), "BrowserResponseTimeout" (600), "InterruptImmediately" (True),
// "WebServerHost" (127.0.0.1; loopback addresses only), "WebServerPort" (0, a free port),
// "PendingInterrupt" (False; whether an interrupt waits for the next operation).
class OAuthComponent : public Component {
public:
    explicit OAuthComponent(const ComponentSetup& inSetup);
    ~OAuthComponent() override;

    static const ComponentTable<OAuthComponent>& Table();

    // The path the browser is sent back to.
    static constexpr const char* kReturnPath = "/";

private:
    int GetAuthorization(MethodCall& ioCall);
    // From any thread: touches nothing but the interrupt flag.
    int Interrupt();

    // The token response after the authorization in the browser, or after a refresh.
    OAuth::TokenReply Authorize();
    OAuth::TokenReply Refresh();
    OAuth::TokenReply Exchange(std::vector<std::pair<std::string, std::string>> inForm);
    void CheckURL(const std::string& inURL, int inMissingCode, const char* inWhat) const;
    void OpenBrowser(const std::string& inURL);
    void ReapBrowsers();
    // The first redirect that carries inState; others are turned away.
    OAuth::Redirect AwaitRedirect(OAuth::LoopbackReceiver& ioReceiver, const std::string& inState,
                                  OAuth::LoopbackReceiver::Clock::time_point inDeadline);
    // The reply of the redirect event, or the default page.
    void AnswerRedirect(OAuth::LoopbackReceiver& ioReceiver, const std::string& inPath,
                        const std::string& inQuery, bool inAuthorized);
    void Log(const char* inType, const std::string& inMessage);
    std::string Masked(const std::string& inText) const;

    std::string mScope;
    std::string mClientID;
    std::string mClientSecret;
    std::string mOtherHeaders;
    int mProxyAutoDetect = 0;
    OAuth::ProxySettings mProxy;
    int mProxyAuthScheme = 0;
    std::string mRefreshToken;
    std::string mAuthorizationURL;
    std::string mTokenURL;
    std::string mResponseText;
    int mProperty50 = 0;

    int mLogLevel = 0;
    int mBrowserResponseTimeout = 600;
    bool mInterruptImmediately = true;
    std::string mWebServerHost = "127.0.0.1";
    int mWebServerPort = 0;

    std::atomic<bool> mInterrupted{false};
    std::vector<std::string> mSecrets;  // values of the running exchange that logs must not show
    std::vector<pid_t> mBrowsers;
};

}  // namespace IPWorksKit
