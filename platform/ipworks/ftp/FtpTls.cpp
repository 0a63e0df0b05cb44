/*
 * Builds the OpenSSL client context for FTP over TLS, keeps the sessions servers hand out so data
 * connections can resume them, and describes a peer's certificate and negotiated session.
 * FtpTlsSessions stores itself in the context's extra-data slot and registers Remember as the
 * new-session callback, so OpenSSL reaches the collector from any connection made with that
 * context. Remember keeps up to eight resumable sessions, oldest first, and ForNextConnection
 * hands out a copy of the newest one. The context must outlive the collector, whose destructor
 * unhooks itself from it.
 */
#include "platform/ipworks/ftp/FtpTls.h"

#include "platform/ipworks/ftp/FtpResultCodes.h"

#include <boost/asio/ip/address.hpp>

#include <openssl/bio.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace IPWorksKit {

namespace {

struct ProtocolBit {
    int bits;
    int version;
};

// A server hands out two tickets after a full TLS 1.3 handshake and one after each resumption:
// more than this few are never needed.
constexpr std::size_t kMostFreshSessions = 8;

// Ascending version order matters: ApplyProtocols takes the first match as the minimum and the
// last as the maximum.
constexpr ProtocolBit kProtocolBits[] = {
    {0xC0, TLS1_VERSION},
    {0x300, TLS1_1_VERSION},
    {0xC00, TLS1_2_VERSION},
    {0x3000, TLS1_3_VERSION},
};

void ApplyProtocols(SSL_CTX* ioContext, int inEnabled)
{
    if (inEnabled == 0)
        return;
    // Only the bounds are set, so versions between them are allowed too: 0xC0 | 0x3000 gives TLS
    // 1.0 through 1.3, including 1.1 and 1.2.
    int lowest = 0;
    int highest = 0;
    for (const ProtocolBit& entry : kProtocolBits) {
        if ((inEnabled & entry.bits) == 0)
            continue;
        if (lowest == 0)
            lowest = entry.version;
        highest = entry.version;
    }
    // Bits were given but none matched a known version, e.g. 0x1.
    if (lowest == 0)
        throw FtpFailure(FtpCode::kTlsHandshake, "No TLS version is enabled (SSLEnabledProtocols)");
    SSL_CTX_set_min_proto_version(ioContext, lowest);
    SSL_CTX_set_max_proto_version(ioContext, highest);
}

void ApplyCiphers(SSL_CTX* ioContext, const std::string& inSuites)
{
    if (inSuites.empty())
        return;
    // Either list may hold the names; one of them must take something.
    const bool classic = SSL_CTX_set_cipher_list(ioContext, inSuites.c_str()) == 1;
    // Both calls always run, so each list takes whatever names it accepts:
    // "TLS_AES_128_GCM_SHA256" fails the classic list but succeeds here.
    const bool modern = SSL_CTX_set_ciphersuites(ioContext, inSuites.c_str()) == 1;
    if (!classic && !modern)
        throw FtpFailure(FtpCode::kTlsHandshake, "No usable cipher suite in: " + inSuites);
}

// The context's slot for its FtpTlsSessions (its application data is Boost.Asio's).
int SessionsIndex()
{
    // The index is allocated once per process, on first use; function-local static initialization
    // is thread-safe.
    static const int sIndex = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return sIndex;
}

std::string NameText(X509_NAME* inName)
{
    if (inName == nullptr)
        return std::string();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || X509_NAME_print_ex(bio.get(), inName, 0, XN_FLAG_RFC2253) < 0)
        return std::string();
    char* data = nullptr;
    // The memory BIO's data has no terminating null, so the returned length bounds the copy.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

bool NamesHost(X509* inCertificate, const std::string& inHost)
{
    if (IsAddressLiteral(inHost))
        return X509_check_ip_asc(inCertificate, inHost.c_str(), 0) == 1;
    return X509_check_host(inCertificate, inHost.data(), inHost.size(), 0, nullptr) == 1;
}

}  // namespace

