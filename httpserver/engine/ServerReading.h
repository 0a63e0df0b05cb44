/*
 * Reads one request for ServerBase in stages: read_request gathers bytes into head_buffer until
 * the blank line, and head_received parses and frames the head and picks where the body goes. It
 * then reads a body of known length, hands a chunked body on, or routes at once. Bytes that arrive
 * past the current stage stay in head_buffer and move forward, into the body or into pipelined for
 * the next request. Each completion takes the runner's continue_lock first and returns if it is
 * refused, and each stage re-arms the connection's timer. Refusals write a status and close the
 * connection after sending.
 */
#pragma once

// Reading one request of ServerBase: head, body by length, chunked body (included by ServerBase.h).

#include "httpserver/engine/BufferMoves.h"
#include "httpserver/engine/RequestFraming.h"
#include "httpserver/engine/RequestParser.h"

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>

#include <algorithm>
#include <tuple>
#include <utility>

namespace SimpleWeb {

template <class Socket>
void ServerBase<Socket>::read_request(const std::shared_ptr<Session>& session, std::int64_t timeout)
{
    session->connection->arm_timer(timeout);
    session->connection->initiate([&](Socket& socket) {
        // Completes with not_found when head_buffer reaches its maximum size without the
        // delimiter. On success head_size counts through the blank line, and bytes read past it
        // stay in the buffer.
        boost::asio::async_read_until(
            socket, session->request->head_buffer, "\r\n\r\n",
            [this, session](const boost::system::error_code& ec, std::size_t head_size) {
                head_received(session, ec, head_size);
            });
    });
}

template <class Socket>
void ServerBase<Socket>::head_received(const std::shared_ptr<Session>& session,
                                       const boost::system::error_code& ec, std::size_t head_size)
{
    auto lock = session->connection->runner->continue_lock();
    if (!lock)
        return;
    // The body gets its own deadline, which replaces the one for the head.
    session->connection->arm_timer(config.content_timeout);
    auto& request = *session->request;
    // The head filled its buffer without ending: 413, and the read's own error is reported.
    if (ec == boost::asio::error::not_found) {
        refuse(session, 413, ec);
        return;
    }
    if (ec) {
        report(session->request, ec);
        return;
    }
    // Only the head's bytes are taken; anything read past them stays in head_buffer for the body
    // or the next request.
    RequestHead head = parse_head(take_bytes(request.head_buffer, head_size));
    if (head.status) {
        refuse(session, 400, head.status);
        return;
    }
    // Framing reads head, so it must be computed before head's members are moved out below.
    const RequestFraming framing = frame_request(head);
    request.method = std::move(head.method);
    std::tie(request.path, request.query_string) = split_target(head.target);
    request.protocol_version = std::move(head.version);
    request.header = std::move(head.fields);
    // A head that readers could take differently never lets anything behind it be read.
    if (framing.refusal) {
        refuse(session, framing.refusal, framing.error);
        return;
    }
    // Content storage must exist before any body byte is moved; on failure, choose_content has
    // already reported.
    if (!choose_content(session))
        return;
    if (framing.body == RequestFraming::Body::sized) {
        read_sized_body(session, framing.length);
    } else if (framing.body == RequestFraming::Body::chunked) {
        // The chunk buffer starts at least as large as the leftover bytes and at least as large as
        // floor. With a head_buffer max_size of 1024, floor is 1024; with 10 it is 18; any
        // max_size of 4096 or more gives 4096.
        const std::size_t floor =
            std::max<std::size_t>(18, std::min<std::size_t>(4096, request.head_buffer.max_size()));
        auto chunk_buffer =
            std::make_shared<boost::asio::streambuf>(std::max(request.head_buffer.size(), floor));
        move_bytes(request.head_buffer, *chunk_buffer, request.head_buffer.size());
        read_chunk_size(session, chunk_buffer);
    } else {
        // Without a body, whatever followed the head is the next request.
        request.pipelined = take_bytes(request.head_buffer, request.head_buffer.size());
        route(session);
    }
}

template <class Socket>
bool ServerBase<Socket>::choose_content(const std::shared_ptr<Session>& session)
{
    auto& request = *session->request;
    if (!is_file_route(request)) {
        request.content = std::make_unique<Content>(request.streambuf);
        return true;
    }
    try {
        ensure_temp_folder(config.temp_folder);
        request.open_temp_file();
        return true;
    } catch (const std::exception& failure) {
        report(session->request, error::body_file_failed, failure.what());
        return false;
    }
}

template <class Socket>
bool ServerBase<Socket>::is_file_route(const Request& request) const
{
    for (const auto& file_route : file_routes) {
        if (file_route.second.count(request.method) && file_route.first.matches(request.path))
            return true;
    }
    return false;
}

template <class Socket>
void ServerBase<Socket>::read_sized_body(const std::shared_ptr<Session>& session, std::uint64_t length)
{
    auto& request = *session->request;
    // The limit is checked before any byte moves, for memory and file bodies alike.
    if (length > config.max_request_buffer) {
        refuse(session, 413, error::request_too_large);
        return;
    }
    // Leftover bytes belong to this body only up to length. With length 10 and 25 leftover, 10 are
    // moved and 15 become pipelined. With length 100, all 25 are moved and 75 remain to be read.
    const std::size_t arrived = std::min<std::size_t>(length, request.head_buffer.size());
    move_bytes(request.head_buffer, request.streambuf, arrived);
    request.pipelined = take_bytes(request.head_buffer, request.head_buffer.size());
    if (request.content->IsFile())
        move_to_file(request.streambuf, request.temp_file.stream());
    const std::uint64_t remaining = length - arrived;
    if (remaining == 0) {
        route(session);
        return;
    }
    session->connection->arm_timer(config.content_timeout);
    if (request.content->IsFile())
        read_file_piece(session, remaining);
    else
        read_memory_body(session, static_cast<std::size_t>(remaining));
}

template <class Socket>
void ServerBase<Socket>::read_memory_body(const std::shared_ptr<Session>& session, std::size_t remaining)
{
    session->connection->initiate([&](Socket& socket) {
        boost::asio::async_read(socket, session->request->streambuf, boost::asio::transfer_exactly(remaining),
                                on_read(session, [this, session](std::size_t) { route(session); }));
    });
}

template <class Socket>
void ServerBase<Socket>::read_file_piece(const std::shared_ptr<Session>& session, std::uint64_t remaining)
{
    // Pieces are capped at max_file_piece, so a file body passes through streambuf a slice at a
    // time: with a cap of 7 and 20 remaining, the reads are 7, 7 and 6.
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(config.max_file_piece, remaining));
    auto on_piece = [this, session, remaining](const boost::system::error_code& ec, std::size_t got) {
        session->connection->cancel_timer();
        auto lock = session->connection->runner->continue_lock();
        if (!lock)
            return;
        if (ec) {
            report(session->request, ec);
            return;
        }
        move_to_file(session->request->streambuf, session->request->temp_file.stream());
        // A full piece of a longer body recurses with what is left. A zero-byte completion without
        // an error ends the session as stalled.
        if (got == remaining) {
            route(session);
        } else if (got > 0 && got < remaining) {
            session->connection->arm_timer(config.content_timeout);
            read_file_piece(session, remaining - got);
        } else {
            report(session->request, error::body_read_stalled);
        }
    };
    session->connection->initiate([&](Socket& socket) {
        boost::asio::async_read(socket, session->request->streambuf, boost::asio::transfer_exactly(piece),
                                on_piece);
    });
}

template <class Socket>
void ServerBase<Socket>::refuse(const std::shared_ptr<Session>& session, int status,
                                const boost::system::error_code& reported)
{
    auto response = create_response(session);
    response->write(status);
    // The rest of the request is still on its way: this connection reads nothing more.
    response->close_after_send = true;
    // Dropping the only pointer hands the reply to create_response's deleter, which sends it;
    // reporting follows.
    response.reset();
    report(session->request, reported);
}

}  // namespace SimpleWeb

#include "httpserver/engine/ServerChunkedReading.h"
