#include "httpserver/engine/Server.h"

namespace SimpleWeb {

template class ServerBase<HTTP>;

std::shared_ptr<Connection<HTTP>> Server<HTTP>::make_connection()
{
    return create_connection(*io_context);
}

void Server<HTTP>::serve(const std::shared_ptr<Session>& session)
{
    session->connection->initiate([](HTTP& socket) {
        boost::system::error_code ignored;
        socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
        // Replies are written at once by the thread that releases them, never waiting.
        socket.non_blocking(true, ignored);
    });
    read_first_request(session);
}

}  // namespace SimpleWeb
