/*
 * Runs TLS servers built by the manager from FileRoutes and test certificates, and drives them
 * with a TLS client that trusts the test server certificate. The fixture's Start picks a free
 * port, builds the config through Config and waits until the port listens. Each test then sends
 * raw requests and checks status lines, security headers, bodies and endings. The last two tests
 * run servers themselves: one pairs a plain server with a TLS one, the other gives the server an
 * unusable certificate or key and reads the log.
 */
#include "FileRoutes.h"
#include "ServerTestSupport.h"
#include "httpserver/tests/TestCertificates.h"
#include "httpserver/tests/TlsTestClient.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace httptest;

namespace {

using HTTPSConfig = TravokHTTPServerConfig<SimpleWeb::HTTPS>;
using TlsRoutes = FileRoutes<SimpleWeb::HTTPS>;
using HTTPSServer = TravokHTTPServerManager::HTTPSServer;

class HttpsServerTest : public ::testing::Test {
protected:
    // Adds the test server's certificate and key paths to the common config built for this port,
    // log and routes.
    HTTPSConfig Config(unsigned short firstPort)
    {
        HTTPSConfig config = MakeServerConfig<SimpleWeb::HTTPS>(log, firstPort, routes);
        config.mCertificateFile = certificates.ServerCertificate();
        config.mPrivateKeyFile = certificates.ServerKey();
        return config;
    }

    // One TLS server through the manager, as the helper would add it.
    void Start()
    {
        port = FreePort();
        server = std::make_unique<RunningServer>([this](TravokHTTPServerManager& manager) {
            manager.AddHTTPSServer(std::make_unique<HTTPSServer>(Config(port)));
        });
        ASSERT_TRUE(server->WaitUntilListening(port));
    }

    // Client options that trust the test server certificate; every exchange with these servers
    // uses them.
    TlsClientOptions Trusting() const
    {
        TlsClientOptions options;
        options.trustedCertificate = certificates.ServerCertificate();
        return options;
    }

    TestCertificates certificates;
    TestLog log;
    std::shared_ptr<TlsRoutes> routes = std::make_shared<TlsRoutes>();
    std::unique_ptr<RunningServer> server;
    unsigned short port = 0;
};

TEST_F(HttpsServerTest, EveryReplyCarriesStrictTransportSecurity)
{
    Start();
    const struct {
        const char* method;
        const char* path;
        const char* status;
    } cases[] = {
        {"POST", "/api/v1/ping", "HTTP/1.1 200 OK"},
        {"OPTIONS", "/api/v1/ping", "HTTP/1.1 200 OK"},
        {"GET", "/api/v1/ping", "HTTP/1.1 405 Method Not Allowed"},
        {"GET", "/api/v1/unknown", "HTTP/1.1 404 Not Found"},
    };
    // The 405 and 404 cases show that the security headers come on error replies as well as on
    // successful ones.
    for (const auto& c : cases) {
        const Reply reply = TlsExchange(port, MakeRequest(c.method, c.path, port), Trusting());
        EXPECT_EQ(reply.statusLine, c.status) << c.method << " " << c.path;
        EXPECT_EQ(reply.Field("Strict-Transport-Security"), "max-age=63072000") << c.method << " " << c.path;
        EXPECT_EQ(reply.Field("Access-Control-Allow-Origin"), "*") << c.method << " " << c.path;
        EXPECT_EQ(reply.Field("X-Frame-Options"), "DENY") << c.method << " " << c.path;
    }
}

TEST_F(HttpsServerTest, DefaultCiphersServeTls12AndTls13)
{
    Start();
    // Each pass pins both the minimum and the maximum to one version, so a successful ping proves
    // the server's default settings accept that version on its own.
    for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
        TlsClientOptions options = Trusting();
        options.minVersion = options.maxVersion = version;
        TlsClient client(port, options);
        ASSERT_TRUE(client.Connected()) << client.Failure();
        client.Send(MakeRequest("POST", "/api/v1/ping", port));
        EXPECT_EQ(client.Read().body, "{\"status\":true}") << version;
    }
}

