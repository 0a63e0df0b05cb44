// The UDP client and server over the recording kit: the kit calls they make, their loop and their
// handling of arriving datagrams.
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "network/GNFactory.h"
#include "network/GNUDPClient.h"
#include "network/GNetworkMessage.h"
#include "network/ipworks/GNIPWorksFactory.h"
#include "network/ipworks/GNIPWorksUDPClientImp.h"
#include "network/ipworks/GNIPWorksUDPServerImp.h"
#include "network/tests/NetworkMessageText.h"
#include "network/tests/NetworkTestText.h"
#include "platform/ipworks/testing/IPWorksRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using IPWorks::Recorder;
using Calls = std::vector<std::string>;
using RecordedUDPPort = IPWorks::Recording<IPWorks::UDPPort>;
using Clock = std::chrono::steady_clock;

// Load and unload hooks that do nothing, so the factory loads no kit library.
void NoLoad(const GPathName&) {}
void NoUnload() {}

// A factory whose UDP clients use the recording kit.
class RecordingUDPFactory : public GNIPWorksFactory {
public:
    RecordingUDPFactory() : GNIPWorksFactory(GPathName(), {&NoLoad, &NoUnload}) {}
    // Each client gets an implementation over the recording port, so its kit calls are logged by
    // the Recorder and never reach a network.
    GNUDPClientImp* CreateUDPClient(GNUDPClient* inOwner, int inLocalPort, const GBuffer& inRemoteHost,
                                    int inRemotePort, GNUDPClientListener* inListener) override
    {
        return new GNIPWorksUDPClientImp<RecordedUDPPort>(inOwner, inLocalPort, inRemoteHost, inRemotePort,
                                                          inListener);
    }
};

// Records each reply it receives and answers with a fixed accept flag. The mutex is needed because
// replies arrive on the client's thread while the test reads them.
class ReplyListener : public GNUDPClientListener {
public:
    explicit ReplyListener(bool inAccept) : mAccept(inAccept) {}
    bool OnReply(const GNetworkMessage& inReply) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReplies.push_back(Describe(inReply));
        return mAccept;
    }
    std::vector<std::string> Replies()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mReplies;
    }

private:
    bool mAccept;
    std::mutex mMutex;
    std::vector<std::string> mReplies;
};

// Counts the recorded calls that begin with the prefix.
long Count(const Calls& inCalls, const std::string& inPrefix)
{
    return std::count_if(inCalls.begin(), inCalls.end(),
                         [&](const std::string& call) { return call.rfind(inPrefix, 0) == 0; });
}

