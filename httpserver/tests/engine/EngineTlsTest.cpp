/*
 * Tests the HTTPS engine, started with the test certificates and, optionally, a cipher list, a
 * setup function and a verify file. TLS clients connect with chosen protocol versions and trusted
 * certificates. The tests cover which TLS versions are accepted, that broken or non-TLS handshakes
 * end only their own connection within the head time-out, that unusable key material makes
 * construction throw, and that a verify file requires client certificates and gives sessions a
 * context built from the port and address. Parameterised suites name each instance after its
 * case's name field.
 */
#include "EngineHarness.h"
#include "httpserver/engine/TLSServer.h"
#include "httpserver/tests/TestCertificates.h"
#include "httpserver/tests/TlsTestClient.h"

#include <gtest/gtest.h>
#include <boost/asio/ssl/error.hpp>
#include <boost/system/system_error.hpp>

#include <chrono>

namespace engine_test {
namespace {

using TlsEngine = SimpleWeb::Server<SimpleWeb::HTTPS>;
using RunningTlsEngine = BasicRunningEngine<TlsEngine>;
using httptest::TestCertificates;
using httptest::TlsClient;
using httptest::TlsClientOptions;

const std::string kHello = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

void serve_hello(TlsEngine& engine)
{
    engine.routes["^/hello$"]["GET"] = [](auto response, auto) { response->write(200, "hello over TLS"); };
}

// Answers with the session-id context of the connection's TLS session.
void serve_session_context(TlsEngine& engine)
{
    // connection is a weak reference. If lock() fails, context stays empty. The reply is written
    // after initiate returns, so the body is whatever the lambda stored in context by then.
    engine.routes["^/context$"]["GET"] = [](auto response, auto request) {
        std::string context;
        if (auto connection = request->connection.lock())
            connection->initiate([&context](SimpleWeb::HTTPS& socket) {
                unsigned int length = 0;
                const unsigned char* bytes =
                    SSL_SESSION_get0_id_context(SSL_get_session(socket.native_handle()), &length);
                context.assign(reinterpret_cast<const char*>(bytes), length);
            });
        response->write(200, context);
    };
}

// Errors from the OpenSSL library category and from Asio's SSL stream category are both counted as
// TLS failures.
bool is_tls_failure(const boost::system::error_code& ec)
{
    return ec.category() == boost::asio::error::get_ssl_category()
           || ec.category() == boost::asio::ssl::error::get_stream_category();
}

class EngineTls : public ::testing::Test {
protected:
    // A TLS engine with the test's certificate and key answering GET /hello.
    std::unique_ptr<RunningTlsEngine> Start(const std::string& cipher_list = std::string(),
                                            const std::function<void(TlsEngine&)>& setup = serve_hello,
                                            const std::string& verify_file = std::string())
    {
        // Arguments are the setup, certificate, key, verify file, an empty password, the cipher
        // list and empty DH parameters, in the order the engine constructor is called with
        // elsewhere in this file.
        return std::make_unique<RunningTlsEngine>(setup, certificates.ServerCertificate(),
                                                  certificates.ServerKey(), verify_file, std::string(),
                                                  cipher_list, std::string());
    }

    // A version of 0 leaves the client's range open. Any other value sets both minimum and maximum
    // to it, which pins that exact version.
    TlsClientOptions Trusting(int version = 0) const
    {
        TlsClientOptions options;
        options.trustedCertificate = certificates.ServerCertificate();
        if (version != 0)
            options.minVersion = options.maxVersion = version;
        return options;
    }

