#pragma once

#include "httpserver/ServerBase.h"

#include <boost/asio/ip/tcp.hpp>

namespace SimpleWeb {

// Plain TCP connections.
using HTTP = boost::asio::ip::tcp::socket;

template <class Socket>
class Server;

template <>
class Server<HTTP> : public ServerBase<HTTP> {
public:
    Server() : ServerBase<HTTP>(80) {}

protected:
    void accept() override {
        if (!acceptor->is_open())
            return;
        auto connection = create_connection(*io_context);
        acceptor->async_accept(*connection->socket, [this, connection](const boost::system::error_code& ec) {
            auto lock = connection->runner->continue_lock();
            if (!lock)
                return;
            auto session = accepted(connection, ec);
            if (!session)
                return;
            boost::system::error_code ignored;
            connection->socket->set_option(boost::asio::ip::tcp::no_delay(true), ignored);
            read_request(session, config.header_timeout);
        });
    }
};

}  // namespace SimpleWeb
