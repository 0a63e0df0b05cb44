/*
 * Opens and closes the OpenLDAP connection behind LdapConnection, and explains certificate
 * failures that OpenLDAP reports only as a failed connect. Open sets the version and time-outs,
 * and for TLS the verify mode and trust file. It then connects, runs StartTLS where asked, and
 * maps failures to the kit's codes. When a check fails, PresentedCertificates makes a separate
 * connection with its own TLS handshake to collect the server's chain. CertificateProblem then
 * verifies the certificate against that chain with OpenSSL to name the reason.
 */
#include "platform/ipworks/ldap/KitLdapConnection.h"

#include "base/BrokenPipeSignalHold.h"
#include "platform/ipworks/KitCertificateText.h"

#include <ldap.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace IPWorksKit {

namespace {

std::string ServerMessage(LDAP* inHandle)
{
    // The diagnostic text comes from the library, so it is copied before ldap_memfree releases it.
    char* message = nullptr;
    ldap_get_option(inHandle, LDAP_OPT_DIAGNOSTIC_MESSAGE, &message);
    std::string text = message != nullptr ? message : "";
    ldap_memfree(message);
    return text;
}

std::string Address(const LdapEndpoint& inEndpoint)
{
    // Any colon marks an IPv6 literal, which needs brackets in the URL. Server ::1 on port 636
    // gives [::1]:636, and server example on port 389 gives example:389.
    const bool ipv6 = inEndpoint.server.find(':') != std::string::npos;
    return (ipv6 ? "[" + inEndpoint.server + "]" : inEndpoint.server) + ":" + std::to_string(inEndpoint.port);
}

// The trusted certificates: the given file, else OpenSSL's system store (Debian's CA bundle).
std::string TrustedFile(const LdapEndpoint& inEndpoint)
{
    return inEndpoint.trustedCertificateFile.empty() ? X509_get_default_cert_file()
                                                     : inEndpoint.trustedCertificateFile;
}

int SetTlsOptions(LDAP* ioHandle, const LdapEndpoint& inEndpoint, bool inVerify)
{
    // DEMAND fails the handshake on a bad certificate. NEVER skips the check and is used for the
    // retry that only reads the certificate.
    const int require = inVerify ? LDAP_OPT_X_TLS_DEMAND : LDAP_OPT_X_TLS_NEVER;
    const std::string trusted = TrustedFile(inEndpoint);
    const int newContext = 0;
    // NEWCTX comes last because the TLS options above take effect only in the new context it
    // creates for this handle. The value 0 makes it a client context.
    if (ldap_set_option(ioHandle, LDAP_OPT_X_TLS_REQUIRE_CERT, &require) != LDAP_OPT_SUCCESS
        || ldap_set_option(ioHandle, LDAP_OPT_X_TLS_CACERTFILE, trusted.c_str()) != LDAP_OPT_SUCCESS
        || ldap_set_option(ioHandle, LDAP_OPT_X_TLS_NEWCTX, &newContext) != LDAP_OPT_SUCCESS)
        return LDAP_LOCAL_ERROR;
    return LDAP_SUCCESS;
}

// OpenLDAP checks the certificate of a connection to "localhost" against the machine's own name
// (in its canonical form) instead.
std::string NameCheckedByOpenLdap(const std::string& inServer)
{
    // The buffer is zero-filled and gethostname gets one byte less than its size, so the name
    // stays terminated even when it is truncated.
    char name[256] = "";
    if (strcasecmp(inServer.c_str(), "localhost") != 0 || gethostname(name, sizeof name - 1) != 0
        || name[0] == '\0')
        return inServer;
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    std::string canonical = name;
    // If no canonical name can be found, the short host name is used as it is.
    if (getaddrinfo(name, nullptr, &hints, &found) == 0) {
        if (found != nullptr && found->ai_canonname != nullptr)
            canonical = found->ai_canonname;
        freeaddrinfo(found);
    }
    return canonical;
}

using X509Pointer = std::unique_ptr<X509, decltype(&X509_free)>;

X509Pointer ParsedCertificate(const std::string& inEncoded)
{
    // d2i_X509 advances the pointer it is given, so a local copy is passed. Bytes that do not
    // parse give a null pointer.
    const auto* bytes = reinterpret_cast<const unsigned char*>(inEncoded.data());
    return X509Pointer(d2i_X509(nullptr, &bytes, static_cast<long>(inEncoded.size())), &X509_free);
}

bool IsIPAddressText(const std::string& inHost)
{
    // Large enough for the binary form of either family. The parsed address itself is not needed.
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, inHost.c_str(), address) == 1
           || inet_pton(AF_INET6, inHost.c_str(), address) == 1;
}

