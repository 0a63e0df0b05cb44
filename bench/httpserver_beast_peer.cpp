// The peer of the load comparison: a one-thread Boost.Beast server that answers GET and POST
// /api/v1/ping with the same JSON and header fields as the local API's ping route, keeping
// connections alive. Prints "listening on <port>" and serves until SIGINT or SIGTERM.
//   bench_httpserver_beast_peer [port]   (0 or nothing: the system chooses)

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

const std::string kPingBody = "{\"status\":true,\"version\":\"4.6\"}";

http::response<http::string_body> answer(const http::request<http::string_body>& request)
{
    const bool ping = request.target() == "/api/v1/ping"
                      && (request.method() == http::verb::get || request.method() == http::verb::post);
    http::response<http::string_body> response(ping ? http::status::ok : http::status::not_found,
                                               request.version());
    if (ping) {
        response.set(http::field::content_type, "application/json");
        response.set(http::field::access_control_allow_origin, "*");
        response.set("X-Content-Type-Options", "nosniff");
        response.set("X-Frame-Options", "DENY");
        response.body() = kPingBody;
    }
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    return response;
}

// One connection: read a request, write its answer, repeat while the client keeps it alive.
class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(tcp::socket socket) : stream(std::move(socket)) {}

    void read()
    {
        request = {};
        http::async_read(stream, buffer, request,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (!ec)
                                 self->write();
                         });
    }

private:
    void write()
    {
        response = answer(request);
        http::async_write(stream, response, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec)
                return;
            if (self->response.keep_alive())
                self->read();
            else
                self->stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        });
    }

    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::response<http::string_body> response;
};

void accept(tcp::acceptor& acceptor)
{
    acceptor.async_accept([&acceptor](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted)
            return;
        if (!ec) {
            socket.set_option(tcp::no_delay(true), ec);
            std::make_shared<Session>(std::move(socket))->read();
        }
        accept(acceptor);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    asio::io_context context(1);
    const auto port = static_cast<unsigned short>(argc > 1 ? std::atoi(argv[1]) : 0);
    tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    asio::signal_set signals(context, SIGINT, SIGTERM);
    signals.async_wait([&](beast::error_code, int) {
        acceptor.close();
        context.stop();
    });
    accept(acceptor);
    std::cout << "listening on " << acceptor.local_endpoint().port() << std::endl;
    context.run();
    return 0;
}
