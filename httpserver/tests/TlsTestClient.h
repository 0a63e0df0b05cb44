#pragma once

#include "testing/HttpTestClient.h"

#include <openssl/ssl.h>

#include <memory>
#include <string>

namespace httptest {

struct TlsClientOptions {
    int minVersion = TLS1_2_VERSION;  // OpenSSL's protocol version numbers
    int maxVersion = 0;               // 0: the newest the library has
    std::string cipherList;           // empty: the library's own list
    // PEM file the server's certificate must chain to (checked for 127.0.0.1); empty: not checked.
    std::string trustedCertificate;
    // The client's own certificate and key, for a server that asks for one; empty: none.
    std::string certificateFile;
    std::string keyFile;
};

// A client connection that speaks TLS: the handshake runs in the constructor, and Send and the reads
// go through it. After a failed handshake nothing is sent and the reads find the connection ended.
class TlsClient : public Client {
public:
    explicit TlsClient(unsigned short port, const TlsClientOptions& options = TlsClientOptions());
    ~TlsClient() override;

    bool Connected() const { return mConnected; }
    // The protocol agreed, "TLSv1.3" for instance.
    std::string Version() const;
    // Why the handshake failed, in the TLS library's words.
    const std::string& Failure() const { return mFailure; }

protected:
    long Transmit(const char* bytes, std::size_t size) override;
    long Receive(char* bytes, std::size_t size) override;

private:
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> mContext;
    std::unique_ptr<SSL, decltype(&SSL_free)> mSsl;
    bool mConnected = false;
    std::string mFailure;
};

// Sends the request over a new TLS connection and reads one reply (empty when the handshake fails).
Reply TlsExchange(unsigned short port, const std::string& request,
                  const TlsClientOptions& options = TlsClientOptions());

}  // namespace httptest
