// The WebSocket client over the kit, against a WebSocket server and a CONNECT proxy started by the
// tests on 127.0.0.1.
#include "network/GNFactory.h"
#include "network/GNWebSocketImp.h"
#include "network/tests/NetworkTestText.h"
#include "network/tests/PythonPeer.h"
#include "network/tests/StartedNetworkLibrary.h"
#include "testing/PythonScript.h"
#include "testing/ScopedVariable.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using travok::testing::TemporaryFolder;
using travok::testing::WebServiceStandIn;

// The second argument of Send, choosing a text or a binary message.
constexpr int kText = 1;
constexpr int kBinary = 2;

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort()
{
    // Binding to port 0 on the loopback lets the system pick a free port, which getsockname reads
    // back; the socket is closed without ever listening, so a connection to that port is refused.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

class WebSocketClient : public StartedNetworkLibrary {
protected:
    static void SetUpTestSuite()
    {
        sFolder = new TemporaryFolder("websocket");
        sCertificate = WebServiceStandIn::MakeCertificate(sFolder->Path(), {"127.0.0.1"});
        sPlain = new PythonPeer("websocket_peer.py", {"--proxy-user", "user", "--proxy-password", "secret"});
        sSecure = new PythonPeer("websocket_peer.py",
                                 {"--cert", sCertificate.certificateFile, "--key", sCertificate.keyFile});
    }
    static void TearDownTestSuite()
    {
        // The peers are stopped before the folder holding their certificate files is deleted.
        delete sSecure;
        delete sPlain;
        delete sFolder;
    }

    void SetUp() override
    {
        StartedNetworkLibrary::SetUp();
        // With false the client refuses a self-signed certificate; the certificate test shows that
        // true accepts it.
        client.reset(GNFactory::GetInstance()->CreateWebSocket(false));
        Listen(*client);
    }
    void TearDown() override
    {
        // The client is destroyed before the library's own TearDown runs.
        client.reset();
        StartedNetworkLibrary::TearDown();
    }

    // Collects what a client reports.
    void Listen(GNWebSocketImp& ioClient)
    {
        // Each report becomes a line of the form "kind code text", so a test compares the whole
        // sequence, e.g. "connected 0 OK" then "disconnected 1000 ".
        ioClient.SetDataCallback([this](const GBuffer& inMessage) { messages.push_back(Bytes(inMessage)); });
        ioClient.SetEvent1Callback([this](int32 inCode, const GString& inText) {
            events.push_back("connected " + std::to_string(inCode) + " " + Utf8(inText));
        });
        ioClient.SetEvent4Callback([this](int32 inCode, const GString& inText) {
            events.push_back("disconnected " + std::to_string(inCode) + " " + Utf8(inText));
        });
        ioClient.SetErrorCallback([this](int32 inCode, const GString& inText) {
            events.push_back("error " + std::to_string(inCode) + " " + Utf8(inText));
        });
    }

    static std::string PlainURL(const std::string& inPath = "/")
    {
        return "ws://127.0.0.1:" + std::to_string(sPlain->Port("ws")) + inPath;
    }
    static std::string SecureURL(const std::string& inHost = "127.0.0.1")
    {
        return "wss://" + inHost + ":" + std::to_string(sSecure->Port("ws")) + "/";
    }

    // Processes events until the condition holds, for at most five seconds.
    bool ProcessUntil(GNWebSocketImp& ioClient, const std::function<bool()>& inDone)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!inDone() && std::chrono::steady_clock::now() < deadline) {
            ioClient.ProcessEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Returns the condition itself, so the caller's ASSERT fails when the five seconds ran
        // out.
        return inDone();
    }
    bool ProcessUntilMessages(std::size_t inCount)
    {
        return ProcessUntil(*client, [this, inCount] { return messages.size() >= inCount; });
    }

    static TemporaryFolder* sFolder;
    static WebServiceStandIn::Certificate sCertificate;
    static PythonPeer* sPlain;
    static PythonPeer* sSecure;

    std::unique_ptr<GNWebSocketImp> client;
    std::vector<std::string> messages;
    std::vector<std::string> events;
};

// Out-of-class definitions of the static members; they stay null until SetUpTestSuite.
TemporaryFolder* WebSocketClient::sFolder = nullptr;
WebServiceStandIn::Certificate WebSocketClient::sCertificate;
PythonPeer* WebSocketClient::sPlain = nullptr;
PythonPeer* WebSocketClient::sSecure = nullptr;

