// The WebSocket client over the recording kit: the kit calls it makes, its loop, and how it
// gathers messages and handles certificates and errors.
#include "network/ipworks/GNIPWorksWebSocketImp.h"
#include "network/tests/NetworkTestText.h"
#include "platform/ipworks/testing/IPWorksRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using IPWorks::Recorder;
using Calls = std::vector<std::string>;
using RecordedClient = GNIPWorksWebSocketImp<IPWorks::Recording<IPWorks::WebSocket>>;
namespace Event = IPWorks::WebSocketNumbers::Event;

// Fixture for the WebSocket client tests. Every call and raised event goes through the one shared
// Recorder, so each test starts by clearing it.
class RecordedWebSocket : public ::testing::Test {
protected:
    // Without this clear, calls recorded by an earlier test would show up in this test's expected
    // call lists.
    void SetUp() override { Recorder::Instance().Clear(); }

    // The calls made since the client was created.
    static Calls CallsAfterCreation()
    {
        // The three creation calls are exactly the ones ConfiguresTheKitWhenCreated pins down. If
        // construction ever makes another call, this fixed offset shifts every expectation built
        // on it, and fewer than three recorded calls would leave nothing valid to erase.
        Calls calls = Recorder::Instance().Calls("WebSocket");
        calls.erase(calls.begin(), calls.begin() + 3);  // Create and the two configuration lines
        return calls;
    }

    // Delivers a kit event to the client.
    static int Raise(RecordedClient& ioClient, int inId, IPWorksKit::EventValues& ioValues)
    {
        // The recorder finds the client through its kit handle and passes the values on, so a
        // handler can write into ioValues and the caller can read the change back.
        return Recorder::Instance().RaiseEvent(ioClient.GetKitHandle(), inId, ioValues);
    }

    // Builds a data event with three values: the integer 1, the bytes, and 1 or 0 for the last
    // part. The client joins parts until it sees the last flag set.
    static void RaisePart(RecordedClient& ioClient, const std::string& inBytes, bool inLast)
    {
        IPWorksKit::EventValues values;
        values.AddInt(1);
        values.AddBytes(inBytes);
        values.AddInt(inLast ? 1 : 0);
        Raise(ioClient, Event::kDataIn, values);
    }

    // Raises a certificate event with that status; returns the accept flag the client left.
    static int RaiseCertificate(RecordedClient& ioClient, const std::string& inStatus, int inAccept)
    {
        // The values go in this order: certificate bytes, subject, issuer, status text, then the
        // accept flag. The client's handler reads them by position.
        IPWorksKit::EventValues values;
        values.AddBytes("DER");
        values.AddText("CN=server");
        values.AddText("CN=issuer");
        values.AddText(inStatus);
        // AddInt returns the position of the accept flag. Keeping it lets the flag be read again
        // after the handler may have overwritten it.
        const int accept = values.AddInt(inAccept);
        Raise(ioClient, Event::kServerCertificate, values);
        return values.IntAt(accept);
    }
};

// The constructor argument is false, which is the mode that checks certificates (see
// CertificateCheck). Creation alone records three calls, and CallsAfterCreation relies on that
// count.
TEST_F(RecordedWebSocket, ConfiguresTheKitWhenCreated)
{
    RecordedClient client(false);
    EXPECT_EQ(Recorder::Instance().Calls("WebSocket"),
              (Calls{"Create", "Do 3 SelectWaitMillis=0", "Do 3 UsePlatformCertVerification=False"}));
}

TEST_F(RecordedWebSocket, SetsTheProxyInOrder)
{
    RecordedClient client(false);
    // The expected list fixes the exact order of the six Set calls, from the port first to the
    // final Set 35. Reordering them in SetProxy fails this test even when every value still
    // arrives.
    client.SetProxy(GString("proxy.example"), GString("user"), GString("secret"), 3128);
    EXPECT_EQ(CallsAfterCreation(), (Calls{"Set 33 int 3128", "Set 34 text proxy.example", "Set 3 int 0",
                                           "Set 36 text user", "Set 32 text secret", "Set 35 int 3"}));
}