// A plain connection to the endpoint, ready for a TLS handshake: after StartTLS's go-ahead where
// TLS starts on the open connection. Its socket, or -1.
int OpenForHandshake(LDAP* ioHandle, const LdapEndpoint& inEndpoint)
{
    // The same time-out bounds connecting, synchronous operations and, further down, each blocking
    // socket read and write.
    const timeval timeout{inEndpoint.timeoutSeconds, 0};
    if (ldap_set_option(ioHandle, LDAP_OPT_PROTOCOL_VERSION, &inEndpoint.version) != LDAP_OPT_SUCCESS
        || ldap_set_option(ioHandle, LDAP_OPT_NETWORK_TIMEOUT, &timeout) != LDAP_OPT_SUCCESS
        || ldap_set_option(ioHandle, LDAP_OPT_TIMEOUT, &timeout) != LDAP_OPT_SUCCESS
        || ldap_connect(ioHandle) != LDAP_SUCCESS)
        return -1;
    // For StartTLS the server's go-ahead is awaited in plain text. An implicit-TLS endpoint skips
    // this step, and the handshake starts straight on the plain socket.
    if (inEndpoint.tls == LdapTls::kStartTls) {
        char* oid = nullptr;
        berval* data = nullptr;
        const int result =
            ldap_extended_operation_s(ioHandle, LDAP_EXOP_START_TLS, nullptr, nullptr, nullptr, &oid, &data);
        ldap_memfree(oid);
        ber_bvfree(data);
        if (result != LDAP_SUCCESS)
            return -1;
    }
    int descriptor = -1;
    if (ldap_get_option(ioHandle, LDAP_OPT_DESC, &descriptor) != LDAP_OPT_SUCCESS || descriptor < 0)
        return -1;
    // The handshake below waits on the socket itself, each step within the time-out.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return descriptor;
}

// The peer's certificates of a handshake on the socket, which checks nothing: only read.
std::vector<std::string> HandshakeCertificates(int inDescriptor, const std::string& inServer)
{
    std::vector<std::string> certificates;
    // A fresh context with no trust store and no verify setting, so the handshake completes
    // whatever the certificate. A failure at any step returns an empty list.
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                              &SSL_CTX_free);
    if (!context)
        return certificates;
    std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(context.get()), &SSL_free);
    if (!tls || SSL_set_fd(tls.get(), inDescriptor) != 1)
        return certificates;
    // Server name indication is sent only for host names, since TLS does not allow an IP address
    // there.
    if (!IsIPAddressText(inServer))
        SSL_set_tlsext_host_name(tls.get(), inServer.c_str());
    if (SSL_connect(tls.get()) != 1)
        return certificates;
    // On the client side this chain includes the server's own certificate along with any it sent.
    STACK_OF(X509)* chain = SSL_get_peer_cert_chain(tls.get());
    for (int i = 0; chain != nullptr && i < sk_X509_num(chain); ++i)
        certificates.push_back(CertificateDERBytes(sk_X509_value(chain, i)));
    return certificates;
}