    TestCertificates certificates;
};

// name labels the instance, version pins the client, and text is what client.Version() must
// report.
struct VersionCase {
    const char* name;
    int version;
    const char* text;
};

class EngineTlsVersions : public EngineTls, public ::testing::WithParamInterface<VersionCase> {};

// Two rounds on one connection check that the server keeps serving after the first reply.
TEST_P(EngineTlsVersions, ServesRequestsOnOneConnection)
{
    auto running = Start();
    TlsClient client(running->port(), Trusting(GetParam().version));
    ASSERT_TRUE(client.Connected()) << client.Failure();
    EXPECT_EQ(client.Version(), GetParam().text);
    for (int round = 0; round < 2; ++round) {
        client.Send(kHello);
        const auto reply = client.Read();
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
        EXPECT_EQ(reply.body, "hello over TLS");
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, EngineTlsVersions,
                         ::testing::Values(VersionCase{"Tls12", TLS1_2_VERSION, "TLSv1.2"},
                                           VersionCase{"Tls13", TLS1_3_VERSION, "TLSv1.3"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The protocol options refuse old versions even where the security level would let them through.
TEST_F(EngineTls, RefusesTls11AndOlder)
{
    // Both the default server cipher list and one that lowers the security level to 0 must refuse
    // TLS 1.0 and 1.1 with a protocol-version alert. After that, a normal client must still be
    // served.
    for (const std::string server_ciphers : {"", "DEFAULT:@SECLEVEL=0"}) {
        auto running = Start(server_ciphers);
        for (const int version : {TLS1_VERSION, TLS1_1_VERSION}) {
            TlsClientOptions old_client = Trusting(version);
            old_client.cipherList = "DEFAULT:@SECLEVEL=0";  // lets OpenSSL 3 offer the old version
            TlsClient client(running->port(), old_client);
            EXPECT_FALSE(client.Connected()) << server_ciphers << " " << version;
            EXPECT_NE(client.Failure().find("alert protocol version"), std::string::npos) << client.Failure();
        }
        // The refused handshakes must have been reported as a TLS failure of either category.
        EXPECT_TRUE(running->wait_for_error(is_tls_failure));
        EXPECT_EQ(httptest::TlsExchange(running->port(), kHello, Trusting()).body, "hello over TLS");
    }
}

struct BrokenHandshakeCase {
    const char* name;
    std::string bytes;
};

class EngineTlsBrokenHandshakes : public EngineTls,
                                  public ::testing::WithParamInterface<BrokenHandshakeCase> {};

// Each costs at most the head time-out, ends without an HTTP reply, and the server goes on serving,
// also while the broken connection is still open.
TEST_P(EngineTlsBrokenHandshakes, EndOnlyTheirConnection)
{
    // header_timeout is set to 1. The whole test, including the wait for the broken connection to
    // close, must finish in under 4 seconds.
    auto running = Start(std::string(), [](TlsEngine& engine) {
        serve_hello(engine);
        engine.config.header_timeout = 1;
    });
    const auto started = std::chrono::steady_clock::now();
    httptest::Client broken(running->port());
    broken.Send(GetParam().bytes);
    // This exchange runs while the broken connection is still open, so that connection must not
    // block other clients.
    EXPECT_EQ(httptest::TlsExchange(running->port(), kHello, Trusting()).body, "hello over TLS");
    const std::string received = broken.ReadUntilClosed();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    // rfind with position 0 only checks for a prefix, so the received bytes must not begin with
    // "HTTP/".
    EXPECT_EQ(received.rfind("HTTP/", 0), std::string::npos) << received;
    EXPECT_EQ(httptest::TlsExchange(running->port(), kHello, Trusting()).body, "hello over TLS");
}

// The byte lengths are given explicitly so that embedded NUL bytes stay in the strings. Silent
// sends an empty string, so the server gets no bytes at all.
INSTANTIATE_TEST_SUITE_P(
    Handshakes, EngineTlsBrokenHandshakes,
    ::testing::Values(BrokenHandshakeCase{"PlainHttp", kHello},
                      BrokenHandshakeCase{"Garbage", std::string("\x00\xff\x13garbage\r\n\r\n", 14)},
                      BrokenHandshakeCase{"Silent", ""},
                      BrokenHandshakeCase{"StalledRecord", std::string("\x16\x03\x01\x02\x00", 5)}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain HTTP request on the TLS port gets no reply. The connection is closed and the engine
// reports a TLS failure.
TEST_F(EngineTls, PlainHttpIsReportedAsTlsFailure)
{
    auto running = Start();
    httptest::Client plain(running->port());
    plain.Send(kHello);
    EXPECT_TRUE(plain.ClosedByServer());
    EXPECT_TRUE(running->wait_for_error(is_tls_failure));
}

// A cipher list that names no valid cipher must not throw at construction, and both TLS 1.2 and
// 1.3 clients must still be served.
TEST_F(EngineTls, InvalidCipherListKeepsTheLibraryList)
{
    std::unique_ptr<RunningTlsEngine> running;
    ASSERT_NO_THROW(running = Start("NO-SUCH-CIPHER:ALSO-NONE"));
    for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION})
        EXPECT_EQ(httptest::TlsExchange(running->port(), kHello, Trusting(version)).body, "hello over TLS");
}

// Path names a file inside this fixture's folder that is never created, which is how the
// missing-file cases get their paths.
class EngineTlsConstruction : public EngineTls {
protected:
    std::string Path(const char* name) { return folder.File(name); }
    travok::testing::TemporaryFolder folder;
};

// Each case passes certificate, key, verify file, password, an empty cipher list and DH parameters
// to the constructor, and each must make it throw boost::system::system_error.
TEST_F(EngineTlsConstruction, ThrowsWhenFilesCannotBeUsed)
{
    const std::string cert = certificates.ServerCertificate();
    const std::string key = certificates.ServerKey();
    const std::string encrypted = certificates.EncryptedServerKey();
    const std::string missing = Path("missing.pem");
    struct Case {
        const char* name;
        std::string certificate, key, verify_file, password, dh_parameters;
    };
    const Case cases[] = {
        {"missing certificate", missing, key, "", "", ""},
        {"missing key", cert, missing, "", "", ""},
        {"key of another certificate", cert, certificates.ClientKey(), "", "", ""},
        {"encrypted key without password", cert, encrypted, "", "", ""},
        {"encrypted key with a wrong password", cert, encrypted, "", "wrong", ""},
        {"missing verify file", cert, key, missing, "", ""},
        {"DH parameters that are a file name", cert, key, "", "", certificates.ServerCertificate()},
    };
    for (const auto& c : cases)
        EXPECT_THROW(TlsEngine(c.certificate, c.key, c.verify_file, c.password, "", c.dh_parameters),
                     boost::system::system_error)
            << c.name;
}

// An encrypted key with the correct password, together with DH parameters, must give a server that
// a TLS 1.2 client can use.
TEST_F(EngineTlsConstruction, EncryptedKeyAndDhParametersServe)
{
    RunningTlsEngine with_password(serve_hello, certificates.ServerCertificate(),
                                   certificates.EncryptedServerKey(), "", TestCertificates::kKeyPassword, "",
                                   certificates.DhParameters());
    EXPECT_EQ(httptest::TlsExchange(with_password.port(), kHello, Trusting(TLS1_2_VERSION)).body,
              "hello over TLS");
}

TEST(EngineTlsSessionContext, IsPortThenReversedAddressCutTo32Bytes)
{
    EXPECT_EQ(SimpleWeb::session_id_context(55150, "127.0.0.1"), "55150:1.0.0.721");
    EXPECT_EQ(SimpleWeb::session_id_context(443, ""), "443:");
    EXPECT_EQ(SimpleWeb::session_id_context(65535, "2001:db8:85a3:8d3:1319:8a2e:370:7348"),
              "65535:8437:073:e2a8:9131:3d8:3a5");
}

// With a verify file a client certificate is required and sessions carry the server's context.
TEST_F(EngineTls, ClientCertificatesWhenVerifyFileIsGiven)
{
    const std::string request = "GET /context HTTP/1.1\r\nHost: h\r\n\r\n";
    // The client certificate serves as the verify file, so it is the only client certificate the
    // server accepts.
    auto verifying = Start(std::string(), serve_session_context, certificates.ClientCertificate());
    TlsClientOptions with_certificate = Trusting();
    with_certificate.certificateFile = certificates.ClientCertificate();
    with_certificate.keyFile = certificates.ClientKey();
    const auto reply = httptest::TlsExchange(verifying->port(), request, with_certificate);
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    // With a client certificate, the session carries the context built from this server's port and
    // the loopback address.
    EXPECT_EQ(reply.body, SimpleWeb::session_id_context(verifying->port(), "127.0.0.1"));
    // Without a client certificate, both TLS versions must end with no HTTP bytes received at all.
    for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION})
        EXPECT_EQ(httptest::TlsExchange(verifying->port(), request, Trusting(version)).text, "") << version;

    // A server without a verify file sets no context, so the body is empty.
    auto open = Start(std::string(), serve_session_context);
    const auto anonymous = httptest::TlsExchange(open->port(), request, Trusting());
    EXPECT_EQ(anonymous.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(anonymous.body, "");
}

}  // namespace
}  // namespace engine_test
