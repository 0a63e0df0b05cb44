#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"

#include <memory>
#include <optional>

// The interfaces of the implementation objects the factory makes, and what their creators take.
class GNLdapConnectionImp;
class GNSendEmailImp;
class GNHTTPImp;
class GNMultipartFormImp;
class GNOAuth2Imp;
class GNWebSocketImp;
class GNUDPClient;
class GNUDPClientImp;
class GNUDPClientListener;
class GNUDPServerImp;
class GNUDPServerListener;
class GNPingImp;
class GNDNSImp;
class PNMacHTTPConnectionTestImp;

// The process-wide factory through which every front object of the network library obtains its
// implementation object. It exists while the library is started (GNInitialize). Each creator
// returns a new object that the caller owns; failures are GNExceptions.
class GNFactory {
public:
    GNFactory() = default;
    virtual ~GNFactory();
    GNFactory(const GNFactory&) = delete;
    GNFactory& operator=(const GNFactory&) = delete;

    virtual GNLdapConnectionImp* CreateLdapConnection() = 0;
    // inMode 1 asks for a secured connection.
    virtual GNSendEmailImp* CreateSendEmail(int inMode) = 0;
    // inMime: Post sends a multipart upload instead of a plain body.
    virtual GNHTTPImp* CreateHTTP(bool inMime, bool inAcceptAnyCertificate) = 0;
    virtual GNMultipartFormImp* CreateMultipartForm() = 0;
    virtual std::unique_ptr<GNOAuth2Imp> CreateOAuth2(const GString& inAuthorizationURL,
                                                      const GString& inTokenURL, const GString& inClientID,
                                                      const std::optional<GString>& inClientSecret) = 0;
    virtual GNWebSocketImp* CreateWebSocket(bool inAcceptAnyCertificate) = 0;
    virtual GNUDPClientImp* CreateUDPClient(GNUDPClient* inOwner, int inLocalPort,
                                            const GBuffer& inRemoteHost, int inRemotePort,
                                            GNUDPClientListener* inListener) = 0;
    virtual GNUDPServerImp* CreateUDPServer(GNUDPServerListener* inListener) = 0;
    virtual GNPingImp* CreatePing() = 0;
    virtual std::unique_ptr<GNDNSImp> CreateDNS() = 0;
    virtual PNMacHTTPConnectionTestImp* CreateHTTPConnectionTest() = 0;

    // The process-wide factory; null while the library is not started.
    static GNFactory* GetInstance();
    // Deletes the current factory, if any, and installs the given one (null allowed).
    static void SetInstance(GNFactory* inFactory);
};