TEST_F(RecordedWebSocket, SendsTheFormatAndTheBytes)
{
    RecordedClient client(false);
    // The format is set before the bytes. The embedded NUL survives: "Set 14 bytes " is 13
    // characters, plus the 3 buffer bytes, gives the 16-character expected string.
    EXPECT_TRUE(client.Send(GBuffer("a\0b", 3), 2));
    EXPECT_EQ(CallsAfterCreation(), (Calls{"Set 13 int 2", std::string("Set 14 bytes a\0b", 16)}));

    // Answer makes the recorder fail the next "Set 14" with that code and text. Send then returns
    // false and keeps the kit's text as its error details.
    Recorder::Instance().Answer("WebSocket", "Set 14", 10057, "WebSocket: not connected");
    EXPECT_FALSE(client.Send(GBuffer("x"), 1));
    EXPECT_EQ(Utf8(client.GetErrorDetails()), "WebSocket: not connected");
}

// The rejected certificate first leaves "self-signed certificate" as the error details. The failed
// connect then replaces it with the kit's text instead of adding to it.
TEST_F(RecordedWebSocket, FailedConnectKeepsOnlyTheKitsLastError)
{
    RecordedClient client(false);
    RaiseCertificate(client, "self-signed certificate", 0);
    Recorder::Instance().Answer("WebSocket", "Do 4", 10061,
                                "WebSocket: connect to 127.0.0.1:9: Connection refused");
    EXPECT_FALSE(client.Connect(GString("ws://127.0.0.1:9/")));
    EXPECT_EQ(Utf8(client.GetErrorDetails()), "WebSocket: connect to 127.0.0.1:9: Connection refused");
    EXPECT_EQ(CallsAfterCreation().back(), "Do 4 ws://127.0.0.1:9/");
}

TEST_F(RecordedWebSocket, DisconnectReportsTheKitsError)
{
    RecordedClient client(false);
    // Disconnect succeeds while the recorder answers normally. After Answer makes "Do 5" fail, it
    // returns false and the kit's text becomes the error details.
    EXPECT_TRUE(client.Disconnect());
    Recorder::Instance().Answer("WebSocket", "Do 5", 10060, "WebSocket: close: timed out");
    EXPECT_FALSE(client.Disconnect());
    EXPECT_EQ(Utf8(client.GetErrorDetails()), "WebSocket: close: timed out");
}

TEST_F(RecordedWebSocket, RunOnAClientThatIsNotConnectedReturnsAtOnce)
{
    RecordedClient client(false);
    // Stop returns false when no loop is running.
    EXPECT_FALSE(client.Stop());
    // Run sets the wait to 20 and reads one property. With nothing marked connected in the
    // recorder, that single read ends the loop, and the wait goes back to 0.
    client.Run();
    EXPECT_EQ(CallsAfterCreation(), (Calls{"Do 3 SelectWaitMillis=20", "Get 5", "Do 3 SelectWaitMillis=0"}));
}

TEST_F(RecordedWebSocket, StopEndsARunningLoop)
{
    // The connected value is set before the client exists, so Run's check sees a connected client
    // and keeps looping.
    Recorder::Instance().SetValue("WebSocket", IPWorks::WebSocketNumbers::Property::kConnected, 1);
    RecordedClient client(false);
    std::thread loop([&client] { client.Run(); });
    // Six calls means three from creation plus three from the loop, so Stop is sent to a loop that
    // is already running.
    while (Recorder::Instance().Calls("WebSocket").size() < 6)
        std::this_thread::yield();
    EXPECT_TRUE(client.Stop());
    loop.join();
    // After the loop has ended, a second Stop finds nothing to stop and returns false. The last
    // recorded call shows Run restored the wait to 0 on its way out.
    EXPECT_FALSE(client.Stop());
    EXPECT_EQ(Recorder::Instance().Calls("WebSocket").back(), "Do 3 SelectWaitMillis=0");
}

TEST_F(RecordedWebSocket, GathersAMessageFromItsParts)
{
    RecordedClient client(false);
    std::vector<std::string> messages;
    // This part arrives before any data callback is set. It is dropped, not kept for later: it
    // never appears in the messages below.
    RaisePart(client, "dropped while no one listens", true);
    client.SetDataCallback([&messages](const GBuffer& inMessage) {
        messages.emplace_back(reinterpret_cast<const char*>(inMessage.GetData()),
                              static_cast<std::size_t>(inMessage.GetLength()));
    });
    // Non-final parts are only buffered, so nothing is delivered until a part with the last flag
    // arrives. "one|" (4) plus "t\0o|" (4) plus "three" (5) gives the 13-byte message, NUL
    // included.
    RaisePart(client, "one|", false);
    RaisePart(client, std::string("t\0o|", 4), false);
    EXPECT_TRUE(messages.empty());
    RaisePart(client, "three", true);
    RaisePart(client, "next", true);
    // An empty final part with no parts before it still delivers one empty message.
    RaisePart(client, "", true);
    EXPECT_EQ(messages, (std::vector<std::string>{std::string("one|t\0o|three", 13), "next", ""}));
}

