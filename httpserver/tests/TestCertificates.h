#pragma once

#include "testing/TemporaryFolder.h"

#include <string>

namespace httptest {

// Keys and self-signed certificates made for one test, in a temporary folder (PEM files).
class TestCertificates {
public:
    static constexpr const char* kKeyPassword = "correct horse battery";

    TestCertificates();

    // The server's certificate for 127.0.0.1; also what a client trusts.
    std::string ServerCertificate() const { return mFolder.File("server.crt"); }
    std::string ServerKey() const { return mFolder.File("server.key"); }
    // The server's key encrypted with kKeyPassword.
    std::string EncryptedServerKey() const { return mFolder.File("server-encrypted.key"); }
    // A client's certificate and key; the certificate is its own authority.
    std::string ClientCertificate() const { return mFolder.File("client.crt"); }
    std::string ClientKey() const { return mFolder.File("client.key"); }
    // Diffie-Hellman parameters (the ffdhe2048 group) as PEM text.
    const std::string& DhParameters() const { return mDhParameters; }

private:
    travok::testing::TemporaryFolder mFolder;
    std::string mDhParameters;
};

}  // namespace httptest
