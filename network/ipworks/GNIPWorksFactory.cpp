/*
 * Creates the network implementations over the classes of the IPWorks kit. Every creator first
 * calls LoadKitLibrary and then builds its implementation on the matching kit class. Most creators
 * return a raw pointer from new, while OAuth2 and DNS come back in a std::unique_ptr. The load
 * state is shared by all creators, and the destructor unloads the library only if a load finished.
 */
#include "network/ipworks/GNIPWorksFactory.h"

#include "network/GNDNSImp.h"
#include "network/ipworks/GNIPWorksDNSImp.h"
#include "network/ipworks/GNIPWorksHTTPCreation.h"
#include "network/ipworks/GNIPWorksLdapConnectionImp.h"
#include "network/ipworks/GNIPWorksMultipartFormImp.h"
#include "network/ipworks/GNIPWorksOAuth2Imp.h"
#include "network/ipworks/GNIPWorksPingImp.h"
#include "network/ipworks/GNIPWorksSendEmailImp.h"
#include "network/ipworks/GNIPWorksUDPClientImp.h"
#include "network/ipworks/GNIPWorksUDPServerImp.h"
#include "network/ipworks/GNIPWorksUnavailable.h"
#include "network/ipworks/GNIPWorksWebSocketImp.h"
#include "network/ipworks/PNMacIPWorksHTTPConnectionTestImp.h"
#include "platform/ipworks/IPWorksClasses.h"

GNIPWorksFactory::GNIPWorksFactory(const GPathName& inKitLibraryFolder, const GNIPWorksKitLoader& inLoader)
    : mKitLibraryFolder(inKitLibraryFolder), mLoader(inLoader)
{}

GNIPWorksFactory::~GNIPWorksFactory()
{
    // mLoaded is set only after a load that returned, so a load that threw leaves nothing to
    // unload.
    if (mLoaded)
        mLoader.unload();
}

// A checked flag under a lock rather than std::call_once: a load that throws must leave the
// factory unloaded and ready to try again, which call_once does not do reliably everywhere.
void GNIPWorksFactory::LoadKitLibrary()
{
    // This acquire pairs with the release store below, so a thread that sees true here also sees
    // everything the load did.
    if (mLoaded.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(mLoadMutex);
    // This second check is needed because another thread may have finished the load while this one
    // waited for the lock. A relaxed load is enough here, since the mutex already orders it.
    if (mLoaded.load(std::memory_order_relaxed))
        return;
    // If this throws, the store below is skipped and lock_guard releases the mutex, so the next
    // creator tries the load again.
    mLoader.load(mKitLibraryFolder);
    mLoaded.store(true, std::memory_order_release);
}

GNLdapConnectionImp* GNIPWorksFactory::CreateLdapConnection()
{
    LoadKitLibrary();
    // The library is loaded before the component is built, so no component object is ever made
    // without the kit loaded.
    return new GNIPWorksLdapConnectionImp<IPWorks::LDAP>();
}

GNSendEmailImp* GNIPWorksFactory::CreateSendEmail(int inMode)
{
    LoadKitLibrary();
    return new GNIPWorksSendEmailImp<IPWorks::HTMLMailer>(inMode);
}

GNHTTPImp* GNIPWorksFactory::CreateHTTP(bool inMime, bool inAcceptAnyCertificate)
{
    LoadKitLibrary();
    // GNIPWorksCreateHTTP picks the multipart implementation or the plain one according to inMime.
    return GNIPWorksCreateHTTP<IPWorks::HTTP, IPWorks::WebUpload>(inMime, inAcceptAnyCertificate);
}

GNMultipartFormImp* GNIPWorksFactory::CreateMultipartForm()
{
    LoadKitLibrary();
    return new GNIPWorksMultipartFormImp();
}

std::unique_ptr<GNOAuth2Imp> GNIPWorksFactory::CreateOAuth2(const GString& inAuthorizationURL,
                                                            const GString& inTokenURL,
                                                            const GString& inClientID,
                                                            const std::optional<GString>& inClientSecret)
{
    LoadKitLibrary();
    return std::make_unique<GNIPWorksOAuth2Imp>(inAuthorizationURL, inTokenURL, inClientID, inClientSecret);
}

GNWebSocketImp* GNIPWorksFactory::CreateWebSocket(bool inAcceptAnyCertificate)
{
    LoadKitLibrary();
    return new GNIPWorksWebSocketImp<IPWorks::WebSocket>(inAcceptAnyCertificate);
}

GNUDPClientImp* GNIPWorksFactory::CreateUDPClient(GNUDPClient* inOwner, int inLocalPort,
                                                  const GBuffer& inRemoteHost, int inRemotePort,
                                                  GNUDPClientListener* inListener)
{
    LoadKitLibrary();
    return new GNIPWorksUDPClientImp<IPWorks::UDPPort>(inOwner, inLocalPort, inRemoteHost, inRemotePort,
                                                       inListener);
}

GNUDPServerImp* GNIPWorksFactory::CreateUDPServer(GNUDPServerListener* inListener)
{
    LoadKitLibrary();
    return new GNIPWorksUDPServerImp<IPWorks::UDPPort>(inListener);
}

GNPingImp* GNIPWorksFactory::CreatePing()
{
    LoadKitLibrary();
    return new GNIPWorksPingImp<IPWorks::Ping>();
}

std::unique_ptr<GNDNSImp> GNIPWorksFactory::CreateDNS()
{
    LoadKitLibrary();
    // DNS is returned as a std::unique_ptr, unlike most of the creators here.
    return std::make_unique<GNIPWorksDNSImp<IPWorks::DNS>>();
}

PNMacHTTPConnectionTestImp* GNIPWorksFactory::CreateHTTPConnectionTest()
{
    LoadKitLibrary();
    return new PNMacIPWorksHTTPConnectionTestImp<IPWorks::HTTP>();
}
