#pragma once

#include <string>

namespace IPWorksKit {

// The server certificate of a new TLS connection and OpenSSL's verdict on it.
struct ServerCertificate {
    std::string encoded;  // DER
    std::string subject;
    std::string issuer;
    std::string status;  // "OK", or what is wrong with it
};

// Makes a new connection's context (an OpenSSL SSL_CTX) check the server's chain against the
// system's trust store and its name against inHost (a name or an IP address). The verdict is kept
// for DescribeServerCertificate; the handshake completes whatever it is.
void PrepareVerification(void* ioContext, const std::string& inHost);
// The certificate of a connection (an OpenSSL SSL) after its handshake.
ServerCertificate DescribeServerCertificate(void* inConnection);
// Whether the connection's certificate was already accepted (a kept-alive connection).
bool IsAccepted(void* inConnection);
void MarkAccepted(void* ioConnection);

}  // namespace IPWorksKit
