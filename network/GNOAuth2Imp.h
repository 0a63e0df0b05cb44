#pragma once

#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"

#include <functional>

// An OAuth 2 access token as the token endpoint granted it.
struct GNOAuth2Token {
    GString accessToken;
    GString tokenType;  // always "Bearer"
    int64 expiry = 0;   // microseconds since 1970-01-01 00:00 UTC
    GString refreshToken;
    GString scope;
};

// OAuth 2 authorization: the interactive authorization in the user's browser and the refresh of
// a token. The token operations throw GNException.
class GNOAuth2Imp {
public:
    // Produces the page the browser shows after a refused authorization (error, description).
    using FailurePageHandler = std::function<GString(const GString& inError, const GString& inDescription)>;
    // Receives protocol log lines, secrets masked.
    using LogHandler = std::function<void(const GString& inLine)>;

    GNOAuth2Imp() = default;
    virtual ~GNOAuth2Imp() = default;
    GNOAuth2Imp(const GNOAuth2Imp&) = delete;
    GNOAuth2Imp& operator=(const GNOAuth2Imp&) = delete;

    virtual void SetKitProperty50(int32 inValue) = 0;
    virtual void SetSuccessPageHTML(const GString& inHTML) = 0;
    virtual void SetFailurePageHTML(const GString& inHTML) = 0;
    virtual void SetFailurePageHandler(FailurePageHandler inHandler) = 0;
    virtual void SetBrowserResponseTimeout(uint64 inSeconds) = 0;
    virtual void SetLogHandler(LogHandler inHandler) = 0;
    virtual void SetProxy(const GString& inServer, const GString& inUser, const GString& inPassword,
                          int32 inPort) = 0;
    virtual GNOAuth2Token GetAccessToken(const GString& inScope) = 0;
    virtual GNOAuth2Token RefreshAccessToken(const GString& inRefreshToken, const GString& inScope) = 0;
    // Stops a running token operation.
    virtual void Interrupt() = 0;
};
