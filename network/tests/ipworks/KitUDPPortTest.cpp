// The kit's UDPPort component, driven through the library's component class over real sockets on
// the loopback address.
#include "network/GNErrorIDs.h"
#include "network/ipworks/GNIPWorksComponent.h"
#include "network/tests/TestDatagramSocket.h"
#include "platform/ipworks/IPWorksClasses.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace Property = IPWorks::UDPPortNumbers::Property;
namespace Method = IPWorks::UDPPortNumbers::Method;

// One fired event. For DataIn it holds the payload, sender and port. For Error, bytes holds the
// error code as decimal text, the sender holds the message and port is 0.
struct Arrival {
    int id;
    std::string bytes;
    std::string sender;
    int port;
};

// A UDP port that keeps its events.
class Port : public GNIPWorksComponent<IPWorks::UDPPort> {
public:
    // Filled by the Fire overrides while KitDo(kProcessEvents) runs.
    std::vector<Arrival> arrivals;

    // The local port is set before activation, and 0 lets the system choose one. The result is the
    // kit code from activation.
    int OpenOn(int inLocalPort)
    {
        KitSetInt(Property::kLocalPort, inLocalPort);
        return KitSetInt(Property::kActive, 1);
    }
    // Delivers what has arrived, trying for a while when nothing has yet.
    void Collect()
    {
        // Up to 200 rounds with 5 ms pauses, about one second in all. The loop stops as soon as
        // any event has arrived.
        for (int tries = 0; tries < 200 && arrivals.empty(); ++tries) {
            KitDo(Method::kProcessEvents);
            if (arrivals.empty())
                usleep(5000);
        }
    }

protected:
    int FireDataIn(IPWorks::EventRecord& ioEvent) override
    {
        // Event fields 0, 1 and 2 are the payload bytes, the sender address and the sender port.
        arrivals.push_back({ioEvent.Id(), std::string(ioEvent.Bytes(0)), ioEvent.Text(1), ioEvent.Int(2)});
        return 0;
    }
    int FireError(IPWorks::EventRecord& ioEvent) override
    {
        // The error code in field 0 is kept as text, so tests compare it with strings such as
        // "10040".
        arrivals.push_back({ioEvent.Id(), std::to_string(ioEvent.Int(0)), ioEvent.Text(1), 0});
        return 0;
    }
};

TEST(KitUDPPort, SendsAndReceivesDatagramsWithTheirSender)
{
    Port port;
    TestDatagramSocket peer;
    ASSERT_EQ(port.OpenOn(0), 0);
    EXPECT_EQ(port.KitGetInt(Property::kActive), 1);
    // After opening on 0, kLocalPort reports the port the system chose.
    const int local = port.KitGetInt(Property::kLocalPort);
    ASSERT_GT(local, 0);

    port.KitSetText(Property::kRemoteHost, GBuffer("127.0.0.1"));
    port.KitSetInt(Property::kRemotePort, peer.Port());
    // Setting kDataToSend sends at once. The explicit length 7 carries the embedded NUL.
    ASSERT_EQ(port.KitSetBytes(Property::kDataToSend, GBuffer("to\0peer", 7)), 0);
    int senderPort = 0;
    EXPECT_EQ(peer.Receive(2000, &senderPort), std::string("to\0peer", 7));
    // The datagram must come from the bound local port.
    EXPECT_EQ(senderPort, local);

    peer.SendTo(local, "back");
    port.Collect();
    ASSERT_EQ(port.arrivals.size(), 1u);
    EXPECT_EQ(port.arrivals[0].id, IPWorks::UDPPortNumbers::Event::kDataIn);
    EXPECT_EQ(port.arrivals[0].bytes, "back");
    EXPECT_EQ(port.arrivals[0].sender, "127.0.0.1");
    EXPECT_EQ(port.arrivals[0].port, peer.Port());

    // Setting kActive to 0 closes the port and returns 0.
    EXPECT_EQ(port.KitSetInt(Property::kActive, 0), 0);
    EXPECT_EQ(port.KitGetInt(Property::kActive), 0);
}

TEST(KitUDPPort, SpeaksIPv6ToAnIPv6RemoteHost)
{
    Port port;
    TestDatagramSocket peer(true);
    port.KitSetText(Property::kRemoteHost, GBuffer("::1"));
    port.KitSetInt(Property::kRemotePort, peer.Port());
    ASSERT_EQ(port.OpenOn(0), 0);
    ASSERT_EQ(port.KitSetBytes(Property::kDataToSend, GBuffer("six")), 0);
    EXPECT_EQ(peer.Receive(2000), std::string("six"));
    peer.SendTo(port.KitGetInt(Property::kLocalPort), "back");
    port.Collect();
    ASSERT_EQ(port.arrivals.size(), 1u);
    EXPECT_EQ(port.arrivals[0].sender, "::1");
}