TEST_F(HttpsServerTest, SendsFilesOverTls)
{
    Start();
    travok::testing::TemporaryFolder folder;
    // One mebibyte plus one byte makes the body span two pieces; the .txt name is what gives
    // text/plain.
    const std::string content(1024 * 1024 + 1, 'z');
    std::ofstream(folder.File("data.txt"), std::ios::binary) << content;
    routes->Serve(QString::fromStdString(folder.File("data.txt")), "data.txt");
    const Reply reply = TlsExchange(port, MakeRequest("GET", "/api/v1/file", port), Trusting());
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.Field("Content-Type"), "text/plain");
    EXPECT_EQ(reply.Field("Strict-Transport-Security"), "max-age=63072000");
    // EXPECT_TRUE instead of EXPECT_EQ keeps a megabyte of text out of a failure message; only the
    // size is printed.
    EXPECT_TRUE(reply.body == content) << reply.body.size() << " bytes";
    TlsRoutes::Ending ending{false, -1};
    // The ending is recorded by the route's completion callback, which may run after the reply has
    // been read, so the test waits for it.
    ASSERT_TRUE(routes->WaitForEnding(ending));
    EXPECT_TRUE(ending.sent);
}

// Exit on the TLS server ends its thread; the manager then stops the plain server too, once.
TEST_F(HttpsServerTest, ManagerRunsPlainAndTlsServers)
{
    // The TLS port is taken as the one after the plain port; both are released before the servers
    // bind them.
    PortBlocker ports(2);
    const unsigned short plainPort = ports.First();
    port = plainPort + 1;
    ports.Release(0);
    ports.Release(1);
    auto plainRoutes = std::make_shared<FileRoutes<SimpleWeb::HTTP>>();
    RunningServer running([&](TravokHTTPServerManager& manager) {
        manager.AddHTTPServer(std::make_unique<TravokHTTPServerManager::HTTPServer>(
            MakeServerConfig<SimpleWeb::HTTP>(log, plainPort, plainRoutes)));
        manager.AddHTTPSServer(std::make_unique<HTTPSServer>(Config(port)));
    });
    ASSERT_TRUE(running.WaitUntilListening(plainPort));
    ASSERT_TRUE(running.WaitUntilListening(port));
    const Reply plain = Exchange(plainPort, MakeRequest("POST", "/api/v1/ping", plainPort));
    EXPECT_EQ(plain.body, "{\"status\":true}");
    // The plain server sends no Strict-Transport-Security header; the reply helper shows a missing
    // field as <absent>.
    EXPECT_EQ(plain.Field("Strict-Transport-Security"), "<absent>");

    EXPECT_EQ(TlsExchange(port, MakeRequest("POST", "/api/v1/exit", port), Trusting()).body,
              "{\"status\":true}");
    ASSERT_TRUE(ProcessEventsUntil([&] { return running.FinishedCount() == 1; }));
    EXPECT_THROW(Client{plainPort}, std::runtime_error);
    EXPECT_THROW(Client{port}, std::runtime_error);
    // A later Stop from the test must not raise Finished again, so the count stays at one.
    running.Manager().Stop();
    EXPECT_EQ(running.FinishedCount(), 1);
}

// A certificate or key that cannot be used ends the server's thread with the TLS library's error,
// and the key's password never reaches the log.
TEST_F(HttpsServerTest, UnusableCertificateOrKeyEndsTheServer)
{
    const std::string password = "not the password 1234";
    const struct {
        const char* name;
        std::string certificate;
        std::string key;
    } cases[] = {
        {"missing certificate", certificates.ServerCertificate() + ".missing", certificates.ServerKey()},
        {"wrong password", certificates.ServerCertificate(), certificates.EncryptedServerKey()},
    };
    for (const auto& c : cases) {
        HTTPSConfig config = Config(FreePort());
        config.mCertificateFile = c.certificate;
        config.mPrivateKeyFile = c.key;
        config.mPrivateKeyPassword = password;
        // The config is moved into the server, so each case builds a fresh one through Config.
        RunningServer running([&config](TravokHTTPServerManager& manager) {
            manager.AddHTTPSServer(std::make_unique<HTTPSServer>(std::move(config)));
        });
        ASSERT_TRUE(ProcessEventsUntil([&] { return running.FinishedCount() == 1; })) << c.name;
    }
    const QStringList lines = log.Lines();
    // Two cases were run, so each kind of line is expected twice: a system error and a
    // thread-ended error for every server.
    EXPECT_EQ(lines.filter("[INFO] System error with error code").size(), 2)
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter("[ERROR] TravokHTTPServer thread ended on an error").size(), 2);
    EXPECT_EQ(lines.filter(".missing: No such file or directory").size(), 2)
        << lines.join('\n').toStdString();
    // No line may contain the password text, not even for the encrypted key that failed to load.
    EXPECT_TRUE(lines.filter(QString::fromStdString(password)).isEmpty());
}

}  // namespace
