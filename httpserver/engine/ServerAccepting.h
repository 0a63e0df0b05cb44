#pragma once

// Accepting the connections of ServerBase (included by ServerBase.h).

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/error_code.hpp>

#include <fcntl.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <type_traits>

namespace SimpleWeb {

namespace detail {

// The engine's sockets are never inherited by a program its owner starts: each accepted one is made
// close-on-exec right after its accept.
inline void set_close_on_exec(int fd)
{
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// While no descriptor is left for a new connection, accepting pauses this long between tries: the
// connection that waits keeps the listening socket readable, and trying again at once would spin.
constexpr std::chrono::milliseconds accept_retry_delay{50};

// A flood of new connections must not hold up the reads of those that are open: at most this many
// are taken in one turn.
constexpr int max_accepts_per_turn = 1024;

inline bool is_resource_shortage(const boost::system::error_code& ec)
{
    return ec == boost::system::errc::too_many_files_open
           || ec == boost::system::errc::too_many_files_open_in_system
           || ec == boost::system::errc::no_buffer_space || ec == boost::system::errc::not_enough_memory;
}

inline bool would_block(const boost::system::error_code& ec)
{
    return ec == boost::asio::error::would_block || ec == boost::asio::error::try_again;
}

// What a let-go connection's peer may have sent already is read, at most this much: a close with
// unread bytes resets the connection, which can take the reply away from a peer that has not read it.
constexpr std::size_t max_farewell_read = 64 * 1024;

// Sends the farewell as far as the socket takes it now, and its end after it; waits for nothing.
inline void say_farewell(int fd, const std::string& farewell)
{
    char dropped[4096];
    for (std::size_t read = 0; read < max_farewell_read;) {
        const ssize_t got = ::recv(fd, dropped, sizeof dropped, MSG_DONTWAIT);
        if (got <= 0)
            break;
        read += static_cast<std::size_t>(got);
    }
    ::send(fd, farewell.data(), farewell.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
}

}  // namespace detail

template <class Socket>
void ServerBase<Socket>::accept()
{
    std::lock_guard<std::mutex> lock(acceptor_mutex);
    if (!acceptor->is_open())
        return;
    auto connection = make_connection();
    auto on_accepted = [this, connection](const boost::system::error_code& ec) {
        accept_completed(connection, ec);
    };
    connection->initiate([&](Socket& socket) {
        acceptor->async_accept(socket.lowest_layer(),
                               boost::asio::bind_executor(socket.get_executor(), on_accepted));
    });
}

template <class Socket>
void ServerBase<Socket>::accept_completed(const std::shared_ptr<Connection>& connection,
                                          const boost::system::error_code& ec)
{
    auto lock = connection->runner->continue_lock();
    if (!lock)
        return;
    const bool go_on = take(connection, ec);
    // A closed acceptor: the server stops.
    if (ec == boost::asio::error::operation_aborted)
        return;
    // Whatever else waits is taken now, before the reads of the connections that are open: under
    // load, one connection per turn of every open one would keep a new one waiting for seconds.
    if (go_on)
        accept_waiting();
    else
        accept_later();
}

template <class Socket>
bool ServerBase<Socket>::take(const std::shared_ptr<Connection>& connection,
                              const boost::system::error_code& ec)
{
    auto session = std::make_shared<Session>(config.max_request_buffer, connection, &config);
    if (ec) {
        report(session->request, ec);
        return !detail::is_resource_shortage(ec);
    }
    connection->initiate(
        [](Socket& socket) { detail::set_close_on_exec(socket.lowest_layer().native_handle()); });
    if (accept_handler)
        accept_handler(*connection);
    if (connection->farewell) {
        let_go(*connection);
        return true;
    }
    serve(session);
    return true;
}

template <class Socket>
void ServerBase<Socket>::let_go(Connection& connection)
{
    connection.initiate([&](Socket& socket) {
        if constexpr (std::is_same<Socket, boost::asio::ip::tcp::socket>::value)
            detail::say_farewell(socket.native_handle(), *connection.farewell);
        boost::system::error_code ignored;
        socket.lowest_layer().close(ignored);
    });
}

template <class Socket>
void ServerBase<Socket>::accept_waiting()
{
    for (int taken = 0; taken < detail::max_accepts_per_turn; ++taken) {
        boost::system::error_code ec;
        std::shared_ptr<Connection> connection;
        {
            std::lock_guard<std::mutex> lock(acceptor_mutex);
            if (!acceptor->is_open())
                return;
            connection = make_connection();
            connection->initiate([&](Socket& socket) { acceptor->accept(socket.lowest_layer(), ec); });
        }
        if (detail::would_block(ec))
            break;
        if (!take(connection, ec)) {
            accept_later();
            return;
        }
    }
    accept();
}

template <class Socket>
void ServerBase<Socket>::accept_later()
{
    std::lock_guard<std::mutex> lock(acceptor_mutex);
    if (!acceptor->is_open())
        return;
    accept_retry_timer->expires_after(detail::accept_retry_delay);
    accept_retry_timer->async_wait([this, runner = runner](const boost::system::error_code& ec) {
        auto lock = runner->continue_lock();
        if (lock && ec != boost::asio::error::operation_aborted)
            accept();
    });
}

}  // namespace SimpleWeb