std::unique_ptr<boost::asio::ssl::context> MakeFtpTlsContext(const FtpTlsOptions& inOptions)
{
    auto context = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
    boost::system::error_code ignored;
    context->set_default_verify_paths(ignored);
    // Verified, but not enforced here: the certificate event decides (see the header).
    context->set_verify_mode(boost::asio::ssl::verify_none);
    // The sessions go to FtpTlsSessions, never to a cache that other log-ons could draw from.
    SSL_CTX_set_session_cache_mode(context->native_handle(),
                                   SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    ApplyProtocols(context->native_handle(), inOptions.enabledProtocols);
    ApplyCiphers(context->native_handle(), inOptions.cipherSuites);
    return context;
}

FtpTlsSessions::FtpTlsSessions(SSL_CTX* ioContext) : mContext(ioContext)
{
    // Remember is static and has only the SSL pointer, so it finds this object through the slot.
    SSL_CTX_set_ex_data(mContext, SessionsIndex(), this);
    SSL_CTX_sess_set_new_cb(mContext, &FtpTlsSessions::Remember);
}

FtpTlsSessions::~FtpTlsSessions()
{
    // Unhooking before freeing keeps a later handshake on the context from calling into a
    // destroyed collector.
    SSL_CTX_sess_set_new_cb(mContext, nullptr);
    SSL_CTX_set_ex_data(mContext, SessionsIndex(), nullptr);
    for (SSL_SESSION* session : mFresh)
        SSL_SESSION_free(session);
    SSL_SESSION_free(mOffered);
    SSL_SESSION_free(mHandedOut);
}

SSL_SESSION* FtpTlsSessions::ForNextConnection()
{
    // Promotes the newest fresh session to offered. With none fresh, the last offered one is
    // handed out again.
    if (!mFresh.empty()) {
        SSL_SESSION_free(mOffered);
        mOffered = mFresh.back();
        mFresh.pop_back();
    }
    // Freeing the previous copy invalidates the pointer returned by the last call.
    SSL_SESSION_free(mHandedOut);
    mHandedOut = mOffered != nullptr ? SSL_SESSION_dup(mOffered) : nullptr;
    return mHandedOut;
}

// OpenSSL calls this for each session a server hands out; 1 keeps the reference it gives.
int FtpTlsSessions::Remember(SSL* inTls, SSL_SESSION* inSession)
{
    auto* sessions =
        static_cast<FtpTlsSessions*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(inTls), SessionsIndex()));
    // Returning 0 leaves the session's reference with OpenSSL, so nothing is stored.
    if (sessions == nullptr || SSL_SESSION_is_resumable(inSession) == 0)
        return 0;
    if (sessions->mFresh.size() == kMostFreshSessions) {
        // Entries are appended, so the front is the oldest and is dropped to make room.
        SSL_SESSION_free(sessions->mFresh.front());
        sessions->mFresh.erase(sessions->mFresh.begin());
    }
    sessions->mFresh.push_back(inSession);
    return 1;
}

FtpCertificate DescribePeerCertificate(SSL* inTls, const std::string& inHost)
{
    FtpCertificate result;
    std::unique_ptr<X509, decltype(&X509_free)> certificate(SSL_get1_peer_certificate(inTls), &X509_free);
    if (!certificate) {
        result.status = "The server sent no certificate";
        return result;
    }
    unsigned char* der = nullptr;
    // With der null, i2d_X509 allocates the buffer, which is freed once copied.
    const int length = i2d_X509(certificate.get(), &der);
    if (length > 0) {
        result.der.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
        OPENSSL_free(der);
    }
    result.subject = NameText(X509_get_subject_name(certificate.get()));
    result.issuer = NameText(X509_get_issuer_name(certificate.get()));
    // OpenSSL records the chain verdict even under verify_none, which is what lets the certificate
    // event decide.
    const long verdict = SSL_get_verify_result(inTls);
    // A chain error takes precedence; the host name is checked only for a trusted chain.
    if (verdict != X509_V_OK)
        result.status = X509_verify_cert_error_string(verdict);
    else if (!NamesHost(certificate.get(), inHost))
        result.status = "The certificate does not name the host " + inHost;
    else
        result.status = "OK";
    return result;
}

std::string DescribeTlsSession(SSL* inTls)
{
    // The cipher name can be null when no session is established.
    const char* cipher = SSL_get_cipher_name(inTls);
    return std::string(SSL_get_version(inTls)) + " " + (cipher != nullptr ? cipher : "");
}

bool IsAddressLiteral(const std::string& inHost)
{
    boost::system::error_code error;
    boost::asio::ip::make_address(inHost, error);
    return !error;
}

}  // namespace IPWorksKit
