#pragma once

#include "platform/ipworks/KitServerCertificate.h"

#include <string>
#include <vector>

typedef struct ldap LDAP;

namespace IPWorksKit {

// How an LDAP connection is protected: TLS from the first byte (ldaps), TLS started on the open
// connection (StartTLS) or none.
enum class LdapTls : int {
    kImplicit = 1,
    kStartTls = 2,
    kNone = 3,
};

struct LdapEndpoint {
    std::string server;
    int port = 389;
    int version = 3;
    LdapTls tls = LdapTls::kNone;
    std::string trustedCertificateFile;  // empty: the system's trust store
    int timeoutSeconds = 30;
};

// One connection to an LDAP server through OpenLDAP's client library.
class LdapConnection {
public:
    LdapConnection() = default;
    ~LdapConnection() { Close(); }
    LdapConnection(const LdapConnection&) = delete;
    LdapConnection& operator=(const LdapConnection&) = delete;

    // Connects (and starts TLS). With inVerify the server's certificate must chain to the trusted
    // certificates and name the server. Returns 0, or a kit code with its text in outError.
    int Open(const LdapEndpoint& inEndpoint, bool inVerify, std::string& outError);
    void Close();

    bool IsOpen() const { return mHandle != nullptr; }
    LDAP* Handle() const { return mHandle; }
    // The server's certificate of a TLS connection (empty fields without TLS).
    ServerCertificate PeerCertificate() const;

private:
    LDAP* mHandle = nullptr;
};

// The certificates the server presents in its TLS handshake (DER, its own first), read on a
// connection of their own: OpenLDAP gives only the server's own certificate, and a server sends
// those of the authorities between it and the trusted one with it. Empty when none could be read.
std::vector<std::string> PresentedCertificates(const LdapEndpoint& inEndpoint);

// What is wrong with a certificate that the connection refused, in OpenSSL's words ("self-signed
// certificate", "hostname mismatch", ...), judged against the endpoint's trusted certificates,
// with the certificates the server presented as the way to them, and the name that OpenLDAP
// checks (for "localhost" the machine's own name, which the text then names).
std::string CertificateProblem(const ServerCertificate& inCertificate,
                               const std::vector<std::string>& inPresented, const LdapEndpoint& inEndpoint);

// Kit codes of the LDAP component besides the LDAP result codes (RFC 4511) it passes on.
enum LdapKitCode : int {
    kLdapInterrupted = 10004,
    kLdapConnectionLost = 10053,
    kLdapTimedOut = 10060,
    kLdapConnectionRefused = 10061,
    kLdapTlsFailed = 270,
    kLdapCertificateRefused = 271,
};

// The description of an LDAP result: the library's text, and the server's message after ": ".
std::string LdapResultText(int inCode, const std::string& inServerMessage);

}  // namespace IPWorksKit