int KitCodeOf(int inLdapCode)
{
    // Only three codes are translated: an unreachable server, a time-out and a connect error. Any
    // other LDAP code passes through unchanged.
    switch (inLdapCode) {
    case LDAP_SERVER_DOWN:
        return kLdapConnectionRefused;
    case LDAP_TIMEOUT:
        return kLdapTimedOut;
    case LDAP_CONNECT_ERROR:
        return kLdapTlsFailed;
    default:
        return inLdapCode;
    }
}

}  // namespace

std::string LdapResultText(int inCode, const std::string& inServerMessage)
{
    // The library's text for the code, followed by ": " and the server's diagnostic when there is
    // one.
    std::string text = ldap_err2string(inCode);
    if (!inServerMessage.empty())
        text += ": " + inServerMessage;
    return text;
}

int LdapConnection::Open(const LdapEndpoint& inEndpoint, bool inVerify, std::string& outError)
{
    // Any earlier handle is released first, so a failed Open always leaves the connection closed.
    Close();
    // Only implicit TLS uses ldaps. StartTLS begins as plain ldap and is upgraded further down.
    const std::string scheme = inEndpoint.tls == LdapTls::kImplicit ? "ldaps://" : "ldap://";
    if (ldap_initialize(&mHandle, (scheme + Address(inEndpoint)).c_str()) != LDAP_SUCCESS) {
        mHandle = nullptr;
        outError = "LDAP: \"" + inEndpoint.server + "\" is not a server name";
        return kLdapConnectionRefused;
    }
    const timeval timeout{inEndpoint.timeoutSeconds, 0};
    int result = LDAP_SUCCESS;
    // Referrals are turned off, so no operation follows the server's referrals to another server.
    if (ldap_set_option(mHandle, LDAP_OPT_PROTOCOL_VERSION, &inEndpoint.version) != LDAP_OPT_SUCCESS
        || ldap_set_option(mHandle, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) != LDAP_OPT_SUCCESS
        || ldap_set_option(mHandle, LDAP_OPT_NETWORK_TIMEOUT, &timeout) != LDAP_OPT_SUCCESS
        || ldap_set_option(mHandle, LDAP_OPT_TIMEOUT, &timeout) != LDAP_OPT_SUCCESS)
        result = LDAP_PARAM_ERROR;
    if (result == LDAP_SUCCESS && inEndpoint.tls != LdapTls::kNone)
        result = SetTlsOptions(mHandle, inEndpoint, inVerify);
    if (result == LDAP_SUCCESS)
        result = ldap_connect(mHandle);
    if (result == LDAP_SUCCESS && inEndpoint.tls == LdapTls::kStartTls)
        result = ldap_start_tls_s(mHandle, nullptr, nullptr);
    // 0 means connected. Every later failure reads the server's diagnostic before Close discards
    // the handle.
    if (result == LDAP_SUCCESS)
        return 0;
    const std::string message = ServerMessage(mHandle);
    outError = "LDAP: cannot connect to " + Address(inEndpoint) + ": " + LdapResultText(result, message);
    Close();
    return KitCodeOf(result);
}

void LdapConnection::Close()
{
    if (mHandle != nullptr)
        ldap_unbind_ext_s(mHandle, nullptr, nullptr);
    mHandle = nullptr;
}

ServerCertificate LdapConnection::PeerCertificate() const
{
    ServerCertificate certificate;
    berval der{0, nullptr};
    // No handle, a failed option call or no TLS peer certificate leaves every field empty.
    if (mHandle == nullptr || ldap_get_option(mHandle, LDAP_OPT_X_TLS_PEERCERT, &der) != LDAP_OPT_SUCCESS
        || der.bv_val == nullptr)
        return certificate;
    certificate.encoded.assign(der.bv_val, der.bv_len);
    // The DER bytes are copied before the library's buffer is freed. Subject and issuer stay empty
    // if the bytes do not parse.
    ber_memfree(der.bv_val);
    const X509Pointer parsed = ParsedCertificate(certificate.encoded);
    if (parsed) {
        certificate.subject = CertificateNameText(X509_get_subject_name(parsed.get()));
        certificate.issuer = CertificateNameText(X509_get_issuer_name(parsed.get()));
    }
    return certificate;
}

