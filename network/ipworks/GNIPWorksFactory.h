#pragma once

#include "foundation/core/GPathName.h"
#include "network/GNFactory.h"
#include "network/ipworks/GNIPWorksKitLibrary.h"

#include <atomic>
#include <mutex>

// How a factory loads and unloads the kit library.
struct GNIPWorksKitLoader {
    void (*load)(const GPathName& inFolder);
    void (*unload)();
};

// The factory whose implementations drive the components of the networking kit. Every creator
// first makes sure the kit library is loaded: the load runs once per factory, also when creators
// are called from several threads at once, and a load that throws is tried again by the next
// creator. A factory that loaded the kit unloads it when it is deleted.
class GNIPWorksFactory : public GNFactory {
public:
    explicit GNIPWorksFactory(const GPathName& inKitLibraryFolder,
                              const GNIPWorksKitLoader& inLoader = {&GNIPWorksLoadLibrary,
                                                                    &GNIPWorksUnloadLibrary});
    ~GNIPWorksFactory() override;

    GNLdapConnectionImp* CreateLdapConnection() override;
    GNSendEmailImp* CreateSendEmail(int inMode) override;
    GNHTTPImp* CreateHTTP(bool inMime, bool inAcceptAnyCertificate) override;
    GNMultipartFormImp* CreateMultipartForm() override;
    std::unique_ptr<GNOAuth2Imp> CreateOAuth2(const GString& inAuthorizationURL, const GString& inTokenURL,
                                              const GString& inClientID,
                                              const std::optional<GString>& inClientSecret) override;
    GNWebSocketImp* CreateWebSocket(bool inAcceptAnyCertificate) override;
    GNUDPClientImp* CreateUDPClient(GNUDPClient* inOwner, int inLocalPort, const GBuffer& inRemoteHost,
                                    int inRemotePort, GNUDPClientListener* inListener) override;
    GNUDPServerImp* CreateUDPServer(GNUDPServerListener* inListener) override;
    GNPingImp* CreatePing() override;
    std::unique_ptr<GNDNSImp> CreateDNS() override;
    PNMacHTTPConnectionTestImp* CreateHTTPConnectionTest() override;

private:
    void LoadKitLibrary();

    GPathName mKitLibraryFolder;
    GNIPWorksKitLoader mLoader;
    std::mutex mLoadMutex;
    std::atomic<bool> mLoaded{false};
};
