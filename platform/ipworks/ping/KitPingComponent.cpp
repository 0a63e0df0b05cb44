/*
 * Exposes the ping as a kit component. Table maps property and method numbers to the setters, the
 * getters and PingHost. PingHost resolves the remote host and passes the first address to
 * SendEchoRequest along with the stored packet size and time-out.
 */
#include "platform/ipworks/ping/KitPingComponent.h"

#include "platform/ipworks/KitBoundedValue.h"
#include "platform/ipworks/KitHostNames.h"
#include "platform/ipworks/ping/KitIcmpEcho.h"

#include <sys/socket.h>

#include <vector>

namespace IPWorksKit {

PingComponent::PingComponent(const ComponentSetup& inSetup) : Component(inSetup) {}

PingComponent::~PingComponent() = default;

const ComponentTable<PingComponent>& PingComponent::Table()
{
    using C = PingComponent;
    namespace P = IPWorks::PingNumbers::Property;
    namespace M = IPWorks::PingNumbers::Method;
    static const ComponentTable<C> sTable(
        {
            IntProperty<C>(P::kPacketSize, &C::SetPacketSize, &C::GetPacketSize),
            TextProperty<C>(P::kRemoteHost, &C::SetRemoteHost, [](C& c) { return c.GetRemoteHost(); }),
            IntProperty<C>(P::kTimeout, &C::SetTimeout, &C::GetTimeout),
        },
        {
            {M::kPingHost, [](C& c, MethodCall& call) { return c.PingHost(call.Text(0)); }},
        });
    return sTable;
}

int PingComponent::SetPacketSize(int inSize)
{
    // 65507 payload bytes plus the 8-byte echo header and a 20-byte IPv4 header make 65535, the
    // largest IPv4 packet.
    return SetBounded(*this, mPacketSize, inSize, 0, 65507, "packet size");
}

int PingComponent::SetRemoteHost(const std::string& inHost)
{
    if (!IsHostNameOrAddress(inHost))
        return Fail(IPWORKS_ERROR_INVALID_VALUE, "Ping: \"" + inHost + "\" is not a host name or address");
    mRemoteHost = inHost;
    return Succeed();
}

int PingComponent::SetTimeout(int inSeconds)
{
    return SetBounded(*this, mTimeoutSeconds, inSeconds, 1, 600, "time-out");
}

int PingComponent::PingHost(const std::string& inHost)
{
    // A non-empty argument is checked and stored as the remote host, so it stays set for later
    // calls; an empty one pings the stored host.
    if (!inHost.empty()) {
        const int result = SetRemoteHost(inHost);
        if (result != IPWORKS_OK)
            return result;
    }
    std::vector<boost::asio::ip::address> addresses;
    std::string error;
    int result = ResolveHost(mRemoteHost, AF_UNSPEC, addresses, error);
    if (result == 0)
        result = SendEchoRequest(addresses.front(), mPacketSize, mTimeoutSeconds * 1000, error);
    return result == 0 ? Succeed() : Fail(result, error);
}

}  // namespace IPWorksKit
