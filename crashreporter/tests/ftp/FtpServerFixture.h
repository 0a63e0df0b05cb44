/*
 * A gtest base that starts the FTP library with the kit library's folder before each test and
 * stops it afterwards. Helpers start a local FTP server on a temporary home folder, with or
 * without TLS, and open and log on a connection. A test either calls Connected for a server plus a
 * logged-on plain connection, or calls Connection and Connect on their own to set options in
 * between. Free helpers make test content, write and read whole files, and turn a thrown
 * GNException into its id and message.
 */
#pragma once

// A real FTP server (pyftpdlib on 127.0.0.1, see testing/FtpTestServer.h) and the FTP library
// started with the kit library beside the test program, as the reporter runs them.

#include "FtpKitFiles.h"

#include "crashreporter/ftp/GNFtpConnectionQt.h"
#include "crashreporter/ftp/GNFtpLibrary.h"
#include "network/GNException.h"
#include "network/support/QtConversions.h"
#include "testing/FtpTestServer.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace ftptest {

inline std::string Content(std::size_t inSize)
{
    // Byte i is i mod 251, so byte 251 wraps back to 0 and byte 300 is 49; the same size always
    // gives the same content.
    std::string content(inSize, '\0');
    for (std::size_t i = 0; i < inSize; ++i)
        content[i] = static_cast<char>(i % 251);
    return content;
}

inline void WriteFile(const std::string& inPath, const std::string& inContent)
{
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next line; a failed open is not reported.
    std::ofstream(inPath, std::ios::binary) << inContent;
}

inline std::string ReadFile(const std::string& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    // Reads every byte in binary mode; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The id and message of the GNException a call throws; 0 and "" when it throws none.
inline std::pair<int32, QString> Failure(const std::function<void()>& inCall)
{
    try {
        inCall();
    } catch (const GNException& failure) {
        // Only GNException is caught; any other exception reaches the test.
        return {failure.GetID(), GStringToQString(failure.GetFullMessageString())};
    }
    return {0, QString()};
}

class FtpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GNFtpSetLibraryFolder(KitFolder());
        GNFtpInitialize();
    }
    void TearDown() override
    {
        // The connection goes before GNFtpTerminate, so none is left open when the library stops.
        mConnection.reset();
        GNFtpTerminate();
        // An empty GPathName clears the library folder before the next test.
        GNFtpSetLibraryFolder(GPathName());
    }

    void StartServer(travok::testing::FtpTestServerOptions inOptions = {})
    {
        // The home is always this test's temporary folder, whatever the options held.
        inOptions.home = mHome.Path();
        mServer = std::make_unique<travok::testing::FtpTestServer>(inOptions);
    }

    void StartTlsServer()
    {
        const auto certificate =
            travok::testing::WebServiceStandIn::MakeCertificate(mCertificates.Path(), {"127.0.0.1"});
        travok::testing::FtpTestServerOptions options;
        options.certificateFile = certificate.certificateFile;
        options.keyFile = certificate.keyFile;
        StartServer(options);
    }

    GNFtpConnectionQt& Connection(int inType = GNFtpConnectionQt::kFTP)
    {
        // Each call replaces the earlier connection, destroying it.
        mConnection = std::make_unique<GNFtpConnectionQt>(inType);
        return *mConnection;
    }

    void Connect(const QString& inPassword = "secret")
    {
        // Needs Connection and StartServer to have been called first.
        mConnection->Connect("127.0.0.1", "tester", inPassword, 30, mServer->Port());
    }

    // A server started and a plain connection logged on to it.
    GNFtpConnectionQt& Connected()
    {
        // Starts a default server only when none is running, so a test can call StartServer with
        // options beforehand.
        if (!mServer)
            StartServer();
        Connection();
        Connect();
        return *mConnection;
    }

    QString Local(const std::string& inName) const { return QString::fromStdString(mLocal.File(inName)); }

    // Each test object gets fresh temporary folders: the server's home, the local side and the
    // certificates.
    travok::testing::TemporaryFolder mHome{"ftp-home"};
    travok::testing::TemporaryFolder mLocal{"ftp-local"};
    travok::testing::TemporaryFolder mCertificates{"ftp-certificates"};
    std::unique_ptr<travok::testing::FtpTestServer> mServer;
    // Declared last, so it is destroyed first of the members; TearDown resets it earlier still.
    std::unique_ptr<GNFtpConnectionQt> mConnection;
};

}  // namespace ftptest
