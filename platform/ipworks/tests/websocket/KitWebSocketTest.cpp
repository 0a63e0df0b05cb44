// The WebSocket component against a server that breaks the protocol once and keeps the connection
// open (testing/websocket_violating_peer.py), plain and over TLS.
#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/tests/KitClient.h"
#include "testing/PythonScript.h"
#include "testing/ScopedVariable.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

namespace {

namespace WebSocketProperty = IPWorks::WebSocketNumbers::Property;
namespace WebSocketMethod = IPWorks::WebSocketNumbers::Method;
namespace WebSocketEvent = IPWorks::WebSocketNumbers::Event;

using travok::testing::PythonScript;
using travok::testing::TemporaryFolder;
using travok::testing::WebServiceStandIn;

// The peer script is located through the source-tree path TRAVOK_SOURCE_DIR.
const std::string kViolatingPeer = std::string(TRAVOK_SOURCE_DIR) + "/testing/websocket_violating_peer.py";
// Expected in both the Error and the Disconnected event of every violation; the component uses the
// same 151 for its protocol errors.
constexpr int kProtocolError = 151;

// Processes the component's events until it reports its disconnection, for at most 30 s.
bool ProcessUntilDisconnected(kittest::KitClient& ioSocket)
{
    // Each pass runs one ProcessEvents, which waits up to SelectWaitMillis (20 ms here). The
    // deadline guards against a peer that never ends the connection.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ioSocket.Events(WebSocketEvent::kDisconnected).empty()
           && std::chrono::steady_clock::now() < deadline)
        ioSocket.Do(WebSocketMethod::kProcessEvents);
    // Checked again after the loop, so a timeout yields false.
    return !ioSocket.Events(WebSocketEvent::kDisconnected).empty();
}

// A client that gives the server one second to close after a closing handshake.
class ViolatedClient {
public:
    // CloseTimeout=1 bounds the wait for the server to end the connection after a closing
    // handshake, since this peer keeps it open. Both settings are made before Connect.
    explicit ViolatedClient(const std::string& inURL)
    {
        EXPECT_EQ(socket.Do(WebSocketMethod::kConfig, {"CloseTimeout=1"}), 0);
        EXPECT_EQ(socket.Do(WebSocketMethod::kConfig, {"SelectWaitMillis=20"}), 0);
        // The outcome is stored rather than asserted, so each test can assert on it with LastError
        // in its message.
        connected = socket.Do(WebSocketMethod::kConnect, {inURL}) == 0;
    }

    kittest::KitClient socket{KITTEST_ENTRY_POINTS(WebSocket)};
    bool connected = false;
};

// name labels the test instance, path selects the peer's misbehaviour, and violation is the text
// expected after the fixed prefix.
struct ViolationCase {
    const char* name;
    const char* path;
    const char* violation;
};

// gtest finds this by argument lookup and prints a parameter as its path.
void PrintTo(const ViolationCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.path;
}

class KitWebSocketViolation : public ::testing::TestWithParam<ViolationCase> {
protected:
    static void SetUpTestSuite()
    {
        // The peer prints its port as its first line, read within 20 s; atoi yields 0 if that line
        // is not a number.
        sPeer = new PythonScript(kViolatingPeer, {});
        sPort = std::atoi(sPeer->ReadLine(std::chrono::seconds(20)).c_str());
    }
    static void TearDownTestSuite() { delete sPeer; }

    static PythonScript* sPeer;
    static int sPort;
};

PythonScript* KitWebSocketViolation::sPeer = nullptr;
int KitWebSocketViolation::sPort = 0;

// Every violation must give exactly one Error and one Disconnected event, both with the protocol
// code, and leave Connected at 0.
TEST_P(KitWebSocketViolation, IsReportedAndTheConnectionDropped)
{
    ViolatedClient client("ws://127.0.0.1:" + std::to_string(sPort) + GetParam().path);
    ASSERT_TRUE(client.connected) << client.socket.LastError();
    ASSERT_TRUE(ProcessUntilDisconnected(client.socket));

    // The component builds its text from this prefix and the message of the WebSocket error, so
    // the violation strings are those messages.
    const std::string text =
        std::string("WebSocket: protocol violation by the server: ") + GetParam().violation;
    const auto errors = client.socket.Events(WebSocketEvent::kError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].number, kProtocolError);
    EXPECT_EQ(errors[0].text, text);
    const auto ends = client.socket.Events(WebSocketEvent::kDisconnected);
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].number, kProtocolError);
    EXPECT_EQ(client.socket.Int(WebSocketProperty::kConnected), 0);
}

