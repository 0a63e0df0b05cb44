#pragma once

#include "platform/ipworks/KitComponent.h"
#include "platform/ipworks/KitTable.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <string>
#include <vector>

namespace IPWorksKit {

// The UDPPort component: one datagram socket over Boost.Asio. Activating it binds the local port
// (IPv6 when the remote host is an IPv6 address, IPv4 otherwise); setting the data to send sends
// one datagram to the remote host and port; ProcessEvents delivers every datagram already waiting,
// without waiting for more, as DataIn events (bytes, sender address, sender port).
//
// Settings: ShareLocalPort (other sockets may bind the same port), MaxPacketSize (the largest
// datagram sent or received; larger ones received are dropped with an Error event).
class UDPPortComponent : public Component {
public:
    explicit UDPPortComponent(const ComponentSetup& inSetup);
    ~UDPPortComponent() override;

    static const ComponentTable<UDPPortComponent>& Table();

    int SetActive(bool inActive);
    bool IsActive() const { return mSocket.is_open(); }
    int Send(const std::string& inDatagram);
    int SetLocalPort(int inPort);
    // The bound port while active.
    int GetLocalPort() const;
    int SetRemoteHost(const std::string& inHost);
    const std::string& GetRemoteHost() const { return mRemoteHost; }
    int SetRemotePort(int inPort);
    int GetRemotePort() const { return mRemotePort; }
    int ProcessEvents();

private:
    int Open();
    int RefuseWhileActive(int inCode, const char* inWhat);

    boost::asio::io_context mIo;
    boost::asio::ip::udp::socket mSocket;
    std::vector<char> mReceiveBuffer;
    int mLocalPort = 0;
    std::string mRemoteHost;
    int mRemotePort = 0;
    bool mShareLocalPort = false;
    int mMaxPacketSize = 65507;  // the largest UDP payload over IPv4
};

}  // namespace IPWorksKit
