/*
 * Sets up, runs and shuts down the engine server. start opens a close-on-exec listening socket,
 * binds, listens and queues the first accept. When it made the io_context itself, start runs the
 * I/O loop on the calling thread and io_threads - 1 more until stop. stop closes the acceptor,
 * cancels the accept retry timer and closes every connection in the set that create_connection
 * fills and each connection's deleter empties again. The destructor stops the runner first, so no
 * queued completion enters the server while it is torn down, then stops, joins the extra threads
 * and removes the temporary folder start chose.
 */
#pragma once

// Construction, start, stop and the connection set of ServerBase (included by ServerBase.h).

#include "base/ThreadSignalStack.h"
#include "httpserver/engine/TemporaryBodyFile.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace SimpleWeb {

namespace detail {

// The engine's sockets are never inherited by a program its owner starts: the listening socket is
// made close-on-exec from the start, each accepted one right after its accept.
inline boost::system::error_code open_close_on_exec(boost::asio::ip::tcp::acceptor& acceptor,
                                                    const boost::asio::ip::tcp& protocol)
{
    // SOCK_CLOEXEC sets the flag in the same call that creates the socket, so a program started
    // meanwhile from another thread cannot inherit it.
    const int fd = ::socket(protocol.family(), protocol.type() | SOCK_CLOEXEC, protocol.protocol());
    if (fd < 0)
        return boost::system::error_code(errno, boost::system::system_category());
    boost::system::error_code ec;
    acceptor.assign(protocol, fd, ec);
    // After a failed assign the descriptor belongs to no one yet and is closed here.
    if (ec)
        ::close(fd);
    return ec;
}

}  // namespace detail

template <class Socket>
ServerBase<Socket>::ServerBase(unsigned short port)
    : config(port), connections(std::make_shared<Connections>()), runner(std::make_shared<ScopeRunner>())
{}

template <class Socket>
ServerBase<Socket>::~ServerBase()
{
    // Before stop: later completions get an empty token and return, and this waits for those
    // already inside.
    runner->stop();
    stop();
    for (auto& thread : extra_threads) {
        if (thread.joinable())
            thread.join();
    }
    // Only a folder start chose is removed; rmdir fails on a folder that still holds files.
    if (!chosen_temp_folder.empty())
        ::rmdir(chosen_temp_folder.c_str());
}

template <class Socket>
void ServerBase<Socket>::start(const ListeningHandler& on_listening, int backlog)
{
    // Held through setup and released by run_io_loop while the loop runs, so stop called from a
    // handler can take it.
    std::unique_lock<std::mutex> lock(state_mutex);
    using boost::asio::ip::tcp;
    // With no address configured the IPv6 any-address is bound; open_acceptor may turn it into
    // IPv4.
    tcp::endpoint endpoint(tcp::v6(), config.port);
    if (!config.address.empty()) {
        boost::system::error_code ec;
        const auto address = boost::asio::ip::make_address(config.address, ec);
        if (ec)
            throw boost::system::system_error(ec);
        endpoint = tcp::endpoint(address, config.port);
    }
    // An io_context the owner set is used but neither run nor stopped by the server;
    // io_context_owned marks one that start made.
    if (!io_context) {
        io_context = std::make_shared<boost::asio::io_context>();
        io_context_owned = true;
    }
    // The acceptor and its timer are made once and reused by a later start.
    if (!acceptor)
        acceptor = std::make_unique<tcp::acceptor>(*io_context);
    if (!accept_retry_timer)
        accept_retry_timer = std::make_unique<boost::asio::steady_timer>(*io_context);
    unsigned short bound_port = 0;
    // Any failure closes the acceptor again before the exception leaves, so a later start opens it
    // anew.
    try {
        open_acceptor(endpoint);
        acceptor->set_option(boost::asio::socket_base::reuse_address(config.reuse_address));
        acceptor->bind(endpoint);
        on_bound();
        // Read after bind, so a configured port 0 gives the port the system picked.
        bound_port = acceptor->local_endpoint().port();
        acceptor->listen(backlog);
        // Connections that wait are taken in one go, until the next accept would block.
        acceptor->non_blocking(true);
    } catch (...) {
        boost::system::error_code ignored;
        acceptor->close(ignored);
        throw;
    }
    // Queued before the loop runs; its completion runs on an I/O thread.
    accept();
    if (config.temp_folder.empty()) {
        config.temp_folder = unique_temp_folder_name();
        chosen_temp_folder = config.temp_folder;
    }
    // An io_context that an earlier stop stopped would return from run at once without restart.
    if (io_context_owned && io_context->stopped())
        io_context->restart();
    if (on_listening)
        boost::asio::post(*io_context, [runner = runner, on_listening, bound_port] {
            auto lock = runner->continue_lock();
            if (lock)
                on_listening(bound_port);
        });
    // With an io_context the owner set, start returns here and the owner runs it.
    if (io_context_owned)
        run_io_loop(lock);
}

