#pragma once

// Routing a complete request, replying and keeping the connection alive (included by ServerBase.h).

#include "httpserver/engine/BufferMoves.h"

#include <boost/asio/defer.hpp>
#include <boost/asio/read.hpp>

#include <algorithm>
#include <exception>
#include <string_view>

namespace SimpleWeb {

template <class Socket>
void ServerBase<Socket>::route(const std::shared_ptr<Session>& session)
{
    auto& request = *session->request;
    request.content->Seek();
    if (upgrade_handler && request.header.count("Upgrade")) {
        {
            std::lock_guard<std::mutex> lock(connections->mutex);
            connections->set.erase(session->connection.get());
        }
        session->connection->cancel_timer();
        upgrade_handler(session->connection->socket, session->request);
        return;
    }
    for (const auto& route_entry : routes) {
        const auto handler = route_entry.second.find(request.method);
        if (handler != route_entry.second.end() && route_entry.first.matches(request.path)) {
            std::regex_match(request.path, request.route_match, route_entry.first);
            write(session, handler->second);
            return;
        }
    }
    const auto fallback = fallback_routes.find(request.method);
    if (fallback != fallback_routes.end()) {
        write(session, fallback->second);
        return;
    }
    // Every request is answered, also one that nothing of the owner's takes.
    const bool method_routed = std::any_of(routes.begin(), routes.end(), [&request](const auto& route_entry) {
        return route_entry.second.count(request.method) != 0;
    });
    refuse(session, method_routed ? 404 : 501, error::no_route);
}

template <class Socket>
void ServerBase<Socket>::write(const std::shared_ptr<Session>& session, const Handler& handler)
{
    // The handler gets the only pointer: a reply finished on another thread then leaves from there.
    auto response = create_response(session);
    try {
        handler(std::move(response), session->request);
    } catch (const std::exception& failure) {
        report(session->request, error::handler_failed, failure.what());
    }
}

// The reply leaves when the last holder drops its pointer, on whichever thread that is.
template <class Socket>
std::shared_ptr<Response<Socket>> ServerBase<Socket>::create_response(const std::shared_ptr<Session>& session)
{
    return std::shared_ptr<Response>(new Response(session), [this](Response* released) {
        auto response = std::shared_ptr<Response>(released);
        auto lock = response->session->connection->runner->continue_lock();
        if (!lock)
            return;
        response->send_on_release(
            [this, response](const boost::system::error_code& ec) { keep_alive(response, ec); });
    });
}

namespace detail {

// Bytes asked for by the first read of a kept-alive connection's next request: room for a usual
// head, and a block small enough for the C library's per-thread cache of freed blocks (the buffer
// is made on one thread and freed on another; larger blocks take the heap's lock both times).
constexpr std::size_t first_read_size = 1000;

// Size of the head up to and including its blank line, when the buffer holds all of it; else 0.
inline std::size_t head_end(const boost::asio::streambuf& buffer)
{
    const auto data = buffer.data();
    const std::string_view bytes(static_cast<const char*>(data.data()), data.size());
    const std::size_t end = bytes.find("\r\n\r\n");
    return end == std::string_view::npos ? 0 : end + 4;
}

// An explicit "Connection" field decides; otherwise HTTP/1.1 and later keep the connection.
template <class Request>
bool wants_keep_alive(const Request& request)
{
    const auto fields = request.header.equal_range("Connection");
    for (auto field = fields.first; field != fields.second; ++field) {
        if (case_insensitive_equal(field->second, "close"))
            return false;
        if (case_insensitive_equal(field->second, "keep-alive"))
            return true;
    }
    return request.protocol_version >= "1.1";
}

}  // namespace detail

template <class Socket>
void ServerBase<Socket>::await_request(const std::shared_ptr<Session>& session, std::int64_t wait_timeout,
                                       std::int64_t head_timeout, std::shared_ptr<void> slot)
{
    session->connection->arm_timer(wait_timeout);
    const std::size_t room =
        std::min<std::size_t>(detail::first_read_size, session->request->head_buffer.max_size());
    auto on_first_bytes = [this, session, head_timeout, slot = std::move(slot)](
                              const boost::system::error_code& read_error, std::size_t got) mutable {
        // Given up before anything else, so that losing the place cannot shorten what comes next.
        slot.reset();
        session->connection->cancel_timer();
        auto lock = session->connection->runner->continue_lock();
        if (!lock)
            return;
        if (read_error) {
            report(session->request, read_error);
            return;
        }
        auto& buffer = session->request->head_buffer;
        buffer.commit(got);
        if (const std::size_t head_size = detail::head_end(buffer))
            head_received(session, read_error, head_size);
        else
            read_request(session, head_timeout);
    };
    session->connection->initiate([&](Socket& socket) {
        socket.async_read_some(session->request->head_buffer.prepare(room), std::move(on_first_bytes));
    });
}

template <class Socket>
void ServerBase<Socket>::read_first_request(const std::shared_ptr<Session>& session)
{
    if (session->connection->patient && config.patient_timeout > config.header_timeout
        && config.max_patient_connections > 0) {
        // A connection that loses its place waits as any other from then on.
        const std::weak_ptr<Connection> waiting = session->connection;
        auto lose_place = [waiting, timeout = config.header_timeout] {
            if (const auto connection = waiting.lock())
                connection->arm_timer(timeout);
        };
        await_request(session, config.patient_timeout, config.header_timeout,
                      PatientPlaces::take(patient_places, config.max_patient_connections, lose_place));
        return;
    }
    read_request(session, config.header_timeout);
}

template <class Socket>
void ServerBase<Socket>::keep_alive(const std::shared_ptr<Response>& response,
                                    const boost::system::error_code& ec)
{
    const auto& session = response->session;
    const auto connection = session->connection;
    connection->cancel_timer();
    if (ec) {
        report(session->request, ec);
        return;
    }
    if (response->close_after_send || !detail::wants_keep_alive(*session->request))
        return;
    auto next = std::make_shared<Session>(config.max_request_buffer, connection, &config);
    const std::string& pipelined = session->request->pipelined;
    if (!pipelined.empty()) {
        auto& head_buffer = next->request->head_buffer;
        if (pipelined.size() > head_buffer.max_size()) {
            refuse(next, 413, error::request_too_large);
            return;
        }
        head_buffer.commit(
            boost::asio::buffer_copy(head_buffer.prepare(pipelined.size()), boost::asio::buffer(pipelined)));
        read_request(next, config.keep_alive_timeout);
        return;
    }
    // Wait for the next request; what arrives first is usually all of its head.
    auto start_reading = [this, next] {
        await_request(next, config.keep_alive_timeout, config.keep_alive_timeout);
    };
    // A reply sent on an I/O thread: the read starts after the other completions that are ready
    // now. By then a busy client has often sent its next request, and the read's first receive
    // finds it instead of failing (one system call less). Elsewhere the read starts at once: a
    // handoff would wake the I/O thread.
    if (io_context->get_executor().running_in_this_thread()) {
        boost::asio::defer(*io_context, [runner = runner, start_reading] {
            if (auto lock = runner->continue_lock())
                start_reading();
        });
    } else {
        start_reading();
    }
}

}  // namespace SimpleWeb
