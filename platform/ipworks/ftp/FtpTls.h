#pragma once

#include <boost/asio/ssl/context.hpp>

#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <vector>

namespace IPWorksKit {

struct FtpTlsOptions {
    // Protocol bits as the kit's users know them: 0xC0 TLS 1.0, 0x300 TLS 1.1, 0xC00 TLS 1.2,
    // 0x3000 TLS 1.3; 0 leaves OpenSSL's defaults.
    int enabledProtocols = 0;
    // OpenSSL cipher names (TLS 1.2 and below) and TLS 1.3 suite names, ":"-separated; empty: defaults.
    std::string cipherSuites;
};

// A client context that verifies against the system's trusted certificates. The verdict is not
// enforced by OpenSSL: the component hands it to its user with the certificate and goes on only
// when the user accepts (see DescribePeerCertificate). Throws FtpFailure for options it cannot apply.
std::unique_ptr<boost::asio::ssl::context> MakeFtpTlsContext(const FtpTlsOptions& inOptions);

// The TLS sessions the server hands out on the connections of one log-on, for the data connections
// to resume (servers such as vsftpd and ProFTPD refuse a data connection that does not). Some
// servers take a TLS 1.3 session (ticket) once and hand out a new one on each connection; others
// take one again and hand out none on some connections (ProFTPD on an upload's); a TLS 1.2 session
// serves any number.
class FtpTlsSessions {
public:
    // Collects the sessions of every connection made with ioContext from now on.
    explicit FtpTlsSessions(SSL_CTX* ioContext);
    ~FtpTlsSessions();
    FtpTlsSessions(const FtpTlsSessions&) = delete;
    FtpTlsSessions& operator=(const FtpTlsSessions&) = delete;

    // The newest session not offered yet, else the one offered last; null before any came. A copy,
    // valid until the next call: OpenSSL marks a TLS 1.3 session that a connection resumed as used
    // up, and the one kept here must stay good for servers that take it again.
    SSL_SESSION* ForNextConnection();

private:
    static int Remember(SSL* inTls, SSL_SESSION* inSession);

    SSL_CTX* mContext;
    std::vector<SSL_SESSION*> mFresh;
    SSL_SESSION* mOffered = nullptr;
    SSL_SESSION* mHandedOut = nullptr;  // the copy of mOffered
};

// The server's certificate as the certificate event gives it.
struct FtpCertificate {
    std::string der;      // the encoded certificate
    std::string subject;  // RFC 2253 form
    std::string issuer;
    std::string status;  // "OK" when the chain is trusted and the certificate names the host
};

FtpCertificate DescribePeerCertificate(SSL* inTls, const std::string& inHost);
// Protocol and cipher of an established session, e.g. "TLSv1.3 TLS_AES_256_GCM_SHA384".
std::string DescribeTlsSession(SSL* inTls);
// True when the text is a literal IPv4 or IPv6 address (no name indication is sent for those).
bool IsAddressLiteral(const std::string& inHost);

}  // namespace IPWorksKit