template <class Socket>
void ServerBase<Socket>::open_acceptor(boost::asio::ip::tcp::endpoint& endpoint)
{
    // A second start finds the acceptor of the first still open.
    if (acceptor->is_open())
        acceptor->close();
    boost::system::error_code ec = detail::open_close_on_exec(*acceptor, endpoint.protocol());
    // Without IPv6 support the any-address falls back to IPv4.
    if (ec == boost::asio::error::address_family_not_supported && config.address.empty()) {
        endpoint = boost::asio::ip::tcp::endpoint(boost::asio::ip::tcp::v4(), config.port);
        ec = detail::open_close_on_exec(*acceptor, endpoint.protocol());
    }
    if (ec)
        throw boost::system::system_error(ec);
}

template <class Socket>
void ServerBase<Socket>::run_io_loop(std::unique_lock<std::mutex>& lock)
{
    // Threads of an earlier run were joined at its end.
    extra_threads.clear();
    for (std::size_t i = 1; i < config.io_threads; ++i)
        extra_threads.emplace_back([context = io_context] {
            travok::ThreadSignalStack signal_stack;
            context->run();
        });
    lock.unlock();
    try {
        // io_threads 0 starts no thread and returns at once.
        if (config.io_threads > 0)
            io_context->run();
    } catch (...) {
        // Do not leave running threads behind an escaping error.
        io_context->stop();
        lock.lock();
        for (auto& thread : extra_threads)
            thread.join();
        extra_threads.clear();
        throw;
    }
    // run returns after stop or when no work is left; the extra threads are joined before start
    // returns.
    lock.lock();
    for (auto& thread : extra_threads)
        thread.join();
}

template <class Socket>
void ServerBase<Socket>::stop()
{
    std::lock_guard<std::mutex> lock(state_mutex);
    if (acceptor) {
        // Keeps an accept on an I/O thread from using the acceptor while it closes; a pending
        // async_accept then completes with operation_aborted, which accept_completed treats as the
        // end.
        std::lock_guard<std::mutex> acceptor_lock(acceptor_mutex);
        boost::system::error_code ignored;
        acceptor->close(ignored);
        if (accept_retry_timer)
            accept_retry_timer->cancel();
    }
    {
        std::lock_guard<std::mutex> connections_lock(connections->mutex);
        // The set holds raw pointers, but a connection's deleter erases it under this mutex before
        // deleting it, so each pointer here is still alive.
        for (auto* connection : connections->set)
            connection->close();
        connections->set.clear();
    }
    // An io_context the owner set keeps running; only the server's own is stopped.
    if (io_context_owned)
        io_context->stop();
}

template <class Socket>
template <class... SocketArgs>
std::shared_ptr<Connection<Socket>> ServerBase<Socket>::create_connection(SocketArgs&&... socket_args)
{
    auto open_connections = connections;
    // The deleter keeps its own copy of the connection set, which may outlive the server.
    auto connection =
        std::shared_ptr<Connection>(new Connection(runner, std::forward<SocketArgs>(socket_args)...),
                                    [open_connections](Connection* released) {
                                        {
                                            std::lock_guard<std::mutex> lock(open_connections->mutex);
                                            open_connections->set.erase(released);
                                        }
                                        delete released;
                                    });
    std::lock_guard<std::mutex> lock(connections->mutex);
    // Registered before its accept begins, so stop also closes a connection that is still being
    // accepted.
    connections->set.emplace(connection.get());
    return connection;
}

template <class Socket>
void ServerBase<Socket>::report(const std::shared_ptr<Request>& request, const boost::system::error_code& ec,
                                const std::string& detail)
{
    // Without an error_handler, errors are dropped.
    if (error_handler)
        error_handler(request, ec, detail);
}

}  // namespace SimpleWeb
