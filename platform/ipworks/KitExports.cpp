// The kit library's exported entry points: one set per component, and IPWorks_EvtStr.
// A component that is built replaces UnavailableComponent with its own class here.

#include "platform/ipworks/IPWorks.h"
#include "platform/ipworks/KitEventValues.h"
#include "platform/ipworks/KitFacade.h"
#include "platform/ipworks/KitUnavailableComponent.h"
#include "platform/ipworks/dns/KitDNSComponent.h"
#include "platform/ipworks/ftp/FtpComponent.h"
#include "platform/ipworks/http/KitHTTPComponent.h"
#include "platform/ipworks/http/KitWebUploadComponent.h"
#include "platform/ipworks/ldap/KitLdapComponent.h"
#include "platform/ipworks/mail/KitHTMLMailer.h"
#include "platform/ipworks/mime/KitMIME.h"
#include "platform/ipworks/oauth/KitOAuth.h"
#include "platform/ipworks/ping/KitPingComponent.h"
#include "platform/ipworks/udp/KitUDPPortComponent.h"
#include "platform/ipworks/websocket/KitWebSocketComponent.h"

// Each line expands to seven C entry points, IPWorks_<Name>_Create, _Destroy, _Set, _Get, _Do,
// _GetLastError and _GetLastErrorCode, built over Facade of that class. The Name text becomes the
// component's name, which prefixes its error messages.
IPWORKS_EXPORT_COMPONENT(HTTP, IPWorksKit::HTTPComponent)
IPWORKS_EXPORT_COMPONENT(WebUpload, IPWorksKit::WebUploadComponent)
IPWORKS_EXPORT_COMPONENT(FTP, IPWorksKit::FtpComponent)
IPWORKS_EXPORT_COMPONENT(MIME, IPWorksKit::MIMEComponent)
IPWORKS_EXPORT_COMPONENT(HTMLMailer, IPWorksKit::HTMLMailerComponent)
IPWORKS_EXPORT_COMPONENT(OAuth, IPWorksKit::OAuthComponent)
IPWORKS_EXPORT_COMPONENT(WebSocket, IPWorksKit::WebSocketComponent)
IPWORKS_EXPORT_COMPONENT(UDPPort, IPWorksKit::UDPPortComponent)
IPWORKS_EXPORT_COMPONENT(Ping, IPWorksKit::PingComponent)
IPWORKS_EXPORT_COMPONENT(DNS, IPWorksKit::DNSComponent)
IPWORKS_EXPORT_COMPONENT(LDAP, IPWorksKit::LdapComponent)

extern "C" IPWORKS_API int IPWorks_EvtStr(void* entry, int mode, void* value, int encoding)
{
    // Shared by all components. The slot to read or write is found through the event being
    // delivered on the calling thread, not through a handle.
    return IPWorksKit::EventText(entry, mode, value, encoding);
}