TEST_F(RecordedWebSocket, RefusesAMessageLargerThanItsLimit)
{
    RecordedClient client(false);
    // With a limit of 10, the first two parts total 6 + 6 = 12 bytes, so the message is refused at
    // the second part. Its final part "345" is discarded too. The following 10-byte message is
    // delivered, so a message of exactly the limit is accepted.
    client.SetMaxMessageSize(10);
    std::vector<std::string> messages;
    std::vector<std::pair<int32, std::string>> errors;
    client.SetDataCallback([&messages](const GBuffer& inMessage) {
        messages.emplace_back(reinterpret_cast<const char*>(inMessage.GetData()),
                              static_cast<std::size_t>(inMessage.GetLength()));
    });
    client.SetErrorCallback(
        [&errors](int32 inCode, const GString& inText) { errors.emplace_back(inCode, Utf8(inText)); });
    RaisePart(client, "123456", false);
    RaisePart(client, "789012", false);  // over the limit: the message is refused ...
    RaisePart(client, "345", true);      // ... with the rest of its parts
    RaisePart(client, "0123456789", true);
    EXPECT_EQ(messages, (std::vector<std::string>{"0123456789"}));
    const std::string text = "A received message larger than 10 bytes was refused";
    // The refusal is reported once, through the error callback with code 10040 and this text, and
    // the same text becomes the error details.
    EXPECT_EQ(errors, (std::vector<std::pair<int32, std::string>>{{10040, text}}));
    EXPECT_EQ(Utf8(client.GetErrorDetails()), text);
}

TEST_F(RecordedWebSocket, HandsStatusEventsToTheirCallbacks)
{
    RecordedClient client(false);
    std::vector<std::string> seen;
    client.SetEvent1Callback([&seen](int32 inCode, const GString& inText) {
        seen.push_back("connected " + std::to_string(inCode) + " " + Utf8(inText));
    });
    client.SetEvent4Callback([&seen](int32 inCode, const GString& inText) {
        seen.push_back("disconnected " + std::to_string(inCode) + " " + Utf8(inText));
    });
    client.SetErrorCallback([&seen](int32 inCode, const GString& inText) {
        seen.push_back("error " + std::to_string(inCode) + " " + Utf8(inText));
    });
    // Each status event carries an integer code followed by a text. The non-ASCII bytes of the
    // last text must reach the callback unchanged.
    for (const auto& [id, code, text] : {std::tuple<int, int, const char*>{Event::kConnected, 0, "OK"},
                                         {Event::kError, 10054, "connection lost"},
                                         {Event::kDisconnected, 1000, "bye \xc3\xa9"}}) {
        IPWorksKit::EventValues values;
        values.AddInt(code);
        values.AddText(text);
        Raise(client, id, values);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"connected 0 OK", "error 10054 connection lost",
                                              "disconnected 1000 bye \xc3\xa9"}));
    // Only the error event changes the error details; the connected and disconnected events leave
    // them alone.
    EXPECT_EQ(Utf8(client.GetErrorDetails()), "connection lost");
}

TEST_F(RecordedWebSocket, CertificateCheck)
{
    RecordedClient checking(false);
    // On an "OK" status the checking client leaves the accept flag at 1 and records no error. On
    // any other status it sets the flag to 0 and keeps the status text as the error details.
    EXPECT_EQ(RaiseCertificate(checking, "OK", 1), 1);
    EXPECT_EQ(Utf8(checking.GetErrorDetails()), "");
    EXPECT_EQ(RaiseCertificate(checking, "self-signed certificate", 0), 0);
    EXPECT_EQ(Utf8(checking.GetErrorDetails()), "self-signed certificate");

    RecordedClient accepting(true);
    // A client built with true sets the accept flag to 1 even for a failing status, and records no
    // error.
    EXPECT_EQ(RaiseCertificate(accepting, "self-signed certificate", 0), 1);
    EXPECT_EQ(Utf8(accepting.GetErrorDetails()), "");
}

}  // namespace
