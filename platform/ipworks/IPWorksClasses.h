/*
 * Each class gathers what code templated on a component needs at compile time (the EntryPoints
 * alias, kName, kConfigMethod where the component has one, KindOf) and what a subclass may change
 * at run time (the virtual Fire handlers). DispatchEvent links the two: it turns the id of an
 * EventRecord into a call to one handler and passes that handler's result back as the event's
 * answer. The handle sits in the shared ComponentClass base, so every component's instance is
 * reached the same way through GetKitHandle.
 */
#pragma once

// The kit's component classes as its C++ users hold them. Each class binds the entry points of
// one component (EntryPoints), names it, tells the kind of each property, holds the handle of
// one component instance and declares one virtual handler per event it delivers, answering 0
// by default. The class neither creates nor destroys the instance: GNIPWorksComponent<T> of the
// network library does, through T::EntryPoints, and routes each event to T::DispatchEvent.
//
// A test binds other entry points by deriving a class that redefines EntryPoints (see
// platform/ipworks/testing/IPWorksRecorder.h).

#include "platform/ipworks/IPWorks.h"
#include "platform/ipworks/IPWorksEventRecord.h"
#include "platform/ipworks/IPWorksNumbers.h"

namespace IPWorks {

// The entry points of the linked kit library, one struct per component (HTTPEntryPoints, ...).
#define IPWORKS_LINKED_ENTRY_POINTS(Name)                                                                   \
    struct Name##EntryPoints {                                                                              \
        static void* Create(IPWorksEventCallback inCallback, void* inContext)                               \
        {                                                                                                   \
            return IPWorks_##Name##_Create(inCallback, inContext);                                          \
        }                                                                                                   \
        static int Destroy(void* inHandle) { return IPWorks_##Name##_Destroy(inHandle); }                   \
        static int Set(void* inHandle, int inProperty, int inIndex, const void* inValue, int inLength)      \
        {                                                                                                   \
            return IPWorks_##Name##_Set(inHandle, inProperty, inIndex, inValue, inLength);                  \
        }                                                                                                   \
        static void* Get(void* inHandle, int inProperty, int inIndex, int* outLength, int64_t* outValue)    \
        {                                                                                                   \
            return IPWorks_##Name##_Get(inHandle, inProperty, inIndex, outLength, outValue);                \
        }                                                                                                   \
        static int Do(void* inHandle, int inMethod, int inCount, void** ioValues, int* inLengths,           \
                      int64_t* outResult)                                                                   \
        {                                                                                                   \
            return IPWorks_##Name##_Do(inHandle, inMethod, inCount, ioValues, inLengths, outResult);        \
        }                                                                                                   \
        static const char* GetLastError(void* inHandle) { return IPWorks_##Name##_GetLastError(inHandle); } \
        static int GetLastErrorCode(void* inHandle) { return IPWorks_##Name##_GetLastErrorCode(inHandle); } \
        static int EventText(void* inEntry, int inMode, void* inValue, int inEncoding)                      \
        {                                                                                                   \
            return IPWorks_EvtStr(inEntry, inMode, inValue, inEncoding);                                    \
        }                                                                                                   \
    };

// Expands the macro once per entry of IPWORKS_COMPONENTS, giving HTTPEntryPoints through
// LDAPEntryPoints; each static function forwards its arguments unchanged to that component's kit
// function, and EventText forwards to the one shared IPWorks_EvtStr. A component added to that
// list gets its struct here but still needs its own class below. The macro is undefined right
// after, so its name is free past this header.
IPWORKS_COMPONENTS(IPWORKS_LINKED_ENTRY_POINTS)

#undef IPWORKS_LINKED_ENTRY_POINTS

// What every component class holds: the handle of its instance.
class ComponentClass {
public:
    // Starts with a null handle, which GetKitHandle returns until SetKitHandle sets one.
    ComponentClass() = default;
    // Virtual, so an object of a derived handler class may be deleted through a ComponentClass
    // pointer.
    virtual ~ComponentClass() = default;
    // Copying is deleted, so no copy can leave two objects holding the same handle; derived
    // classes are by the same rule neither copyable nor assignable.
    ComponentClass(const ComponentClass&) = delete;
    ComponentClass& operator=(const ComponentClass&) = delete;

    void* GetKitHandle() const { return mKitHandle; }
    // Stores the pointer as given, with no check; passing nullptr clears it.
    void SetKitHandle(void* inHandle) { mKitHandle = inHandle; }

private:
    void* mKitHandle = nullptr;
};

// Binds the HTTP component with six handlers, whose ids come from HTTPNumbers::Event.
class HTTP : public ComponentClass {
public:
    using EntryPoints = HTTPEntryPoints;
    // Reachable as T::kName from code templated on the class, with no object needed.
    static constexpr const char* kName = "HTTP";
    // Puts HTTPNumbers::Method::kConfig into the class so templated code can name
    // T::kConfigMethod; Ping and DNS below have no such member.
    static constexpr int kConfigMethod = HTTPNumbers::Method::kConfig;
    // Looks the property number up in HTTPNumbers::kProperties through KindOfProperty, so every
    // class answers from its own component's table with the same lookup.
    static ValueKind KindOf(int inProperty) { return KindOfProperty(HTTPNumbers::kProperties, inProperty); }

    // Each handler answers 0 unless overridden; when an override's nonzero result reaches the kit
    // as the callback's answer, the kit aborts the running operation with
    // IPWORKS_ERROR_ABORTED_BY_EVENT.
    virtual int FireConnected(EventRecord&) { return 0; }
    virtual int FireError(EventRecord&) { return 0; }
    virtual int FireRedirect(EventRecord&) { return 0; }
    virtual int FireSSLServerAuthentication(EventRecord&) { return 0; }
    virtual int FireStartTransfer(EventRecord&) { return 0; }
    virtual int FireTransfer(EventRecord&) { return 0; }

    // Not virtual: it is reached as T::DispatchEvent, and it calls the virtual handlers, so an
    // override in a subclass still receives its event whatever static type the dispatcher holds.
    // The handler's result is passed through unchanged.
    int DispatchEvent(EventRecord& ioEvent)
    {
        switch (ioEvent.Id()) {
        case HTTPNumbers::Event::kConnected:
            return FireConnected(ioEvent);
        case HTTPNumbers::Event::kError:
            return FireError(ioEvent);
        case HTTPNumbers::Event::kRedirect:
            return FireRedirect(ioEvent);
        case HTTPNumbers::Event::kSSLServerAuthentication:
            return FireSSLServerAuthentication(ioEvent);
        case HTTPNumbers::Event::kStartTransfer:
            return FireStartTransfer(ioEvent);
        case HTTPNumbers::Event::kTransfer:
            return FireTransfer(ioEvent);
        // An id with no case here is answered with 0, so an event this class has no handler for
        // never aborts an operation.
        default:
            return 0;
        }
    }
};

// Same shape as HTTP for the upload component: five handlers, with FireUploadProgress in place of
// HTTP's connected and start-of-transfer events.
class WebUpload : public ComponentClass {
public:
    using EntryPoints = WebUploadEntryPoints;
    static constexpr const char* kName = "WebUpload";
    static constexpr int kConfigMethod = WebUploadNumbers::Method::kConfig;
    static ValueKind KindOf(int inProperty)
    {
        return KindOfProperty(WebUploadNumbers::kProperties, inProperty);
    }

    virtual int FireError(EventRecord&) { return 0; }
    virtual int FireRedirect(EventRecord&) { return 0; }
    virtual int FireSSLServerAuthentication(EventRecord&) { return 0; }
    virtual int FireTransfer(EventRecord&) { return 0; }
    virtual int FireUploadProgress(EventRecord&) { return 0; }

    // The case labels are WebUploadNumbers ids, not HTTPNumbers ones; each class matches only its
    // own component's table.
    int DispatchEvent(EventRecord& ioEvent)
    {
        switch (ioEvent.Id()) {
        case WebUploadNumbers::Event::kError:
            return FireError(ioEvent);
        case WebUploadNumbers::Event::kRedirect:
            return FireRedirect(ioEvent);
        case WebUploadNumbers::Event::kSSLServerAuthentication:
            return FireSSLServerAuthentication(ioEvent);
        case WebUploadNumbers::Event::kTransfer:
            return FireTransfer(ioEvent);
        case WebUploadNumbers::Event::kUploadProgress:
            return FireUploadProgress(ioEvent);
        default:
            return 0;
        }
    }
};

// Binds the FTP component with nine handlers, the most of any class here.
class FTP : public ComponentClass {
public:
    using EntryPoints = FTPEntryPoints;
    static constexpr const char* kName = "FTP";
    static constexpr int kConfigMethod = FTPNumbers::Method::kConfig;
    static ValueKind KindOf(int inProperty) { return KindOfProperty(FTPNumbers::kProperties, inProperty); }

    virtual int FireConnectionStatus(EventRecord&) { return 0; }
    virtual int FireListingEntry(EventRecord&) { return 0; }
    virtual int FireTransferEnd(EventRecord&) { return 0; }
    virtual int FireError(EventRecord&) { return 0; }
    virtual int FireProtocolLine(EventRecord&) { return 0; }
    virtual int FireServerCertificate(EventRecord&) { return 0; }
    virtual int FireTLSStatus(EventRecord&) { return 0; }
    virtual int FireTransferStart(EventRecord&) { return 0; }
    virtual int FireTransferProgress(EventRecord&) { return 0; }

    int DispatchEvent(EventRecord& ioEvent)
    {
        switch (ioEvent.Id()) {
        case FTPNumbers::Event::kConnectionStatus:
            return FireConnectionStatus(ioEvent);
        case FTPNumbers::Event::kListingEntry:
            return FireListingEntry(ioEvent);
        // Three handler names differ from their event names: kEndTransfer goes to FireTransferEnd,
        // kStartTransfer to FireTransferStart and kTransfer to FireTransferProgress; an override
        // must use the handler's name.
        case FTPNumbers::Event::kEndTransfer:
            return FireTransferEnd(ioEvent);
        case FTPNumbers::Event::kError:
            return FireError(ioEvent);
        case FTPNumbers::Event::kProtocolLine:
            return FireProtocolLine(ioEvent);
        case FTPNumbers::Event::kServerCertificate:
            return FireServerCertificate(ioEvent);
        case FTPNumbers::Event::kTLSStatus:
            return FireTLSStatus(ioEvent);
        case FTPNumbers::Event::kStartTransfer:
            return FireTransferStart(ioEvent);
        case FTPNumbers::Event::kTransfer:
            return FireTransferProgress(ioEvent);
        default:
            return 0;
        }
    }
};

// Binds the MIME component, which has one handled event, so its dispatch is a single comparison.
class MIME : public ComponentClass {
public:
    using EntryPoints = MIMEEntryPoints;
    static constexpr const char* kName = "MIME";
    static constexpr int kConfigMethod = MIMENumbers::Method::kConfig;
    static ValueKind KindOf(int inProperty) { return KindOfProperty(MIMENumbers::kProperties, inProperty); }

    virtual int FireError(EventRecord&) { return 0; }

    int DispatchEvent(EventRecord& ioEvent)
    {
        return ioEvent.Id() == MIMENumbers::Event::kError ? FireError(ioEvent) : 0;
    }
};

// Binds the HTML mail component with four handlers, numbered by HTMLMailerNumbers::Event.
class HTMLMailer : public ComponentClass {
public:
    using EntryPoints = HTMLMailerEntryPoints;
    static constexpr const char* kName = "HTMLMailer";
    static constexpr int kConfigMethod = HTMLMailerNumbers::Method::kConfig;
    static ValueKind KindOf(int inProperty)
    {
        return KindOfProperty(HTMLMailerNumbers::kProperties, inProperty);
    }

    virtual int FireError(EventRecord&) { return 0; }
    virtual int FireProtocolLine(EventRecord&) { return 0; }
    virtual int FireServerCertificate(EventRecord&) { return 0; }
    virtual int FireTransfer(EventRecord&) { return 0; }

    int DispatchEvent(EventRecord& ioEvent)
    {
        switch (ioEvent.Id()) {
        case HTMLMailerNumbers::Event::kError:
            return FireError(ioEvent);
        case HTMLMailerNumbers::Event::kProtocolLine:
            return FireProtocolLine(ioEvent);
        case HTMLMailerNumbers::Event::kServerCertificate:
            return FireServerCertificate(ioEvent);
        case HTMLMailerNumbers::Event::kTransfer:
            return FireTransfer(ioEvent);
        default:
            return 0;
        }
    }
};

// Binds the OAuth component; only kLog and kReturnURL have a case, each with its own handler.
class OAuth : public ComponentClass {
public:
    using EntryPoints = OAuthEntryPoints;
    static constexpr const char* kName = "OAuth";
    static constexpr int kConfigMethod = OAuthNumbers::Method::kConfig;
    static ValueKind KindOf(int inProperty) { return KindOfProperty(OAuthNumbers::kProperties, inProperty); }

    virtual int FireLog(EventRecord&) { return 0; }
    virtual int FireReturnURL(EventRecord&) { return 0; }

    int DispatchEvent(EventRecord& ioEvent)
    {
        switch (ioEvent.Id()) {
        case OAuthNumbers::Event::kLog:
            return FireLog(ioEvent);
        case OAuthNumbers::Event::kReturnURL:
            return FireReturnURL(ioEvent);
        default:
            return 0;
        }
    }
};

// Binds the WebSocket component with five handlers, numbered by WebSocketNumbers::Event.
class WebSocket : public ComponentClass {
public:
    using EntryPoints = WebSocketEntryPoints;
    static constexpr const char* kName = "WebSocket";
    static constexpr int kConfigMethod = WebSocketNumbers::Method::kConfig;
    static ValueKind KindOf(int inProperty)
    {
        return KindOfProperty(WebSocketNumbers::kProperties, inProperty);
    }

    virtual int FireConnected(EventRecord&) { return 0; }
    virtual int FireDataIn(EventRecord&) { return 0; }
    virtual int FireDisconnected(EventRecord&) { return 0; }
    virtual int FireError(EventRecord&) { return 0; }
    virtual int FireServerCertificate(EventRecord&) { return 0; }

    int DispatchEvent(EventRecord& ioEvent)
    {
        switch (ioEvent.Id()) {
        case WebSocketNumbers::Event::kConnected:
            return FireConnected(ioEvent);
        case WebSocketNumbers::Event::kDataIn:
            return FireDataIn(ioEvent);
        case WebSocketNumbers::Event::kDisconnected:
            return FireDisconnected(ioEvent);
        case WebSocketNumbers::Event::kError:
            return FireError(ioEvent);
        case WebSocketNumbers::Event::kServerCertificate:
            return FireServerCertificate(ioEvent);
        default:
            return 0;
        }
    }
};

// Binds the UDP port component; only data-in and error events reach a handler.
class UDPPort : public ComponentClass {
public:
    using EntryPoints = UDPPortEntryPoints;
    static constexpr const char* kName = "UDPPort";
    static constexpr int kConfigMethod = UDPPortNumbers::Method::kConfig;
    static ValueKind KindOf(int inProperty)
    {
        return KindOfProperty(UDPPortNumbers::kProperties, inProperty);
    }

    virtual int FireDataIn(EventRecord&) { return 0; }
    virtual int FireError(EventRecord&) { return 0; }

    int DispatchEvent(EventRecord& ioEvent)
    {
        switch (ioEvent.Id()) {
        case UDPPortNumbers::Event::kDataIn:
            return FireDataIn(ioEvent);
        case UDPPortNumbers::Event::kError:
            return FireError(ioEvent);
        default:
            return 0;
        }
    }
};

// Binds the Ping component. It has no kConfigMethod, so code that names T::kConfigMethod does not
// compile for it, and no handlers: its non-virtual DispatchEvent answers 0 to every id, so none of
// its events can abort an operation.
class Ping : public ComponentClass {
public:
    using EntryPoints = PingEntryPoints;
    static constexpr const char* kName = "Ping";
    static ValueKind KindOf(int inProperty) { return KindOfProperty(PingNumbers::kProperties, inProperty); }

    int DispatchEvent(EventRecord&) { return 0; }
};

// Binds the DNS component with the same shape as Ping: no kConfigMethod, no handlers and a
// DispatchEvent that answers 0 to every id.
class DNS : public ComponentClass {
public:
    using EntryPoints = DNSEntryPoints;
    static constexpr const char* kName = "DNS";
    static ValueKind KindOf(int inProperty) { return KindOfProperty(DNSNumbers::kProperties, inProperty); }

    int DispatchEvent(EventRecord&) { return 0; }
};

// Binds the LDAP component with seven handlers, numbered by LDAPNumbers::Event.
class LDAP : public ComponentClass {
public:
    using EntryPoints = LDAPEntryPoints;
    static constexpr const char* kName = "LDAP";
    static constexpr int kConfigMethod = LDAPNumbers::Method::kConfig;
    static ValueKind KindOf(int inProperty) { return KindOfProperty(LDAPNumbers::kProperties, inProperty); }

    virtual int FireConnectionStatus(EventRecord&) { return 0; }
    virtual int FireStatus(EventRecord&) { return 0; }
    virtual int FireError(EventRecord&) { return 0; }
    virtual int FireResult(EventRecord&) { return 0; }
    virtual int FireSearchComplete(EventRecord&) { return 0; }
    virtual int FireSearchEntry(EventRecord&) { return 0; }
    virtual int FireServerCertificate(EventRecord&) { return 0; }

    int DispatchEvent(EventRecord& ioEvent)
    {
        switch (ioEvent.Id()) {
        case LDAPNumbers::Event::kConnectionStatus:
            return FireConnectionStatus(ioEvent);
        case LDAPNumbers::Event::kStatus:
            return FireStatus(ioEvent);
        case LDAPNumbers::Event::kError:
            return FireError(ioEvent);
        case LDAPNumbers::Event::kResult:
            return FireResult(ioEvent);
        case LDAPNumbers::Event::kSearchComplete:
            return FireSearchComplete(ioEvent);
        case LDAPNumbers::Event::kSearchEntry:
            return FireSearchEntry(ioEvent);
        case LDAPNumbers::Event::kServerCertificate:
            return FireServerCertificate(ioEvent);
        // As in the other switches, an unlisted id answers 0 and lets the operation go on.
        default:
            return 0;
        }
    }
};

}  // namespace IPWorks