std::vector<std::string> PresentedCertificates(const LdapEndpoint& inEndpoint)
{
    const travok::BrokenPipeSignalHold hold;
    LDAP* handle = nullptr;
    // Always plain ldap, since OpenForHandshake runs the TLS handshake itself on the socket, after
    // StartTLS where the endpoint uses it.
    if (ldap_initialize(&handle, ("ldap://" + Address(inEndpoint)).c_str()) != LDAP_SUCCESS)
        return {};
    std::vector<std::string> certificates;
    const int descriptor = OpenForHandshake(handle, inEndpoint);
    if (descriptor >= 0) {
        certificates = HandshakeCertificates(descriptor, inEndpoint.server);
        // What OpenLDAP would say at the unbind must not go out on a connection it no longer speaks.
        shutdown(descriptor, SHUT_RDWR);
    }
    // Frees the handle whenever initialization succeeded, whether or not the handshake did.
    ldap_unbind_ext_s(handle, nullptr, nullptr);
    return certificates;
}

std::string CertificateProblem(const ServerCertificate& inCertificate,
                               const std::vector<std::string>& inPresented, const LdapEndpoint& inEndpoint)
{
    // This check only explains a refusal; its answer changes no connection.
    const X509Pointer certificate = ParsedCertificate(inCertificate.encoded);
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            &X509_STORE_CTX_free);
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> untrusted(
        sk_X509_new_null(), [](STACK_OF(X509) * inStack) { sk_X509_free(inStack); });
    if (!certificate || !store || !context || !untrusted)
        return "the server sent no certificate that could be read";
    // Only a way to the trusted certificates, never trusted themselves.
    std::vector<X509Pointer> presented;
    for (const std::string& encoded : inPresented) {
        presented.push_back(ParsedCertificate(encoded));
        // Certificates that do not parse are left out. The vector keeps the parsed ones alive
        // while the stack points at them.
        if (presented.back())
            sk_X509_push(untrusted.get(), presented.back().get());
    }
    // Loads the same trust file the connection was set to use, so both checks start from the same
    // roots.
    X509_STORE_load_file(store.get(), TrustedFile(inEndpoint).c_str());
    X509_STORE_CTX_init(context.get(), store.get(), certificate.get(), untrusted.get());
    // The name checked is the one OpenLDAP would check, not the one given, so this verdict matches
    // OpenLDAP's.
    const std::string checkedName = NameCheckedByOpenLdap(inEndpoint.server);
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(parameters, X509_PURPOSE_SSL_SERVER);
    // Text that parses as an IP address is checked as an address; only other text is checked as a
    // host name.
    if (X509_VERIFY_PARAM_set1_ip_asc(parameters, checkedName.c_str()) != 1)
        X509_VERIFY_PARAM_set1_host(parameters, checkedName.c_str(), 0);
    // Passing here means the refusal had some other cause, and the text says so instead of giving
    // a certificate error.
    if (X509_verify_cert(context.get()) == 1)
        return "the TLS library refused it, although it chains to a trusted certificate and names "
               + checkedName;
    const int error = X509_STORE_CTX_get_error(context.get());
    std::string problem = X509_verify_cert_error_string(error);
    // The note is added only when the localhost substitution changed the name. It says which name
    // the certificate was checked against.
    if (error == X509_V_ERR_HOSTNAME_MISMATCH && checkedName != inEndpoint.server)
        problem += ": OpenLDAP checks a connection to \"" + inEndpoint.server
                   + "\" against this machine's name \"" + checkedName
                   + "\", which the certificate does not name";
    return problem;
}

}  // namespace IPWorksKit
