// The UDP client and server over the kit, on the loopback address.
#include "network/GNFactory.h"
#include "network/GNUDPClient.h"
#include "network/GNUDPServerImp.h"
#include "network/GNetworkMessage.h"
#include "network/ipworks/GNIPWorksComponent.h"
#include "network/tests/NetworkMessageText.h"
#include "network/tests/StartedNetworkLibrary.h"
#include "network/tests/TestDatagramSocket.h"
#include "platform/ipworks/IPWorksClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Answers every request with id, kind + 1 and a payload of its own; keeps what it saw.
class EchoListener : public GNUDPServerListener {
public:
    explicit EchoListener(std::string inPayload) : mPayload(std::move(inPayload)) {}
    bool OnRequest(const GNetworkMessage& inRequest, GNetworkMessage& outReply) override
    {
        // OnRequest runs on the server's thread while the test thread calls SetPayload and
        // Requests, so all three lock the same mutex.
        std::lock_guard<std::mutex> lock(mMutex);
        mRequests.push_back(Describe(inRequest));
        // The reply keeps the request's id and raises its kind by one, so request 7/2 is answered
        // as 7/3.
        outReply.SetIDAndKind(inRequest.GetID(), inRequest.GetKind() + 1);
        outReply.SetData(mPayload.data(), static_cast<int32>(mPayload.size()));
        return true;
    }
    void SetPayload(std::string inPayload)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPayload = std::move(inPayload);
    }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRequests;
    }

private:
    std::mutex mMutex;
    std::string mPayload;
    std::vector<std::string> mRequests;
};

// A server answering on a thread of the test until it ends.
class RunningServer {
public:
    // Start(0) leaves the choice of port open; Port() then reads the local port back from the
    // component.
    explicit RunningServer(GNUDPServerListener* inListener)
        : mServer(GNFactory::GetInstance()->CreateUDPServer(inListener))
    {
        if (!mServer->Start(0))
            throw std::runtime_error("the UDP server did not start");
        // The thread polls ProcessEvents every 2 ms until the destructor sets mStop.
        mThread = std::thread([this] {
            while (!mStop) {
                mServer->ProcessEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~RunningServer()
    {
        // The thread is joined before Stop so that ProcessEvents never runs on a server that is
        // being stopped.
        mStop = true;
        mThread.join();
        mServer->Stop();
    }
    int Port() { return Component().KitGetInt(IPWorks::UDPPortNumbers::Property::kLocalPort); }
    GNIPWorksComponent<IPWorks::UDPPort>& Component()
    {
        return dynamic_cast<GNIPWorksComponent<IPWorks::UDPPort>&>(*mServer);
    }

private:
    std::unique_ptr<GNUDPServerImp> mServer;
    // Atomic because the polling thread reads it while the destructor writes it.
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

class WaitingListener : public GNUDPClientListener {
public:
    bool OnReply(const GNetworkMessage& inReply) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReplies.push_back(Describe(inReply));
        mArrived.notify_all();
        return true;
    }
    std::vector<std::string> WaitForReply()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // Waits at most ten seconds and returns whatever has arrived, an empty list on time-out,
        // so a lost reply fails the comparison instead of hanging the test.
        mArrived.wait_for(lock, std::chrono::seconds(10), [this] { return !mReplies.empty(); });
        return mReplies;
    }

private:
    std::mutex mMutex;
    std::condition_variable mArrived;
    std::vector<std::string> mReplies;
};

using UDPExchange = StartedNetworkLibrary;

TEST_F(UDPExchange, ClientAndServerExchangeRingMessages)
{
    EchoListener serverListener("xyz");
    RunningServer server(&serverListener);
    WaitingListener clientListener;
    GNUDPClient client(0, GBuffer("127.0.0.1"), server.Port(), 3, &clientListener);
    ASSERT_TRUE(client.Start(GNetworkMessage("abc", 7, 2)));
    // The sender part is the address the reply came from, filled in on arrival.
    EXPECT_EQ(clientListener.WaitForReply(), (std::vector<std::string>{"7/3/xyz/127.0.0.1"}));
    client.Stop();
    EXPECT_FALSE(client.IsActive());
    // The client repeats its message each second until a reply comes; a slow machine may send it twice.
    const std::vector<std::string> requests = serverListener.Requests();
    ASSERT_FALSE(requests.empty());
    for (const std::string& request : requests)
        EXPECT_EQ(request, "7/2/abc/127.0.0.1");
}

TEST_F(UDPExchange, ServerAnswersOnlyWellFormedRingMessagesAndNeverMoreThanItGot)
{
    EchoListener listener("xyz");
    RunningServer server(&listener);
    TestDatagramSocket peer;
    // Of the four datagrams only the last has the expected prefix, comma separators and all four
    // fields; the others must neither be answered nor reach the listener.
    peer.SendTo(server.Port(), "hello");
    peer.SendTo(server.Port(), "RRRRiiiiinnnggg;7,2,abc");
    peer.SendTo(server.Port(), "RRRRiiiiinnnggg,7,2");
    peer.SendTo(server.Port(), "RRRRiiiiinnnggg,1,2,abc");
    // Datagrams on the loopback keep their order: the first answer is the one to the ring message.
    EXPECT_EQ(peer.Receive(2000), std::string("RRRRiiiiinnnggg,1,3,xyz"));

    listener.SetPayload("a longer payload");
    peer.SendTo(server.Port(), "RRRRiiiiinnnggg,2,2,abc");
    // Waits up to two seconds until request 2 has reached the listener, so it was answered while
    // the longer payload was set.
    for (int tries = 0; tries < 200 && listener.Requests().size() < 2; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    listener.SetPayload("xy");
    peer.SendTo(server.Port(), "RRRRiiiiinnnggg,3,2,abc");
    // The next datagram received is the reply to 3, so no reply to 2 was sent: its payload is
    // longer than the request's, while xy is shorter than abc.
    EXPECT_EQ(peer.Receive(2000), std::string("RRRRiiiiinnnggg,3,3,xy"));
    // Three requests, ids 1, 2 and 3, confirm that none of the malformed datagrams reached the
    // listener.
    EXPECT_EQ(listener.Requests().size(), 3u);
}

}  // namespace