TEST_F(WebSocketClient, ExchangesTextAndBinaryMessages)
{
    ASSERT_TRUE(client->Connect(GString(PlainURL().c_str()))) << Utf8(client->GetErrorDetails());
    EXPECT_TRUE(client->IsConnected());
    EXPECT_TRUE(client->Send(GBuffer("hello"), kText));
    EXPECT_TRUE(client->Send(GBuffer("\0\1\2", 3), kBinary));
    ASSERT_TRUE(ProcessUntilMessages(2));
    EXPECT_EQ(messages, (std::vector<std::string>{"hello", std::string("\0\1\2", 3)}));

    EXPECT_TRUE(client->Disconnect());
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(events, (std::vector<std::string>{"connected 0 OK", "disconnected 1000 "}));
    // Sending after Disconnect fails and leaves a reason in the error details.
    EXPECT_FALSE(client->Send(GBuffer("late"), kText));
    EXPECT_EQ(Utf8(client->GetErrorDetails()), "WebSocket: not connected");
}

TEST_F(WebSocketClient, SendsThePathAndQueryOfTheAddress)
{
    ASSERT_TRUE(client->Connect(GString(PlainURL("/some/path?x=1#part").c_str())));
    client->Send(GBuffer("path"), kText);
    ASSERT_TRUE(ProcessUntilMessages(1));
    // The peer answers "path" with the request path it received: the query is sent, the fragment
    // after # is not.
    EXPECT_EQ(messages[0], "/some/path?x=1");
}

TEST_F(WebSocketClient, DeliversAMessageSentInSeveralFramesOnce)
{
    ASSERT_TRUE(client->Connect(GString(PlainURL().c_str())));
    client->Send(GBuffer("fragments"), kText);
    client->Send(GBuffer("big 200000"), kText);
    ASSERT_TRUE(ProcessUntilMessages(2));
    // The peer answers these commands with a message split over several frames and with 200000
    // zero bytes; each must come out as one whole message.
    EXPECT_EQ(messages[0], "one|two|three");
    EXPECT_EQ(messages[1], std::string(200000, '\0'));
}

TEST_F(WebSocketClient, RefusesAMessageAboveItsLimitAndGoesOn)
{
    client->SetMaxMessageSize(5000);
    ASSERT_TRUE(client->Connect(GString(PlainURL().c_str())));
    client->Send(GBuffer("big 20000"), kText);
    client->Send(GBuffer("after"), kText);
    ASSERT_TRUE(ProcessUntilMessages(1));
    EXPECT_EQ(messages, (std::vector<std::string>{"after"}));
    // events[0] is the connection; the refusal is reported as an error, and "after" still arrives,
    // so the connection stays usable.
    EXPECT_EQ(events.at(1), "error 10040 A received message larger than 5000 bytes was refused");
}

TEST_F(WebSocketClient, RunEndsWhenTheServerCloses)
{
    ASSERT_TRUE(client->Connect(GString(PlainURL().c_str())));
    client->Send(GBuffer("close"), kText);
    client->Run();
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(events.back(), "disconnected 1000 bye");
    // Stop returns false because Run has already returned and nothing is running.
    EXPECT_FALSE(client->Stop());
}

TEST_F(WebSocketClient, RunEndsWhenTheConnectionDrops)
{
    ASSERT_TRUE(client->Connect(GString(PlainURL().c_str())));
    client->Send(GBuffer("drop"), kText);
    client->Run();
    EXPECT_FALSE(client->IsConnected());
    ASSERT_EQ(events.size(), 3u);
    // rfind at position 0 is a prefix check; the text may go on with more detail.
    EXPECT_EQ(events[1].rfind("error 10054 WebSocket: connection lost", 0), 0u) << events[1];
    EXPECT_EQ(events[2].rfind("disconnected 10054 WebSocket: connection lost", 0), 0u) << events[2];
    EXPECT_NE(Utf8(client->GetErrorDetails()).find("connection lost"), std::string::npos);
}

// A server that breaks the protocol and keeps the connection: the error and the end are reported
// once the close time-out has passed, and Run ends.
TEST_F(WebSocketClient, ProtocolViolationByAServerThatKeepsTheConnectionEndsIt)
{
    travok::testing::PythonScript peer(
        std::string(TRAVOK_SOURCE_DIR) + "/testing/websocket_violating_peer.py", {});
    // The violating peer prints its port as its first line; it is given twenty seconds to start.
    const std::string url = "ws://127.0.0.1:" + peer.ReadLine(std::chrono::seconds(20)) + "/masked";
    ASSERT_TRUE(client->Connect(GString(url.c_str()))) << Utf8(client->GetErrorDetails());
    // Thirty seconds leaves room for the client's close time-out before it gives up the
    // connection.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (client->IsConnected() && std::chrono::steady_clock::now() < deadline) {
        client->ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(client->IsConnected());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1],
              "error 151 WebSocket: protocol violation by the server: The WebSocket frame was masked");
    EXPECT_EQ(events[2],
              "disconnected 151 WebSocket: protocol violation by the server: The WebSocket frame was masked");
}

