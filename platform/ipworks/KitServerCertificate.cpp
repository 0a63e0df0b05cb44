/*
 * Sets up and reads OpenSSL's check of a server's certificate for the kit's TLS connections.
 * PrepareVerification configures a context before the handshake. Afterwards
 * DescribeServerCertificate copies the peer certificate, its names and the verify result.
 * MarkAccepted stores a mark in the connection's ex data, and IsAccepted reads it on later uses of
 * the same connection.
 */
#include "platform/ipworks/KitServerCertificate.h"

#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace IPWorksKit {

namespace {

// Where a connection carries the mark of its accepted certificate.
int AcceptedIndex()
{
    // A function-local static, so the index is allocated once, on first use, and shared by every
    // connection.
    static const int sIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return sIndex;
}

// Any non-null pointer marks a connection.
char sAcceptedMark;

std::string NameText(const X509_NAME* inName)
{
    // Prints the name in RFC 2253 form into a memory buffer; a missing name or a failed print
    // gives an empty text.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || inName == nullptr || X509_NAME_print_ex(bio.get(), inName, 0, XN_FLAG_RFC2253) < 0)
        return std::string();
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

void PrepareVerification(void* ioContext, const std::string& inHost)
{
    SSL_CTX* context = static_cast<SSL_CTX*>(ioContext);
    if (SSL_CTX_set_default_verify_paths(context) != 1)
        throw std::runtime_error("OpenSSL could not load the system's trust store");
    X509_VERIFY_PARAM* parameters = SSL_CTX_get0_param(context);
    // A wildcard matches only as the whole leftmost label, so a pattern such as "w*.example.com"
    // matches no name.
    X509_VERIFY_PARAM_set_hostflags(parameters, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // An address is checked against the certificate's IP entries, a name against its DNS names.
    if (X509_VERIFY_PARAM_set1_ip_asc(parameters, inHost.c_str()) != 1
        && X509_VERIFY_PARAM_set1_host(parameters, inHost.c_str(), inHost.size()) != 1)
        throw std::runtime_error("OpenSSL refused the host name " + inHost);
}

ServerCertificate DescribeServerCertificate(void* inConnection)
{
    SSL* connection = static_cast<SSL*>(inConnection);
    ServerCertificate description;
    // The get1 call returns a reference the caller owns, released here by X509_free.
    std::unique_ptr<X509, decltype(&X509_free)> certificate(SSL_get1_peer_certificate(connection),
                                                            &X509_free);
    if (!certificate) {
        description.status = "The server sent no certificate";
        return description;
    }
    unsigned char* encoded = nullptr;
    // Given a null output pointer, i2d_X509 allocates the DER buffer; on failure it stays null and
    // OPENSSL_free does nothing.
    const int length = i2d_X509(certificate.get(), &encoded);
    if (length > 0)
        description.encoded.assign(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
    OPENSSL_free(encoded);
    description.subject = NameText(X509_get_subject_name(certificate.get()));
    description.issuer = NameText(X509_get_issuer_name(certificate.get()));
    // The verdict of the chain and name checks that PrepareVerification set up, kept by OpenSSL
    // after the handshake.
    const long verdict = SSL_get_verify_result(connection);
    description.status = verdict == X509_V_OK ? "OK" : X509_verify_cert_error_string(verdict);
    return description;
}

bool IsAccepted(void* inConnection)
{
    return SSL_get_ex_data(static_cast<SSL*>(inConnection), AcceptedIndex()) != nullptr;
}

void MarkAccepted(void* ioConnection)
{
    SSL_set_ex_data(static_cast<SSL*>(ioConnection), AcceptedIndex(), &sAcceptedMark);
}

}  // namespace IPWorksKit
