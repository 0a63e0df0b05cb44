/*
 * Implements the kit's UDPPort component on one Boost.Asio UDP socket, which is used only in
 * non-blocking mode, so the io_context is not run here. The property table maps Active to
 * SetActive, which opens, configures and binds the socket in Open or closes it. DataToSend maps to
 * Send, which resolves the remote host in the bound socket's family and sends one datagram.
 * ProcessEvents drains the waiting datagrams into DataIn or Error events. Whether the socket is
 * open is the only active state: every setter that refuses changes while active reads it,
 * including the ShareLocalPort and MaxPacketSize settings.
 */
#include "platform/ipworks/udp/KitUDPPortComponent.h"

#include "platform/ipworks/KitBoundedValue.h"
#include "platform/ipworks/KitHostNames.h"
#include "platform/ipworks/KitSocketErrors.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/detail/socket_option.hpp>
#include <boost/asio/ip/address.hpp>

#include <sys/socket.h>

namespace IPWorksKit {

namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using ReusePort = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;

// Kit codes of the UDP family.
enum : int {
    kChangeLocalPortWhileActive = 106,
    kNotActive = 109,
    kChangeMaxPacketSizeWhileActive = 112,
    kChangeShareLocalPortWhileActive = 113,
    kRemotePortZero = 116,
    kMessageLongerThanMaxPacketSize = 118,
};

// Datagrams handled by one ProcessEvents at most, so that a flood cannot hold the caller forever.
constexpr int kDatagramsPerPass = 64;

// On bad input make_address returns a default address, which is IPv4, so a host name yields false
// and the socket opens as IPv4.
bool IsIPv6Literal(const std::string& inHost)
{
    boost::system::error_code error;
    return asio::ip::make_address(inHost, error).is_v6() && !error;
}

// A sender's address as text; IPv4 peers of an IPv6 socket appear in their IPv4 form.
std::string AddressText(const asio::ip::address& inAddress)
{
    if (inAddress.is_v6() && inAddress.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, inAddress.to_v6()).to_string();
    return inAddress.to_string();
}

}  // namespace

// The 65536-byte buffer holds any ordinary UDP payload. Because receive uses MSG_TRUNC, the size
// compared with MaxPacketSize is the datagram's real size.
UDPPortComponent::UDPPortComponent(const ComponentSetup& inSetup)
    : Component(inSetup), mSocket(mIo), mReceiveBuffer(65536)
{
    GetSettings().Add(
        "ShareLocalPort",
        [this](const std::string& inValue) {
            // Refused while active with code 113, because the option only takes effect when Open
            // binds.
            if (IsActive())
                return int(kChangeShareLocalPortWhileActive);
            return Settings::ParseBool(inValue, mShareLocalPort) ? int(IPWORKS_OK)
                                                                 : int(IPWORKS_ERROR_INVALID_VALUE);
        },
        [this] { return std::string(mShareLocalPort ? "True" : "False"); });
    GetSettings().Add(
        "MaxPacketSize",
        [this](const std::string& inValue) {
            if (IsActive())
                return int(kChangeMaxPacketSizeWhileActive);
            // Accepts 1 to 65507; MaxPacketSize limits sends in Send and received datagrams in
            // ProcessEvents, and is fixed while active (code 112).
            return ParseBounded(inValue, 1, 65507, mMaxPacketSize) ? int(IPWORKS_OK)
                                                                   : int(IPWORKS_ERROR_INVALID_VALUE);
        },
        [this] { return std::to_string(mMaxPacketSize); });
}

UDPPortComponent::~UDPPortComponent() = default;

const ComponentTable<UDPPortComponent>& UDPPortComponent::Table()
{
    using C = UDPPortComponent;
    namespace P = IPWorks::UDPPortNumbers::Property;
    namespace M = IPWorks::UDPPortNumbers::Method;
    // Built once on the first call and shared by every instance. DataToSend has no getter, so it
    // is write-only.
    static const ComponentTable<C> sTable(
        {
            IntProperty<C>(
                P::kActive, [](C& c, int v) { return c.SetActive(v != 0); },
                [](C& c) { return c.IsActive() ? 1 : 0; }),
            BytesProperty<C>(
                P::kDataToSend, [](C& c, const std::string& v) { return c.Send(v); }, nullptr),
            IntProperty<C>(P::kLocalPort, &C::SetLocalPort, &C::GetLocalPort),
            TextProperty<C>(P::kRemoteHost, &C::SetRemoteHost, [](C& c) { return c.GetRemoteHost(); }),
            IntProperty<C>(P::kRemotePort, &C::SetRemotePort, &C::GetRemotePort),
        },
        {
            ConfigMethod<C>(M::kConfig),
            {M::kProcessEvents, [](C& c, MethodCall&) { return c.ProcessEvents(); }},
        });
    return sTable;
}

int UDPPortComponent::SetActive(bool inActive)
{
    // Activating an active port succeeds without reopening. Deactivating ignores close errors, so
    // it also succeeds on a closed socket.
    if (inActive)
        return IsActive() ? Succeed() : Open();
    boost::system::error_code ignored;
    mSocket.close(ignored);
    return Succeed();
}