// Waits until the port has been closed (the recording kit reads it as active throughout).
bool WaitForClose(int inSeconds)
{
    // Polls every 10 ms until the port is set to 0 or the deadline passes. false means the port
    // did not close in time.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(inSeconds);
    while (Clock::now() < deadline) {
        if (Count(Recorder::Instance().Calls("UDPPort"), "Set 2 int 0") > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Each test installs a fresh recording factory, which requires that no factory is set beforehand.
// It also clears the recorder so calls from earlier tests are not counted.
class RecordedUDPClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(GNFactory::GetInstance(), nullptr);
        GNFactory::SetInstance(new RecordingUDPFactory);
        Recorder::Instance().Clear();
    }
    void TearDown() override { GNFactory::SetInstance(nullptr); }
};

// A ring message with id 7, kind 2 and data "abc"; Describe shows it as "7/2/abc" followed by the
// host.
const char kRing[] = "RRRRiiiiinnnggg,7,2,abc";

// Construction alone creates the port and sets the local port (property 6), the remote host (7)
// and the remote port (8), then shares the local port. Nothing opens the port before Start.
TEST_F(RecordedUDPClient, ConfiguresItsPort)
{
    ReplyListener listener(false);
    GNUDPClient client(4000, GBuffer("127.0.0.1"), 9999, 1, &listener);
    EXPECT_EQ(Recorder::Instance().Calls("UDPPort"),
              (Calls{"Create", "Set 6 int 4000", "Set 7 text 127.0.0.1", "Set 8 int 9999",
                     "Do 2 ShareLocalPort=true"}));
}

TEST_F(RecordedUDPClient, SendsOnceASecondAndWaitsBetweenPasses)
{
    // The recorder reports the port as active so the client's loop keeps running.
    Recorder::Instance().SetValue("UDPPort", IPWorks::UDPPortNumbers::Property::kActive, 1);
    ReplyListener listener(false);
    GNUDPClient client(0, GBuffer("127.0.0.1"), 9999, 2, &listener);
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(client.Start(GNetworkMessage("abc", 7, 2)));
    ASSERT_TRUE(WaitForClose(4));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
    const Calls calls = Recorder::Instance().Calls("UDPPort");
    // With the fourth argument at 2, the message goes out twice, one second apart, and the port
    // closes within 2.5 seconds.
    EXPECT_EQ(Count(calls, std::string("Set 3 bytes ") + kRing), 2);
    // A pass waits for replies instead of spinning: some tens of passes in up to two seconds.
    EXPECT_GE(Count(calls, "Do 3"), 10);
    EXPECT_LE(Count(calls, "Do 3"), 150);
}

// The first datagram raised during each pass is not a ring message. After the second RaiseDuring,
// a ring reply arrives, and the listener accepts it.
TEST_F(RecordedUDPClient, AcceptedReplyEndsTheExchange)
{
    Recorder::Instance().SetValue("UDPPort", IPWorks::UDPPortNumbers::Property::kActive, 1);
    Recorder::Instance().RaiseDuring("UDPPort", "Do 3", IPWorks::UDPPortNumbers::Event::kDataIn,
                                     [](IPWorksKit::EventValues& ioValues) {
                                         ioValues.AddBytes("not a ring message");
                                         ioValues.AddText("127.0.0.2");
                                         ioValues.AddInt(4001);
                                     });
    ReplyListener listener(true);
    GNUDPClient client(0, GBuffer("127.0.0.1"), 9999, 5, &listener);
    ASSERT_TRUE(client.Start(GNetworkMessage("abc", 7, 2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // During 100 ms of passes, the unparsable datagram never reaches the listener.
    EXPECT_TRUE(listener.Replies().empty());

    Recorder::Instance().RaiseDuring("UDPPort", "Do 3", IPWorks::UDPPortNumbers::Event::kDataIn,
                                     [](IPWorksKit::EventValues& ioValues) {
                                         ioValues.AddBytes("RRRRiiiiinnnggg,7,9,ok");
                                         ioValues.AddText("127.0.0.1");
                                         ioValues.AddInt(4000);
                                     });
    ASSERT_TRUE(WaitForClose(10));
    EXPECT_EQ(listener.Replies(), (std::vector<std::string>{"7/9/ok/127.0.0.1"}));
    const Calls calls = Recorder::Instance().Calls("UDPPort");
    // The message goes out again each second until a reply is accepted; a slow machine may see two.
    EXPECT_GE(Count(calls, "Set 3 "), 1);
    // Once the reply is accepted, closing the port is the last recorded call.
    EXPECT_EQ(calls.back(), "Set 2 int 0");
}

// With 30 as the fourth argument, the first exchange is still running while the second Start calls
// are tried. Stop must then end it in under a second.
TEST_F(RecordedUDPClient, StartWhileAnExchangeRunsIsRefused)
{
    ReplyListener listener(false);
    GNUDPClient client(0, GBuffer("127.0.0.1"), 9999, 30, &listener);
    ASSERT_TRUE(client.Start(GNetworkMessage("abc", 7, 2)));
    EXPECT_FALSE(client.Start(GNetworkMessage("other", 8, 2)));
    EXPECT_FALSE(client.Start());
    const Clock::time_point start = Clock::now();
    client.Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    const Calls calls = Recorder::Instance().Calls("UDPPort");
    // Neither refused Start sent anything: no message with id 8 went out, and the port was opened
    // only once.
    EXPECT_EQ(Count(calls, "Set 3 bytes RRRRiiiiinnnggg,8"), 0);
    EXPECT_EQ(Count(calls, "Set 2 int 1"), 1);
}

TEST_F(RecordedUDPClient, PortThatDoesNotOpenStartsNothing)
{
    // The recorder answers the opening of the port with error 10048 and its text, so Start returns
    // false.
    Recorder::Instance().Answer("UDPPort", "Set 2", 10048, "UDPPort: address in use");
    ReplyListener listener(false);
    GNUDPClient client(0, GBuffer("127.0.0.1"), 9999, 30, &listener);
    EXPECT_FALSE(client.Start(GNetworkMessage("abc", 7, 2)));
    // Any loop that had started would have sent something within this wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Count(Recorder::Instance().Calls("UDPPort"), "Set 3 "), 0);
}

// A client whose thread cannot be started, as when the process is out of threads.
class UnstartableClient : public GNUDPClient {
public:
    using GNUDPClient::GNUDPClient;

protected:
    // Throws the out-of-threads error from Launch, which Start calls.
    void Launch() override { throw GSimpleException(GErrorID::kThreadResourcesExhausted); }
};

TEST_F(RecordedUDPClient, FailedThreadStartLeavesNothingToWaitFor)
{
    ReplyListener listener(false);
    {
        UnstartableClient client(0, GBuffer("127.0.0.1"), 9999, 30, &listener);
        EXPECT_THROW(client.Start(GNetworkMessage("abc", 7, 2)), GException);
        // Stop, a second start and the destructor return instead of waiting for a loop that never ran.
        client.Stop();
        EXPECT_THROW(client.Start(), GException);
    }
    // Nothing is sent, because no loop ever ran.
    EXPECT_EQ(Count(Recorder::Instance().Calls("UDPPort"), "Set 3 "), 0);
}

// Answers each request with the same id, the kind plus one and a fixed payload. It accepts or
// refuses according to the constructor flag.
class RequestListener : public GNUDPServerListener {
public:
    RequestListener(bool inAccept, std::string inReplyPayload)
        : mAccept(inAccept), mReplyPayload(std::move(inReplyPayload))
    {}
    bool OnRequest(const GNetworkMessage& inRequest, GNetworkMessage& outReply) override
    {
        requests.push_back(Describe(inRequest));
        outReply.SetIDAndKind(inRequest.GetID(), inRequest.GetKind() + 1);
        outReply.SetData(mReplyPayload.data(), static_cast<int32>(mReplyPayload.size()));
        return mAccept;
    }
    std::vector<std::string> requests;

private:
    bool mAccept;
    std::string mReplyPayload;
};

using RecordedServer = GNIPWorksUDPServerImp<RecordedUDPPort>;

class RecordedUDPServer : public ::testing::Test {
protected:
    void SetUp() override { Recorder::Instance().Clear(); }

    // Delivers a datagram from 127.0.0.1:4000 and returns the kit calls it caused.
    Calls Deliver(RecordedServer& ioServer, const std::string& inDatagram)
    {
        // Notes the number of calls so far, so only the calls this datagram caused are returned.
        const std::size_t before = Recorder::Instance().Calls("UDPPort").size();
        IPWorksKit::EventValues values;
        values.AddBytes(inDatagram);
        values.AddText("127.0.0.1");
        values.AddInt(4000);
        // Raises the data-in event on the server's kit handle, carrying the datagram, the sender's
        // host and the sender's port.
        Recorder::Instance().RaiseEvent(ioServer.GetKitHandle(), IPWorks::UDPPortNumbers::Event::kDataIn,
                                        values);
        const Calls calls = Recorder::Instance().Calls("UDPPort");
        return Calls(calls.begin() + static_cast<std::ptrdiff_t>(before) + 1,
                     calls.end());  // without "Event 1"
    }
};

// Start creates the port, sets the local port to 5000, reads the active property and then opens
// the port.
TEST_F(RecordedUDPServer, ListensOnItsPort)
{
    RequestListener listener(true, "xyz");
    RecordedServer server(&listener);
    EXPECT_TRUE(server.Start(5000));
    EXPECT_EQ(Recorder::Instance().Calls("UDPPort"),
              (Calls{"Create", "Set 6 int 5000", "Get 2", "Set 2 int 1"}));
}

TEST_F(RecordedUDPServer, AnswersAnAcceptedRingMessageToItsSender)
{
    RequestListener listener(true, "xyz");
    RecordedServer server(&listener);
    // The reply goes back to the sender's host and port, with the request's id 7, kind 2 + 1 = 3,
    // and the listener's payload.
    EXPECT_EQ(Deliver(server, kRing),
              (Calls{"Set 7 text 127.0.0.1", "Set 8 int 4000", "Set 3 bytes RRRRiiiiinnnggg,7,3,xyz"}));
    EXPECT_EQ(listener.requests, (std::vector<std::string>{"7/2/abc/127.0.0.1"}));
}

TEST_F(RecordedUDPServer, SendsNothingForRefusedOrMalformedRequests)
{
    RequestListener refusing(false, "xyz");
    RecordedServer server(&refusing);
    EXPECT_TRUE(Deliver(server, kRing).empty());
    EXPECT_EQ(refusing.requests.size(), 1u);
    // A semicolon in place of the first comma, and a plain text, are not parsed as ring messages,
    // so the listener is not called again.
    EXPECT_TRUE(Deliver(server, "RRRRiiiiinnnggg;7,2,abc").empty());
    EXPECT_TRUE(Deliver(server, "hello").empty());
    EXPECT_EQ(refusing.requests.size(), 1u);
}

// The 16-character payload makes a reply of 15 + 5 + 16 = 36 bytes against a request of 23 bytes.
// Nothing is sent, and the error details give both sizes.
TEST_F(RecordedUDPServer, NeverSendsAReplyLongerThanTheRequest)
{
    RequestListener listener(true, "a longer payload");
    RecordedServer server(&listener);
    EXPECT_TRUE(Deliver(server, kRing).empty());
    GString details;
    server.GetErrorDetailsText(details);
    EXPECT_EQ(Utf8(details),
              "A reply of 36 bytes to 127.0.0.1 was not sent: it is longer than the request of 23 bytes");
    // A reply as long as the request goes out.
    RequestListener same(true, "xyz");
    RecordedServer other(&same);
    // "xyz" makes a 23-byte reply, the same length as the request, so the three sending calls
    // follow.
    EXPECT_EQ(Deliver(other, kRing).size(), 3u);
}

}  // namespace
