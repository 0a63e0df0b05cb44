#pragma once

#include "httpserver/engine/ScopeRunner.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace SimpleWeb {

// One accepted client connection: its socket and the timer that closes it when a time-out passes.
// Operations are started, and the socket closed, under one lock: stop, the timer and the reading
// and writing steps may run on different threads.
template <class Socket>
class Connection : public std::enable_shared_from_this<Connection<Socket>> {
public:
    template <class... SocketArgs>
    explicit Connection(std::shared_ptr<ScopeRunner> runner, SocketArgs&&... socket_args)
        : runner(std::move(runner)),
          socket(new Socket(std::forward<SocketArgs>(socket_args)...)),
          timer(socket->get_executor())
    {}

    // Calls operation(socket) to start an asynchronous operation (or read the socket's state).
    template <class Operation>
    void initiate(Operation&& operation)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (socket)
            operation(*socket);
    }

    // Closes the connection after this many seconds unless re-armed or cancelled; 0 cancels.
    // Only the deadline moves; the one pending wait is replaced only when the deadline comes
    // earlier than it, so re-arming per request costs no timer operation.
    void arm_timer(std::int64_t seconds)
    {
        if (seconds == 0) {
            cancel_timer();
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        deadline = deadline_after(seconds);
        if (!waiting || timer.expiry() > deadline)
            wait_for_deadline();
    }

    void cancel_timer()
    {
        std::lock_guard<std::mutex> lock(mutex);
        deadline = std::chrono::steady_clock::time_point::max();
    }

    // Shuts down and closes the socket, ignoring errors; pending operations then complete with errors.
    void close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        close_socket();
    }

    std::shared_ptr<ScopeRunner> runner;
    std::unique_ptr<Socket> socket;
    boost::asio::steady_timer timer;
    // What the server's owner concluded about the peer when it could first judge it (at the accept or
    // a request), kept for the later requests: the text its requests are refused with, empty when
    // they are served. Only the connection's own chain of operations touches it.
    std::optional<std::string> peer_refusal;
    // Set by the accept handler: the first request may be awaited for the config's patient_timeout.
    bool patient = false;
    // Set by the accept handler: the connection is let go at once, nothing of it read, with these
    // bytes (a whole reply) sent first over plain TCP; a TLS connection is closed without them.
    std::optional<std::string> farewell;

private:
    // Called with the mutex held.
    void wait_for_deadline()
    {
        timer.expires_at(deadline);
        waiting = true;
        const std::uint64_t generation = ++wait_generation;
        std::weak_ptr<Connection> weak = this->shared_from_this();
        timer.async_wait([weak, generation](const boost::system::error_code& ec) {
            if (ec == boost::asio::error::operation_aborted)
                return;
            if (auto connection = weak.lock())
                connection->timer_expired(generation);
        });
    }

    // Closes when the deadline has passed; waits on when it was moved later meanwhile.
    void timer_expired(std::uint64_t generation)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (generation != wait_generation)
            return;
        waiting = false;
        if (deadline == std::chrono::steady_clock::time_point::max())
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            close_socket();
        else
            wait_for_deadline();
    }

    void close_socket()
    {
        if (!socket)
            return;
        boost::system::error_code ignored;
        socket->lowest_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        socket->lowest_layer().close(ignored);
    }

    // now + seconds, saturating at the clock's range.
    static std::chrono::steady_clock::time_point deadline_after(std::int64_t seconds)
    {
        using Clock = std::chrono::steady_clock;
        const auto now = Clock::now();
        const auto limit = std::chrono::duration_cast<std::chrono::seconds>(
            seconds > 0 ? Clock::time_point::max() - now : now - Clock::time_point::min());
        if (seconds > 0 && seconds >= limit.count())
            return Clock::time_point::max();
        if (seconds < 0 && -seconds >= limit.count())
            return Clock::time_point::min();
        return now + std::chrono::seconds(seconds);
    }

    std::mutex mutex;
    // When the connection closes; the largest time point while no time-out is armed.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // A wait is pending, the one numbered wait_generation.
    bool waiting = false;
    std::uint64_t wait_generation = 0;
};

}  // namespace SimpleWeb
