#include "platform/ipworks/ldap/KitLdapConnection.h"

#include "platform/ipworks/KitCertificateText.h"

#include <ldap.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <netdb.h>
#include <strings.h>
#include <unistd.h>

#include <memory>

namespace IPWorksKit {

namespace {

std::string ServerMessage(LDAP* inHandle)
{
    char* message = nullptr;
    ldap_get_option(inHandle, LDAP_OPT_DIAGNOSTIC_MESSAGE, &message);
    std::string text = message != nullptr ? message : "";
    ldap_memfree(message);
    return text;
}

std::string Address(const LdapEndpoint& inEndpoint)
{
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
    const int require = inVerify ? LDAP_OPT_X_TLS_DEMAND : LDAP_OPT_X_TLS_NEVER;
    const std::string trusted = TrustedFile(inEndpoint);
    const int newContext = 0;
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
    char name[256] = "";
    if (strcasecmp(inServer.c_str(), "localhost") != 0 || gethostname(name, sizeof name - 1) != 0
        || name[0] == '\0')
        return inServer;
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    std::string canonical = name;
    if (getaddrinfo(name, nullptr, &hints, &found) == 0) {
        if (found != nullptr && found->ai_canonname != nullptr)
            canonical = found->ai_canonname;
        freeaddrinfo(found);
    }
    return canonical;
}

int KitCodeOf(int inLdapCode)
{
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
    std::string text = ldap_err2string(inCode);
    if (!inServerMessage.empty())
        text += ": " + inServerMessage;
    return text;
}

int LdapConnection::Open(const LdapEndpoint& inEndpoint, bool inVerify, std::string& outError)
{
    Close();
    const std::string scheme = inEndpoint.tls == LdapTls::kImplicit ? "ldaps://" : "ldap://";
    if (ldap_initialize(&mHandle, (scheme + Address(inEndpoint)).c_str()) != LDAP_SUCCESS) {
        mHandle = nullptr;
        outError = "LDAP: \"" + inEndpoint.server + "\" is not a server name";
        return kLdapConnectionRefused;
    }
    const timeval timeout{inEndpoint.timeoutSeconds, 0};
    int result = LDAP_SUCCESS;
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
    if (mHandle == nullptr || ldap_get_option(mHandle, LDAP_OPT_X_TLS_PEERCERT, &der) != LDAP_OPT_SUCCESS
        || der.bv_val == nullptr)
        return certificate;
    certificate.encoded.assign(der.bv_val, der.bv_len);
    ber_memfree(der.bv_val);
    const auto* bytes = reinterpret_cast<const unsigned char*>(certificate.encoded.data());
    std::unique_ptr<X509, decltype(&X509_free)> parsed(
        d2i_X509(nullptr, &bytes, static_cast<long>(certificate.encoded.size())), &X509_free);
    if (parsed) {
        certificate.subject = CertificateNameText(X509_get_subject_name(parsed.get()));
        certificate.issuer = CertificateNameText(X509_get_issuer_name(parsed.get()));
    }
    return certificate;
}

std::string CertificateProblem(const ServerCertificate& inCertificate, const LdapEndpoint& inEndpoint)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(inCertificate.encoded.data());
    std::unique_ptr<X509, decltype(&X509_free)> certificate(
        d2i_X509(nullptr, &bytes, static_cast<long>(inCertificate.encoded.size())), &X509_free);
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            &X509_STORE_CTX_free);
    if (!certificate || !store || !context)
        return "the server sent no certificate that could be read";
    X509_STORE_load_file(store.get(), TrustedFile(inEndpoint).c_str());
    X509_STORE_CTX_init(context.get(), store.get(), certificate.get(), nullptr);
    const std::string checkedName = NameCheckedByOpenLdap(inEndpoint.server);
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(parameters, X509_PURPOSE_SSL_SERVER);
    if (X509_VERIFY_PARAM_set1_ip_asc(parameters, checkedName.c_str()) != 1)
        X509_VERIFY_PARAM_set1_host(parameters, checkedName.c_str(), 0);
    if (X509_verify_cert(context.get()) == 1)
        return "the TLS library refused it, although it chains to a trusted certificate and names "
               + checkedName;
    const int error = X509_STORE_CTX_get_error(context.get());
    std::string problem = X509_verify_cert_error_string(error);
    if (error == X509_V_ERR_HOSTNAME_MISMATCH && checkedName != inEndpoint.server)
        problem += ": OpenLDAP checks a connection to \"" + inEndpoint.server
                   + "\" against this machine's name \"" + checkedName
                   + "\", which the certificate does not name";
    return problem;
}

}  // namespace IPWorksKit
