#pragma once

#include "httpserver/engine/ServerBase.h"

#include <boost/asio/ip/tcp.hpp>

namespace SimpleWeb {

// Plain TCP connections.
using HTTP = boost::asio::ip::tcp::socket;

// The engine is compiled once for each socket kind, in the engine library.
extern template class ServerBase<HTTP>;

template <class Socket>
class Server;

template <>
class Server<HTTP> : public ServerBase<HTTP> {
public:
    Server() : ServerBase<HTTP>(80) {}

protected:
    std::shared_ptr<Connection> make_connection() override;
    void serve(const std::shared_ptr<Session>& session) override;
};

}  // namespace SimpleWeb