int UDPPortComponent::Open()
{
    // The family follows RemoteHost at the moment of activation; setting RemoteHost later does not
    // reopen the socket.
    const bool v6 = IsIPv6Literal(mRemoteHost);
    boost::system::error_code error;
    mSocket.open(v6 ? udp::v6() : udp::v4(), error);
    if (!error && mShareLocalPort) {
        // SO_REUSEADDR and SO_REUSEPORT are set before bind, because the bind is what they govern.
        mSocket.set_option(asio::socket_base::reuse_address(true), error);
        if (!error)
            mSocket.set_option(ReusePort(true), error);
    }
    // The ring exchange this port serves is meant for the broadcast address.
    if (!error && !v6)
        mSocket.set_option(asio::socket_base::broadcast(true), error);
    // Binds the any-address of the family. With LocalPort 0 the system picks the port, which
    // GetLocalPort then reports.
    if (!error)
        mSocket.bind(udp::endpoint(v6 ? udp::v6() : udp::v4(), static_cast<unsigned short>(mLocalPort)),
                     error);
    // Non-blocking, so that ProcessEvents gets would_block instead of waiting when nothing is
    // queued.
    if (!error)
        mSocket.non_blocking(true, error);
    // Any failed step closes the socket, so IsActive stays false and a later SetActive(true)
    // starts over.
    if (error) {
        boost::system::error_code ignored;
        mSocket.close(ignored);
        return Fail(SocketErrorCode(error), SocketErrorText("UDPPort: cannot open the local port", error));
    }
    return Succeed();
}

int UDPPortComponent::RefuseWhileActive(int inCode, const char* inWhat)
{
    return Fail(inCode, std::string("UDPPort: the ") + inWhat + " cannot change while the port is active");
}

int UDPPortComponent::SetLocalPort(int inPort)
{
    if (IsActive())
        return RefuseWhileActive(kChangeLocalPortWhileActive, "local port");
    // Allows 0 to 65535, where 0 means a port chosen at bind time.
    return SetBounded(*this, mLocalPort, inPort, 0, 65535, "local port");
}

int UDPPortComponent::GetLocalPort() const
{
    boost::system::error_code error;
    const udp::endpoint local = mSocket.local_endpoint(error);
    // local_endpoint fails on a closed socket, so the configured value is returned while inactive.
    return error ? mLocalPort : local.port();
}

int UDPPortComponent::SetRemoteHost(const std::string& inHost)
{
    // Not validated here; a bad host only shows when Send resolves it.
    mRemoteHost = inHost;
    return Succeed();
}

int UDPPortComponent::SetRemotePort(int inPort)
{
    return SetBounded(*this, mRemotePort, inPort, 0, 65535, "remote port");
}

int UDPPortComponent::Send(const std::string& inDatagram)
{
    if (!IsActive())
        return Fail(kNotActive, "UDPPort: the port must be active to send");
    // The checks run in order (active, size, host, port) before any resolution. For example, a
    // 70000-byte datagram with the default limit fails with 118.
    if (static_cast<long long>(inDatagram.size()) > mMaxPacketSize)
        return Fail(kMessageLongerThanMaxPacketSize,
                    "UDPPort: a datagram of " + std::to_string(inDatagram.size()) + " bytes is longer than "
                        + std::to_string(mMaxPacketSize));
    if (mRemoteHost.empty())
        return Fail(kDestinationRequired, "UDPPort: no remote host to send to");
    if (mRemotePort == 0)
        return Fail(kRemotePortZero, "UDPPort: the remote port is 0");
    boost::system::error_code error;
    // The bound socket's family selects the family to resolve, and only the first address found is
    // used.
    const bool v6 = mSocket.local_endpoint(error).address().is_v6();
    std::vector<asio::ip::address> addresses;
    std::string resolveError;
    const int resolved = ResolveHost(mRemoteHost, v6 ? AF_INET6 : AF_INET, addresses, resolveError);
    if (resolved != 0)
        return Fail(resolved, "UDPPort: " + resolveError);
    const udp::endpoint target(addresses.front(), static_cast<unsigned short>(mRemotePort));
    mSocket.send_to(asio::buffer(inDatagram), target, 0, error);
    if (error)
        return Fail(SocketErrorCode(error), SocketErrorText("UDPPort: send to " + mRemoteHost, error));
    return Succeed();
}

int UDPPortComponent::ProcessEvents()
{
    if (!IsActive())
        return Succeed();
    // IsActive is checked again each round in case the socket was closed during the previous
    // event.
    for (int i = 0; i < kDatagramsPerPass && IsActive(); ++i) {
        udp::endpoint sender;
        boost::system::error_code error;
        const std::size_t length =
            mSocket.receive_from(asio::buffer(mReceiveBuffer), sender, MSG_TRUNC, error);
        // An empty queue ends the pass. For example, three waiting datagrams give three DataIn
        // events, and then the pass stops on would_block.
        if (error == asio::error::would_block || error == asio::error::try_again)
            break;
        EventValues values;
        int eventId = IPWorks::UDPPortNumbers::Event::kDataIn;
        if (error) {
            eventId = IPWorks::UDPPortNumbers::Event::kError;
            values.AddInt(SocketErrorCode(error));
            values.AddText(SocketErrorText("receive", error));
        } else if (static_cast<long long>(length) > mMaxPacketSize) {
            eventId = IPWorks::UDPPortNumbers::Event::kError;
            values.AddInt(kMessageTooLong);
            values.AddText("A datagram of " + std::to_string(length) + " bytes from "
                           + AddressText(sender.address()) + " was longer than "
                           + std::to_string(mMaxPacketSize) + " and was dropped");
        } else {
            values.AddBytes(std::string(mReceiveBuffer.data(), length));
            values.AddText(AddressText(sender.address()));
            values.AddInt(sender.port());
        }
        // A nonzero answer from the handler ends the pass and leaves the remaining datagrams
        // queued.
        if (RaiseEvent(eventId, values) != 0)
            return FailAbortedByEvent();
        // A receive error ends the pass instead of repeating the failing call up to 64 times.
        if (error)
            break;
    }
    return Succeed();
}

}  // namespace IPWorksKit