TEST(KitUDPPort, SharedLocalPortCanBeBoundTwice)
{
    Port first;
    Port second;
    // Both ports configure sharing before activation, so the second can bind the first's port.
    EXPECT_EQ(first.KitConfig(GBuffer("ShareLocalPort=true")), 0);
    EXPECT_EQ(second.KitConfig(GBuffer("ShareLocalPort=true")), 0);
    ASSERT_EQ(first.OpenOn(0), 0);
    EXPECT_EQ(second.OpenOn(first.KitGetInt(Property::kLocalPort)), 0);

    Port unshared;
    // A third port without sharing fails to bind with 10048, which the socket family maps to
    // kAddressInUse.
    EXPECT_EQ(unshared.OpenOn(first.KitGetInt(Property::kLocalPort)), 10048);
    EXPECT_EQ(GNIPWorksComponentBase::MapKitError(unshared.KitGetLastErrorCode(),
                                                  GNIPWorksComponentBase::kSocketFamily),
              GNErrorID::kAddressInUse);
}

// A refused call. active says whether the port is opened first, and code must be both the call's
// return and the last error code afterwards.
struct Refusal {
    const char* name;
    bool active;
    std::function<int(Port&)> call;
    int code;
    int32 networkID;  // through the UDP and socket families
};

class KitUDPPortRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(KitUDPPortRefusal, NamesTheFailure)
{
    Port port;
    port.KitSetText(Property::kRemoteHost, GBuffer("127.0.0.1"));
    // The remote address is valid before each call, so only the case's own change can make it
    // fail.
    port.KitSetInt(Property::kRemotePort, 9);
    if (GetParam().active) {
        ASSERT_EQ(port.OpenOn(0), 0);
    }
    EXPECT_EQ(GetParam().call(port), GetParam().code);
    EXPECT_EQ(port.KitGetLastErrorCode(), GetParam().code);
    EXPECT_FALSE(port.KitGetLastError().IsEmpty());
    // Both family flags are OR-ed, so the mapping covers UDP codes such as 118 and socket codes
    // such as 10039.
    EXPECT_EQ(
        GNIPWorksComponentBase::MapKitError(
            GetParam().code, GNIPWorksComponentBase::kUDPFamily | GNIPWorksComponentBase::kSocketFamily),
        GetParam().networkID);
}

const Refusal kRefusals[] = {
    {"SendWhileInactive", false, [](Port& p) { return p.KitSetBytes(Property::kDataToSend, GBuffer("x")); },
     109, GNErrorID::kMustBeActive},
    {"SendLongerThanMaxPacketSize", true,
     [](Port& p) {
         // MaxPacketSize is refused while active (see MaxPacketSizeWhileActive), so the port is
         // deactivated, configured and then reactivated.
         p.KitSetInt(Property::kActive, 0);
         p.KitConfig(GBuffer("MaxPacketSize=4"));
         p.KitSetInt(Property::kActive, 1);
         return p.KitSetBytes(Property::kDataToSend, GBuffer("12345"));
     },
     118, GNErrorID::kUDPMessageTooLong},
    {"SendWithoutRemoteHost", true,
     [](Port& p) {
         // An empty remote host makes the send fail with 10039.
         p.KitSetText(Property::kRemoteHost, GBuffer(""));
         return p.KitSetBytes(Property::kDataToSend, GBuffer("x"));
     },
     10039, GNErrorID::kDestinationAddressRequired},
    {"SendToAnUnknownHost", true,
     [](Port& p) {
         p.KitSetText(Property::kRemoteHost, GBuffer("nowhere.invalid"));
         return p.KitSetBytes(Property::kDataToSend, GBuffer("x"));
     },
     11001, GNErrorID::kHostNotFound},
    {"LocalPortWhileActive", true, [](Port& p) { return p.KitSetInt(Property::kLocalPort, 5); }, 106,
     GNErrorID::kUDPCannotChangeLocalPort},
    {"ShareLocalPortWhileActive", true, [](Port& p) { return p.KitConfig(GBuffer("ShareLocalPort=true")); },
     113, GNErrorID::kUDPCannotChangeShareLocalPort},
    {"MaxPacketSizeWhileActive", true, [](Port& p) { return p.KitConfig(GBuffer("MaxPacketSize=100")); }, 112,
     GNErrorID::kUDPCannotChangeMaxPacketSize},
};

INSTANTIATE_TEST_SUITE_P(Calls, KitUDPPortRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param.name);
                         });

TEST(KitUDPPort, DropsADatagramLongerThanMaxPacketSizeWithAnError)
{
    Port port;
    // The 8-byte "too long" exceeds MaxPacketSize 4. It is dropped and raises a single Error event
    // with code 10040, with no DataIn event.
    port.KitConfig(GBuffer("MaxPacketSize=4"));
    ASSERT_EQ(port.OpenOn(0), 0);
    TestDatagramSocket peer;
    peer.SendTo(port.KitGetInt(Property::kLocalPort), "too long");
    port.Collect();
    ASSERT_EQ(port.arrivals.size(), 1u);
    EXPECT_EQ(port.arrivals[0].id, IPWorks::UDPPortNumbers::Event::kError);
    EXPECT_EQ(port.arrivals[0].bytes, "10040");
}

}  // namespace
