#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace travok::testing {

class PythonScript;

// testing/http_test_peer.py as a child process: a plain HTTP/1.1 server on 127.0.0.1 and a free
// port, for the tests of HTTP clients (its routes are listed at the top of the script). With a
// certificate and key (WebServiceStandIn::MakeCertificate makes them) it speaks TLS.
class HTTPTestPeer {
public:
    struct Options {
        std::string certificateFile;
        std::string keyFile;
    };

    HTTPTestPeer();
    explicit HTTPTestPeer(const Options& options);
    ~HTTPTestPeer();
    HTTPTestPeer(const HTTPTestPeer&) = delete;
    HTTPTestPeer& operator=(const HTTPTestPeer&) = delete;

    unsigned short Port() const { return mPort; }
    // "http://127.0.0.1:<port>" (https with TLS) followed by the path.
    std::string Url(const std::string& path) const;

private:
    std::unique_ptr<PythonScript> mScript;
    unsigned short mPort = 0;
    bool mTls = false;
};

// A test suite whose tests share one peer, started before the first test and stopped after the
// last.
class HTTPTestPeerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static HTTPTestPeer& Peer();
};

// The same over TLS, with a self-signed certificate (its own authority) for 127.0.0.1.
class HTTPSTestPeerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static HTTPTestPeer& Peer();
    static const std::string& CertificateFile();
};

// A port on 127.0.0.1 that nothing listens on (one just freed), for connection failures.
unsigned short UnusedLoopbackPort();

}  // namespace travok::testing
