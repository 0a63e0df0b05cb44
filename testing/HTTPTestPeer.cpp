#include "testing/HTTPTestPeer.h"

#include "testing/PythonScript.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace travok::testing {

namespace {

// Peer() and CertificateFile() read these, so they hold values only between their suite's
// SetUpTestSuite and TearDownTestSuite.
std::unique_ptr<HTTPTestPeer> sPlainPeer;
std::unique_ptr<TemporaryFolder> sCertificateFolder;
std::string sCertificateFile;
std::unique_ptr<HTTPTestPeer> sTLSPeer;

}  // namespace

HTTPTestPeer::HTTPTestPeer() : HTTPTestPeer(Options()) {}

// TLS is on exactly when certificateFile is non-empty, and keyFile is passed to the script only
// then.
HTTPTestPeer::HTTPTestPeer(const Options& options) : mTls(!options.certificateFile.empty())
{
    std::vector<std::string> arguments{"--watch-stdin"};
    if (mTls) {
        arguments.insert(arguments.end(),
                         {"--tls-cert", options.certificateFile, "--tls-key", options.keyFile});
    }
    mScript = std::make_unique<PythonScript>(TRAVOK_HTTP_TEST_PEER_SCRIPT, arguments);
    const int port = std::atoi(mScript->ReadLine(std::chrono::seconds(20)).c_str());
    if (port <= 0 || port > 65535)
        throw std::runtime_error("the HTTP test peer did not start (its reasons are on stderr)");
    mPort = static_cast<unsigned short>(port);
}

HTTPTestPeer::~HTTPTestPeer() = default;

std::string HTTPTestPeer::Url(const std::string& path) const
{
    return std::string(mTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(mPort) + path;
}

void HTTPTestPeerSuite::SetUpTestSuite()
{
    sPlainPeer = std::make_unique<HTTPTestPeer>();
}

void HTTPTestPeerSuite::TearDownTestSuite()
{
    sPlainPeer.reset();
}

HTTPTestPeer& HTTPTestPeerSuite::Peer()
{
    return *sPlainPeer;
}

void HTTPSTestPeerSuite::SetUpTestSuite()
{
    sCertificateFolder = std::make_unique<TemporaryFolder>("travok-tls");
    const auto certificate = WebServiceStandIn::MakeCertificate(sCertificateFolder->Path(), {"127.0.0.1"});
    sCertificateFile = certificate.certificateFile;
    sTLSPeer = std::make_unique<HTTPTestPeer>(
        HTTPTestPeer::Options{certificate.certificateFile, certificate.keyFile});
}

void HTTPSTestPeerSuite::TearDownTestSuite()
{
    // The peer is stopped before the folder holding its certificate and key is removed.
    sTLSPeer.reset();
    sCertificateFolder.reset();
}

HTTPTestPeer& HTTPSTestPeerSuite::Peer()
{
    return *sTLSPeer;
}

const std::string& HTTPSTestPeerSuite::CertificateFile()
{
    return sCertificateFile;
}

unsigned short UnusedLoopbackPort()
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address's port is zero, so bind lets the kernel choose a free one, which getsockname
    // reads back. The socket is closed at once, so the port was free only at that moment.
    const bool bound = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                       && getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (probe >= 0)
        close(probe);
    if (!bound)
        throw std::runtime_error("no port on 127.0.0.1 is free");
    return ntohs(address.sin_port);
}

}  // namespace travok::testing