const ViolationCase kViolations[] = {
    {"MaskedFrame", "/masked", "The WebSocket frame was masked"},
    {"BadCloseCode", "/bad-close-code", "The WebSocket close frame reason code was invalid"},
    {"CloseReasonNotUTF8", "/close-reason-latin1", "The WebSocket close frame payload was not valid utf8"},
    {"TextNotUTF8", "/text-latin1", "The WebSocket frame payload was not valid utf8"},
    {"ReservedBit", "/reserved-bit", "The WebSocket frame contained illegal reserved bits"},
    {"ReservedOpcode", "/opcode-3", "The WebSocket frame contained an illegal opcode"},
    {"PingOf200Bytes", "/long-ping", "The WebSocket control frame size was invalid"},
};

// The name generator labels instances such as
// Frames/KitWebSocketViolation.IsReportedAndTheConnectionDropped/MaskedFrame.
INSTANTIATE_TEST_SUITE_P(Frames, KitWebSocketViolation, ::testing::ValuesIn(kViolations),
                         [](const ::testing::TestParamInfo<ViolationCase>& info) { return info.param.name; });

// The server's own close frame, after which it keeps the connection: its code and reason, no error.
TEST_F(KitWebSocketViolation, ServerCloseWithoutTheConnectionsEndIsADisconnection)
{
    // The "/close" path sends a close frame with code 1000 and reason "bye", as the expectations
    // below require.
    ViolatedClient client("ws://127.0.0.1:" + std::to_string(sPort) + "/close");
    ASSERT_TRUE(client.connected) << client.socket.LastError();
    ASSERT_TRUE(ProcessUntilDisconnected(client.socket));
    EXPECT_TRUE(client.socket.Events(WebSocketEvent::kError).empty());
    const auto ends = client.socket.Events(WebSocketEvent::kDisconnected);
    // at(0) throws, and so fails the test, when no Disconnected event arrived.
    EXPECT_EQ(ends.at(0).number, 1000);
    EXPECT_EQ(ends.at(0).text, "bye");
    EXPECT_EQ(client.socket.Int(WebSocketProperty::kConnected), 0);
}

// Over TLS the connection's end after the time-out cuts the TLS stream: the violation is reported
// without its kind, the server's close frame as a disconnection.
class KitSecureWebSocketViolation : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sFolder = new TemporaryFolder("websocket-tls");
        const auto certificate = WebServiceStandIn::MakeCertificate(sFolder->Path(), {"127.0.0.1"});
        sCertificateFile = certificate.certificateFile;
        sPeer = new PythonScript(kViolatingPeer,
                                 {"--cert", certificate.certificateFile, "--key", certificate.keyFile});
        sPort = std::atoi(sPeer->ReadLine(std::chrono::seconds(20)).c_str());
    }
    static void TearDownTestSuite()
    {
        // The peer is stopped before the folder holding its certificate and key is removed.
        delete sPeer;
        delete sFolder;
    }
    // The peer's certificate is the system's trust store while a test runs.
    const travok::testing::ScopedVariable mTrusted{"SSL_CERT_FILE", sCertificateFile};

    static std::string URL(const std::string& inPath)
    {
        return "wss://127.0.0.1:" + std::to_string(sPort) + inPath;
    }

    static TemporaryFolder* sFolder;
    static std::string sCertificateFile;
    static PythonScript* sPeer;
    static int sPort;
};

TemporaryFolder* KitSecureWebSocketViolation::sFolder = nullptr;
std::string KitSecureWebSocketViolation::sCertificateFile;
PythonScript* KitSecureWebSocketViolation::sPeer = nullptr;
int KitSecureWebSocketViolation::sPort = 0;

TEST_F(KitSecureWebSocketViolation, IsReportedAndTheConnectionDropped)
{
    ViolatedClient client(URL("/masked"));
    ASSERT_TRUE(client.connected) << client.socket.LastError();
    ASSERT_TRUE(ProcessUntilDisconnected(client.socket));
    const auto errors = client.socket.Events(WebSocketEvent::kError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].number, kProtocolError);
    // rfind(prefix, 0) == 0 tests only that the text begins with the prefix.
    EXPECT_EQ(errors[0].text.rfind("WebSocket: protocol violation by the server", 0), 0u) << errors[0].text;
    EXPECT_EQ(client.socket.Int(WebSocketProperty::kConnected), 0);
}

TEST_F(KitSecureWebSocketViolation, ServerCloseWithoutTheConnectionsEndIsADisconnection)
{
    ViolatedClient client(URL("/close"));
    ASSERT_TRUE(client.connected) << client.socket.LastError();
    ASSERT_TRUE(ProcessUntilDisconnected(client.socket));
    EXPECT_TRUE(client.socket.Events(WebSocketEvent::kError).empty());
    // Only the code is checked here, not the reason.
    EXPECT_EQ(client.socket.Events(WebSocketEvent::kDisconnected).at(0).number, 1000);
    EXPECT_EQ(client.socket.Int(WebSocketProperty::kConnected), 0);
}

}  // namespace
