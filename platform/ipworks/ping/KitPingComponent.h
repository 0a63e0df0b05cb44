#pragma once

#include "platform/ipworks/KitComponent.h"
#include "platform/ipworks/KitTable.h"

#include <string>

namespace IPWorksKit {

// The Ping component: PingHost sends one ICMP echo request to the host (its argument, or the
// remote host property when the argument is empty) and succeeds when the reply comes back within
// the time-out. Properties: PacketSize (payload bytes, 0 to 65507, default 32), RemoteHost (a host
// name or address; other texts are refused), Timeout (seconds, 1 to 600, default 10).
class PingComponent : public Component {
public:
    explicit PingComponent(const ComponentSetup& inSetup);
    ~PingComponent() override;

    static const ComponentTable<PingComponent>& Table();

    int SetPacketSize(int inSize);
    int GetPacketSize() const { return mPacketSize; }
    int SetRemoteHost(const std::string& inHost);
    const std::string& GetRemoteHost() const { return mRemoteHost; }
    int SetTimeout(int inSeconds);
    int GetTimeout() const { return mTimeoutSeconds; }
    int PingHost(const std::string& inHost);

private:
    int mPacketSize = 32;
    std::string mRemoteHost;
    int mTimeoutSeconds = 10;
};

}  // namespace IPWorksKit
