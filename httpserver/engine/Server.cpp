#include "httpserver/engine/Server.h"

namespace SimpleWeb {

template class ServerBase<HTTP>;

void Server<HTTP>::accept()
{
    std::lock_guard<std::mutex> lock(acceptor_mutex);
    if (!acceptor->is_open())
        return;
    auto connection = create_connection(*io_context);
    auto on_accepted = [this, connection](const boost::system::error_code& ec) {
        auto lock = connection->runner->continue_lock();
        if (!lock)
            return;
        auto session = accepted(connection, ec);
        if (!session)
            return;
        connection->initiate([](HTTP& socket) {
            boost::system::error_code ignored;
            socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
            // Replies are written at once by the thread that releases them, never waiting.
            socket.non_blocking(true, ignored);
        });
        read_request(session, config.header_timeout);
    };
    connection->initiate([&](HTTP& socket) { acceptor->async_accept(socket, on_accepted); });
}

}  // namespace SimpleWeb
