#pragma once

#include "network/GNOAuth2Imp.h"
#include "network/ipworks/GNIPWorksComponent.h"
#include "platform/ipworks/IPWorksClasses.h"

#include <optional>
#include <string>

// OAuth 2 authorization over the kit's OAuth component: the kit runs the browser, the loopback
// redirect receiver and the token requests; this class answers the browser's redirect with the
// success or failure page, forwards the kit's log with secrets masked and turns the token
// response into a token record.
class GNIPWorksOAuth2Imp : public GNOAuth2Imp, public GNIPWorksComponent<IPWorks::OAuth> {
public:
    GNIPWorksOAuth2Imp(const GString& inAuthorizationURL, const GString& inTokenURL,
                       const GString& inClientID, const std::optional<GString>& inClientSecret);

    void SetKitProperty50(int32 inValue) override;
    void SetSuccessPageHTML(const GString& inHTML) override;
    void SetFailurePageHTML(const GString& inHTML) override;
    void SetFailurePageHandler(FailurePageHandler inHandler) override;
    void SetBrowserResponseTimeout(uint64 inSeconds) override;
    void SetLogHandler(LogHandler inHandler) override;
    void SetProxy(const GString& inServer, const GString& inUser, const GString& inPassword,
                  int32 inPort) override;
    GNOAuth2Token GetAccessToken(const GString& inScope) override;
    GNOAuth2Token RefreshAccessToken(const GString& inRefreshToken, const GString& inScope) override;
    // From another thread: ends the running token operation (GNErrorID::kCanceledByClient); while
    // none runs it does nothing.
    void Interrupt() override;

    // Throws the mapped GNException when the kit's last call failed.
    void CheckLastError();

protected:
    int FireReturnURL(IPWorks::EventRecord& ioEvent) override;
    int FireLog(IPWorks::EventRecord& ioEvent) override;

private:
    GNOAuth2Token RequestToken(const GString& inRefreshToken, const GString& inScope);
    [[noreturn]] void ThrowKitError(int32 inKitCode);
    void Log(const GString& inLine);

    std::string mSuccessPage;
    std::string mFailurePage;
    FailurePageHandler mFailurePageHandler;
    LogHandler mLogHandler;
};