TEST_F(WebSocketClient, CallbacksSendAndDisconnectWhileRunLoops)
{
    // Replaces the data callback set by Listen: the first echo sends a second message and the
    // second echo disconnects, all from inside Run.
    client->SetDataCallback([this](const GBuffer& inMessage) {
        messages.push_back(Bytes(inMessage));
        if (messages.size() == 1)
            client->Send(GBuffer("second"), kText);
        else
            client->Disconnect();
    });
    ASSERT_TRUE(client->Connect(GString(PlainURL().c_str())));
    client->Send(GBuffer("first"), kText);
    client->Run();
    EXPECT_EQ(messages, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(client->IsConnected());
}

TEST_F(WebSocketClient, StopFromAnotherThreadEndsRun)
{
    ASSERT_TRUE(client->Connect(GString(PlainURL().c_str())));
    std::thread loop([this] { client->Run(); });
    // The pause lets Run start on the other thread before Stop is called.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(client->Stop());
    loop.join();
    // Stop ends only the loop; the connection stays open until Disconnect.
    EXPECT_TRUE(client->IsConnected());
    EXPECT_TRUE(client->Disconnect());
}

TEST_F(WebSocketClient, ConnectionRefusedIsReported)
{
    const std::string url = "ws://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    EXPECT_FALSE(client->Connect(GString(url.c_str())));
    EXPECT_NE(Utf8(client->GetErrorDetails()).find("Connection refused"), std::string::npos)
        << Utf8(client->GetErrorDetails());
    EXPECT_FALSE(client->IsConnected());
    // Not connected, so Run has nothing to wait for.
    client->Run();  // returns at once
}

TEST_F(WebSocketClient, SelfSignedCertificateIsRefusedUnlessAnyIsAccepted)
{
    EXPECT_FALSE(client->Connect(GString(SecureURL().c_str())));
    const std::string refusal =
        "WebSocket: the certificate of 127.0.0.1:" + std::to_string(sSecure->Port("ws"))
        + " was refused: self-signed certificate";
    EXPECT_EQ(Utf8(client->GetErrorDetails()), "self-signed certificate\n" + refusal);
    // No connection was made, so none of the callbacks reported anything.
    EXPECT_TRUE(events.empty());

    std::unique_ptr<GNWebSocketImp> accepting(GNFactory::GetInstance()->CreateWebSocket(true));
    // The second client reports into the same messages and events as the fixture's client.
    Listen(*accepting);
    ASSERT_TRUE(accepting->Connect(GString(SecureURL().c_str()))) << Utf8(accepting->GetErrorDetails());
    accepting->Send(GBuffer("over TLS"), kText);
    ASSERT_TRUE(ProcessUntil(*accepting, [this] { return !messages.empty(); }));
    EXPECT_EQ(messages[0], "over TLS");
    EXPECT_TRUE(accepting->Disconnect());
}

TEST_F(WebSocketClient, CertificateOfATrustedAuthorityIsAcceptedForItsHostOnly)
{
    // The self-made certificate file is named as the trusted one, so the server's certificate is
    // accepted for the host it names.
    const travok::testing::ScopedVariable trusted("SSL_CERT_FILE", sCertificate.certificateFile);
    ASSERT_TRUE(client->Connect(GString(SecureURL().c_str()))) << Utf8(client->GetErrorDetails());
    EXPECT_EQ(Utf8(client->GetErrorDetails()), "");
    EXPECT_TRUE(client->Disconnect());

    EXPECT_FALSE(client->Connect(GString(SecureURL("localhost").c_str())));
    EXPECT_EQ(Utf8(client->GetErrorDetails()).rfind("hostname mismatch\n", 0), 0u)
        << Utf8(client->GetErrorDetails());
}

TEST_F(WebSocketClient, ConnectsThroughAProxyWithItsCredentials)
{
    client->SetProxy(GString("127.0.0.1"), GString("user"), GString("secret"), sPlain->Port("proxy"));
    ASSERT_TRUE(client->Connect(GString(PlainURL().c_str()))) << Utf8(client->GetErrorDetails());
    client->Send(GBuffer("through the tunnel"), kText);
    ASSERT_TRUE(ProcessUntilMessages(1));
    EXPECT_EQ(messages[0], "through the tunnel");
    EXPECT_TRUE(client->Disconnect());

    std::unique_ptr<GNWebSocketImp> secure(GNFactory::GetInstance()->CreateWebSocket(true));
    secure->SetProxy(GString("127.0.0.1"), GString("user"), GString("secret"), sPlain->Port("proxy"));
    // A client that accepts any certificate reaches the secure peer through the proxy of the plain
    // peer.
    EXPECT_TRUE(secure->Connect(GString(SecureURL().c_str()))) << Utf8(secure->GetErrorDetails());

    client->SetProxy(GString("127.0.0.1"), GString("user"), GString("wrong"), sPlain->Port("proxy"));
    // A wrong password makes the proxy refuse, and its status line reaches the error details.
    EXPECT_FALSE(client->Connect(GString(PlainURL().c_str())));
    EXPECT_NE(Utf8(client->GetErrorDetails()).find("407 Proxy Authentication Required"), std::string::npos)
        << Utf8(client->GetErrorDetails());
}

}  // namespace
