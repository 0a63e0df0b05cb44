/*
 * Drives one LDAP session over the OpenLDAP client. Property setters fill the endpoint, DN,
 * password and search limits. Bind and Search open the connection on demand through Connect;
 * Search then polls the server's replies, raising SearchEntry for each entry and SearchComplete at
 * the end. Connect and CheckCertificate decide whether a TLS connection is kept, with the
 * ServerCertificate event able to overturn a refusal. mAttributes holds only the entry of the
 * latest SearchEntry and is what the attribute properties index. mInterrupted is set by Interrupt
 * and read by Search between polls.
 */
#include "platform/ipworks/ldap/KitLdapComponent.h"

#include "platform/ipworks/KitBoundedValue.h"

#include <ldap.h>

#include <chrono>
#include <limits>

namespace IPWorksKit {

namespace {

namespace Event = IPWorks::LDAPNumbers::Event;

// How long one wait for the server's next message lasts, so that interrupts and the time
// limit are seen in time.
constexpr long kPollMicroseconds = 50 * 1000;

// Owns a pointer for one scope and hands it to Free at the end, so every return path below
// releases what OpenLDAP allocated. A null pointer is left alone.
template <class T, void (*Free)(T*)>
struct Freed {
    T* value;
    ~Freed()
    {
        if (value != nullptr)
            Free(value);
    }
};

void FreeMessage(LDAPMessage* inMessage)
{
    ldap_msgfree(inMessage);
}

void FreeText(char* inText)
{
    ldap_memfree(inText);
}

}  // namespace

LdapComponent::LdapComponent(const ComponentSetup& inSetup) : Component(inSetup)
{
    // With InterruptImmediately an interrupt also drops the connection; otherwise only the
    // search is abandoned and the connection stays usable.
    GetSettings().AddBool("InterruptImmediately", mInterruptImmediately);
    GetSettings().AddText("TrustedCertificateFile", mEndpoint.trustedCertificateFile);
    GetSettings().AddBool("VerifyServerCertificate", mVerifyServerCertificate);
    // Timeout, in seconds, bounds connecting, each synchronous call on the handle and the wait for
    // a bind's reply.
    GetSettings().AddInt("Timeout", mEndpoint.timeoutSeconds);
}

LdapComponent::~LdapComponent() = default;

const ComponentTable<LdapComponent>& LdapComponent::Table()
{
    using C = LdapComponent;
    namespace P = IPWorks::LDAPNumbers::Property;
    namespace M = IPWorks::LDAPNumbers::Method;
    using Text = const std::string&;
    static const ComponentTable<C> sTable(
        {
            IntProperty<C>(P::kAttributeCount, nullptr, &C::GetAttributeCount),
            PropertyEntry<C>{P::kAttributeName, IPWorks::ValueKind::kText, nullptr,
                             [](C& c, int i) {
                                 // Read-only and indexed. An index out of range fails through
                                 // GetAttributeName and reads as empty text.
                                 return PropertyValue{c.GetAttributeName(i), 0};
                             }},
            PropertyEntry<C>{P::kAttributeValue, IPWorks::ValueKind::kText, nullptr,
                             [](C& c, int i) {
                                 return PropertyValue{c.GetAttributeValue(i), 0};
                             }},
            IntProperty<C>(P::kConnected, nullptr, [](C& c) { return c.IsConnected() ? 1 : 0; }),
            TextProperty<C>(
                P::kDN, [](C& c, Text v) { return c.mDN = v, c.Succeed(); }, [](C& c) { return c.mDN; }),
            IntProperty<C>(
                P::kLDAPVersion,
                [](C& c, int v) { return SetBounded(c, c.mEndpoint.version, v, 2, 3, "LDAP version"); },
                [](C& c) { return c.mEndpoint.version; }),
            // Write-only: the password is never read back.
            TextProperty<C>(
                P::kPassword, [](C& c, Text v) { return c.mPassword = v, c.Succeed(); }, nullptr),
            IntProperty<C>(
                P::kSearchScope, [](C& c, int v) { return SetBounded(c, c.mScope, v, 0, 2, "search scope"); },
                [](C& c) { return c.mScope; }),
            IntProperty<C>(
                P::kSearchSizeLimit,
                [](C& c, int v) {
                    // 0 is the lowest value allowed and means no limit. The limit is passed to the
                    // server and checked again in Search.
                    return SetBounded(c, c.mSizeLimit, v, 0, std::numeric_limits<int>::max(), "size limit");
                },
                [](C& c) { return c.mSizeLimit; }),
            TextProperty<C>(
                P::kServerName, [](C& c, Text v) { return c.mEndpoint.server = v, c.Succeed(); },
                [](C& c) { return c.mEndpoint.server; }),
            IntProperty<C>(
                P::kServerPort,
                [](C& c, int v) { return SetBounded(c, c.mEndpoint.port, v, 1, 65535, "port"); },
                [](C& c) { return c.mEndpoint.port; }),
            IntProperty<C>(
                P::kSSLStartMode,
                [](C& c, int v) {
                    // The value is checked into a local first, so a rejected mode leaves the
                    // current LdapTls untouched. Values 1 to 3 are cast straight to LdapTls.
                    int mode = 0;
                    const int result = SetBounded(c, mode, v, 1, 3, "TLS mode");
                    if (result == IPWORKS_OK)
                        c.mEndpoint.tls = static_cast<LdapTls>(mode);
                    return result;
                },
                [](C& c) { return static_cast<int>(c.mEndpoint.tls); }),
            IntProperty<C>(
                P::kTimeLimit,
                [](C& c, int v) { return SetBounded(c, c.mTimeLimit, v, 0, 86400, "time limit"); },
                [](C& c) { return c.mTimeLimit; }),
        },
        {
            {M::kBind, [](C& c, MethodCall&) { return c.Bind(); }},
            ConfigMethod<C>(M::kConfig),
            {M::kMethod12,
             [](C& c, MethodCall&) {
                 // Only sets the flag that a running Search reads between polls. With no search
                 // running, the next Search clears the flag again.
                 c.Interrupt();
                 return int(IPWORKS_OK);
             },
             true},
            {M::kSearch, [](C& c, MethodCall& call) { return c.Search(call.Text(0)); }},
            {M::kUnbind, [](C& c, MethodCall&) { return c.Unbind(); }},
        });
    return sTable;
}

std::string LdapComponent::GetAttributeName(int inIndex)
{
    // One index is one value, not one attribute. An attribute with values a and b fills two
    // indexes, as (name, a) and ("", b).
    if (inIndex < 0 || inIndex >= GetAttributeCount()) {
        Fail(IPWORKS_ERROR_INVALID_VALUE, "LDAP: the entry has no attribute " + std::to_string(inIndex));
        return std::string();
    }
    return mAttributes[static_cast<std::size_t>(inIndex)].first;
}

std::string LdapComponent::GetAttributeValue(int inIndex)
{
    if (inIndex < 0 || inIndex >= GetAttributeCount()) {
        Fail(IPWORKS_ERROR_INVALID_VALUE, "LDAP: the entry has no attribute " + std::to_string(inIndex));
        return std::string();
    }
    return mAttributes[static_cast<std::size_t>(inIndex)].second;
}

// Raises ConnectionStatus with the outcome, and ServerCertificate on TLS connections.
int LdapComponent::Connect()
{
    // An open connection is reused as it is, and no second ConnectionStatus or ServerCertificate
    // event is raised for it.
    if (mConnection.IsOpen())
        return IPWORKS_OK;
    if (mEndpoint.server.empty())
        return Fail(kLdapConnectionRefused, "LDAP: no server to connect to");
    std::string error;
    int result = mConnection.Open(mEndpoint, mVerifyServerCertificate, error);
    // On a plain connection, or with VerifyServerCertificate off, a failed open is reported
    // exactly as Open returned it.
    if (mEndpoint.tls != LdapTls::kNone) {
        // A refused certificate looks like any failed connection: only a second attempt without
        // the check tells them apart.
        if (result == IPWORKS_OK) {
            result = CheckCertificate(false);
        } else if (mVerifyServerCertificate) {
            const int checked = CheckCertificate(true);
            // kLdapTlsFailed from the retry means the server could not be reached even without the
            // check, so the first failure's code and text are kept.
            if (checked != kLdapTlsFailed)
                result = checked;
        }
    }
    // An abort from the certificate event skips ConnectionStatus entirely.
    if (result == IPWORKS_ERROR_ABORTED_BY_EVENT)
        return FailAbortedByEvent();
    if (result == kLdapCertificateRefused)
        error = "LDAP: the certificate of " + mEndpoint.server + " was refused";
    else if (result == IPWORKS_OK)
        error.clear();
    // ConnectionStatus carries the final code and either a greeting or the error text. An event
    // answer other than 0 also drops a connection that did succeed.
    EventValues values;
    values.AddInt(result);
    values.AddText(result == IPWORKS_OK ? "Connected to " + mEndpoint.server : error);
    if (RaiseEvent(Event::kConnectionStatus, values) != 0) {
        mConnection.Close();
        return FailAbortedByEvent();
    }
    return result == IPWORKS_OK ? Succeed() : Fail(result, error);
}

// After a connection that passed the check, or (inRefused) one that failed: that one is retried
// without the check to show the certificate, and the event may then accept it.
int LdapComponent::CheckCertificate(bool inRefused)
{
    // Open closes the failed attempt's handle and replaces it with one that checks nothing, so the
    // certificate can be read. If the event accepts the certificate, this unchecked connection is
    // the one kept.
    if (inRefused) {
        std::string ignored;
        if (mConnection.Open(mEndpoint, false, ignored) != IPWORKS_OK)
            return kLdapTlsFailed;  // not the certificate: the connection itself failed
    }
    const ServerCertificate certificate = mConnection.PeerCertificate();
    EventValues values;
    values.AddBytes(certificate.encoded);
    values.AddText(certificate.subject);
    values.AddText(certificate.issuer);
    values.AddText(inRefused ? CertificateProblem(certificate, PresentedCertificates(mEndpoint), mEndpoint)
                             : "OK");
    // AddInt gives the index of the accept flag, which is read back after the event so the handler
    // can overturn the default: 1 after a passed check, 0 after a refused one.
    const int accept = values.AddInt(inRefused ? 0 : 1);
    const int answer = RaiseEvent(Event::kServerCertificate, values);
    if (answer != 0 || values.IntAt(accept) == 0) {
        mConnection.Close();  // before any credentials are sent
        return answer != 0 ? int(IPWORKS_ERROR_ABORTED_BY_EVENT) : int(kLdapCertificateRefused);
    }
    return IPWORKS_OK;
}

// Raises one of the result events with message id, DN, code and text in that order. It returns the
// event's answer, where non-zero means abort.
int LdapComponent::RaiseResult(int inEvent, int inMessageId, const std::string& inDN, int inCode,
                               const std::string& inText)
{
    EventValues values;
    values.AddInt(inMessageId);
    values.AddText(inDN);
    values.AddInt(inCode);
    values.AddText(inText);
    return RaiseEvent(inEvent, values);
}

// A DN with an empty password is an unauthenticated bind (RFC 4513), which servers accept
// without checking anything: it is refused rather than reported as a successful logon.
int LdapComponent::Bind()
{
    if (!mDN.empty() && mPassword.empty())
        return Fail(LDAP_INVALID_CREDENTIALS, "LDAP: a bind name without a password is refused");
    const int connected = Connect();
    if (connected != IPWORKS_OK)
        return connected;
    // The credentials point into mPassword itself. A simple bind sends the password as given.
    berval credentials{static_cast<ber_len_t>(mPassword.size()), const_cast<char*>(mPassword.data())};
    int messageId = 0;
    int code = ldap_sasl_bind(mConnection.Handle(), mDN.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr,
                              nullptr, &messageId);
    std::string message;
    if (code == LDAP_SUCCESS) {
        LDAPMessage* reply = nullptr;
        timeval timeout{mEndpoint.timeoutSeconds, 0};
        // Waits at most the endpoint's time-out for the whole reply. A return of 0 means no reply
        // in time and below 0 a failed connection; both become LDAP codes so one path reports
        // them.
        const int kind = ldap_result(mConnection.Handle(), messageId, LDAP_MSG_ALL, &timeout, &reply);
        Freed<LDAPMessage, FreeMessage> freed{reply};
        if (kind <= 0) {
            code = kind == 0 ? LDAP_TIMEOUT : LDAP_SERVER_DOWN;
        } else {
            char* text = nullptr;
            // freeit is 0 because the reply stays owned by freed. code is overwritten with the
            // server's result code.
            ldap_parse_result(mConnection.Handle(), reply, &code, nullptr, &text, nullptr, nullptr, 0);
            Freed<char, FreeText> freedText{text};
            message = text != nullptr ? text : "";
        }
    }
    const std::string description = LdapResultText(code, message);
    // The Result event is raised for every outcome, including a bind that never got a reply,
    // before any failure is returned.
    if (RaiseResult(Event::kResult, messageId, mDN, code, description) != 0)
        return FailAbortedByEvent();
    // A transport failure closes the connection so that the next call opens a new one. It is
    // returned as a kit code rather than the LDAP code.
    if (code == LDAP_SERVER_DOWN || code == LDAP_TIMEOUT) {
        mConnection.Close();
        return Fail(code == LDAP_TIMEOUT ? kLdapTimedOut : kLdapConnectionLost, "LDAP: bind: " + description);
    }
    return code == LDAP_SUCCESS ? Succeed() : Fail(code, description);
}

int LdapComponent::Search(const std::string& inFilter)
{
    // A stale interrupt from before this call is cleared. The previous entry's attributes are
    // dropped even if the connection then fails.
    mInterrupted.store(false);
    mAttributes.clear();
    const int connected = Connect();
    if (connected != IPWORKS_OK)
        return connected;
    int messageId = 0;
    // Null attributes with attrsonly 0 ask for every user attribute with its values. An empty
    // filter passes null, which leaves the filter to the library's default.
    const int started = ldap_search_ext(mConnection.Handle(), mDN.c_str(), mScope,
                                        inFilter.empty() ? nullptr : inFilter.c_str(), nullptr, 0, nullptr,
                                        nullptr, nullptr, mSizeLimit, &messageId);
    if (started != LDAP_SUCCESS)
        return Fail(started, "LDAP: search: " + LdapResultText(started, std::string()));
    // The server enforces the time limit too, but a server that stops answering must not hold
    // the caller longer than it.
    using Clock = std::chrono::steady_clock;
    // Computed even when there is no time limit, but checked only when mTimeLimit is above 0. For
    // example, 30 gives a deadline 30 s after the search started.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(mTimeLimit);
    int entries = 0;
    for (;;) {
        if (mInterrupted.load())
            return StopSearch(messageId, kLdapInterrupted, "LDAP: the search was interrupted");
        if (mTimeLimit > 0 && Clock::now() >= deadline)
            return StopSearch(messageId, LDAP_TIMELIMIT_EXCEEDED,
                              LdapResultText(LDAP_TIMELIMIT_EXCEEDED, ""));
        LDAPMessage* message = nullptr;
        // Each wait lasts 50 ms, so an interrupt or the deadline is noticed at most about that
        // late. A wait that returns 0 simply loops.
        timeval poll{0, kPollMicroseconds};
        // LDAP_MSG_ONE takes one message at a time. Any kind other than an entry or the final
        // result, such as a search reference, is freed and skipped.
        const int kind = ldap_result(mConnection.Handle(), messageId, LDAP_MSG_ONE, &poll, &message);
        Freed<LDAPMessage, FreeMessage> freed{message};
        if (kind < 0) {
            mConnection.Close();
            return Fail(kLdapConnectionLost, "LDAP: the connection was lost during the search");
        }
        // With a limit of 3, the fourth entry ends the search with SIZELIMIT_EXCEEDED before it is
        // delivered, so exactly 3 SearchEntry events are raised.
        if (kind == LDAP_RES_SEARCH_ENTRY) {
            // The server should have stopped at the limit itself.
            if (mSizeLimit > 0 && ++entries > mSizeLimit)
                return StopSearch(messageId, LDAP_SIZELIMIT_EXCEEDED,
                                  LdapResultText(LDAP_SIZELIMIT_EXCEEDED, ""));
            // An event answer other than 0 abandons the operation on the server but keeps the
            // connection, and raises no SearchComplete.
            if (DeliverEntry(messageId, message) != 0) {
                ldap_abandon_ext(mConnection.Handle(), messageId, nullptr, nullptr);
                return FailAbortedByEvent();
            }
        } else if (kind == LDAP_RES_SEARCH_RESULT) {
            // The final result message ends the loop. Its code decides success, and SearchComplete
            // is raised with it.
            return FinishSearch(messageId, message);
        }
    }
}

int LdapComponent::DeliverEntry(int inMessageId, void* inEntry)
{
    LDAP* handle = mConnection.Handle();
    auto* entry = static_cast<LDAPMessage*>(inEntry);
    // The previous entry's attributes are replaced, so during the SearchEntry event the attribute
    // properties show this entry.
    mAttributes.clear();
    BerElement* position = nullptr;
    for (char* name = ldap_first_attribute(handle, entry, &position); name != nullptr;
         name = ldap_next_attribute(handle, entry, position)) {
        Freed<char, FreeText> freedName{name};
        berval** values = ldap_get_values_len(handle, entry, name);
        for (int i = 0; values != nullptr && values[i] != nullptr; ++i)
            mAttributes.emplace_back(i == 0 ? name : "", std::string(values[i]->bv_val, values[i]->bv_len));
        ldap_value_free_len(values);
    }
    // The 0 leaves the buffer, which belongs to the entry, for ldap_msgfree to release.
    ber_free(position, 0);
    // The DN is read after the attributes. An entry without a DN is reported with empty text.
    char* dn = ldap_get_dn(handle, entry);
    Freed<char, FreeText> freedDN{dn};
    EventValues values;
    values.AddInt(inMessageId);
    values.AddText(dn != nullptr ? dn : "");
    return RaiseEvent(Event::kSearchEntry, values);
}

int LdapComponent::FinishSearch(int inMessageId, void* inResult)
{
    // code starts as LDAP_OTHER, so a result that cannot be parsed is not taken for success.
    int code = LDAP_OTHER;
    char* text = nullptr;
    ldap_parse_result(mConnection.Handle(), static_cast<LDAPMessage*>(inResult), &code, nullptr, &text,
                      nullptr, nullptr, 0);
    Freed<char, FreeText> freedText{text};
    const std::string description = LdapResultText(code, text != nullptr ? text : "");
    if (RaiseResult(Event::kSearchComplete, inMessageId, mDN, code, description) != 0)
        return FailAbortedByEvent();
    return code == LDAP_SUCCESS ? Succeed() : Fail(code, description);
}

int LdapComponent::StopSearch(int inMessageId, int inCode, const std::string& inText)
{
    // The server is told to stop the operation in every case. Only an interrupt with
    // InterruptImmediately also drops the connection; a time or size limit never does.
    ldap_abandon_ext(mConnection.Handle(), inMessageId, nullptr, nullptr);
    if (inCode == kLdapInterrupted && mInterruptImmediately)
        mConnection.Close();
    if (RaiseResult(Event::kSearchComplete, inMessageId, mDN, inCode, inText) != 0)
        return FailAbortedByEvent();
    return Fail(inCode, inText);
}

int LdapComponent::Unbind()
{
    // Succeeds even when no connection is open.
    mConnection.Close();
    return Succeed();
}

}  // namespace IPWorksKit
