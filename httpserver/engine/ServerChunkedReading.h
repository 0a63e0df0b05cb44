/*
 * Reads a chunked request body as a chain of asynchronous steps: read_chunk_size reads a size
 * line, and chunk_size_received takes the data and line end already buffered. It asks
 * read_chunk_data or read_chunk_line_end for the rest, then loops to the next size line until a
 * zero size leads to read_trailer, which routes the request. chunk_buffer is shared by every step
 * and holds bytes read past the last line; a step that reads from the socket directly runs only
 * while it is empty, so the bytes keep their order. Each read re-arms the content timeout, and a
 * malformed line or too large a body ends in refuse.
 */
#pragma once

// Reading a chunked request body of ServerBase (included by ServerReading.h).

#include <string>
#include <string_view>

namespace SimpleWeb {

namespace detail {

// True when the bytes are the CR LF after a chunk's data, or the part of it from `offset` on.
inline bool is_chunk_line_end_part(const std::string& bytes, std::size_t offset)
{
    // offset is how much of the CR LF was checked already: offset 0 with "\r" matches as the first
    // half, offset 1 with "\n" as the second, and empty bytes match at offsets 0 to 2.
    return std::string_view("\r\n").substr(offset, bytes.size()) == bytes;
}

}  // namespace detail

template <class Socket>
void ServerBase<Socket>::read_chunk_size(const std::shared_ptr<Session>& session,
                                         const ChunkBuffer& chunk_buffer)
{
    session->connection->arm_timer(config.content_timeout);
    // line_size counts the size line with its CR LF; async_read_until may leave further bytes
    // after it in chunk_buffer.
    auto on_line = on_read(session, [this, session, chunk_buffer](std::size_t line_size) {
        chunk_size_received(session, chunk_buffer, line_size);
    });
    session->connection->initiate(
        [&](Socket& socket) { boost::asio::async_read_until(socket, *chunk_buffer, "\r\n", on_line); });
}

template <class Socket>
void ServerBase<Socket>::chunk_size_received(const std::shared_ptr<Session>& session,
                                             const ChunkBuffer& chunk_buffer, std::size_t line_size)
{
    auto& request = *session->request;
    std::uint64_t size = 0;
    // The whole line, CR LF included, leaves chunk_buffer here, so what remains is only data read
    // past it.
    if (!parse_chunk_size(take_bytes(*chunk_buffer, line_size), size)) {
        refuse(session, 400, error::bad_chunk_size);
        return;
    }
    if (size == 0) {
        read_trailer(session, chunk_buffer);
        return;
    }
    // Written as a subtraction rather than as size plus the bytes kept so far, a sum that a huge
    // announced size could overflow.
    if (size > config.max_request_buffer - request.streambuf.size()) {
        refuse(session, 413, error::request_too_large);
        return;
    }
    // Example: a 10-byte chunk with 13 bytes buffered moves 10, checks 2 as CR LF and leaves 1 for
    // the next size line; with 4 buffered it moves 4 and reads the other 6.
    const std::size_t extra = chunk_buffer->size();
    // The cast cannot truncate: the check above keeps size at most max_request_buffer, a size_t.
    const auto chunk = static_cast<std::size_t>(size);
    move_bytes(*chunk_buffer, request.streambuf, std::min(chunk, extra));
    // Only on this path is chunk_buffer emptied completely, which read_chunk_data needs because it
    // reads from the socket into the body directly.
    if (extra < chunk) {
        read_chunk_data(session, chunk_buffer, chunk - extra);
        return;
    }
    if (request.content->IsFile())
        move_to_file(request.streambuf, request.temp_file.stream());
    // The line end after the data, as far as it is here already.
    const std::size_t line_end_here = std::min<std::size_t>(extra - chunk, 2);
    // Example: 11 bytes for a 10-byte chunk leave only the CR, which must match the first half;
    // read_chunk_line_end then reads the LF.
    if (!detail::is_chunk_line_end_part(take_bytes(*chunk_buffer, line_end_here), 0)) {
        refuse(session, 400, error::bad_chunk_end);
        return;
    }
    if (line_end_here < 2)
        read_chunk_line_end(session, chunk_buffer, 2 - line_end_here);
    else
        read_chunk_size(session, chunk_buffer);
}

template <class Socket>
void ServerBase<Socket>::read_chunk_data(const std::shared_ptr<Session>& session,
                                         const ChunkBuffer& chunk_buffer, std::size_t missing)
{
    session->connection->arm_timer(config.content_timeout);
    // Unlike on_read, the bytes that arrived move to the file before the error check, also when
    // the read failed.
    auto on_data = [this, session, chunk_buffer](const boost::system::error_code& ec, std::size_t) {
        auto lock = session->connection->runner->continue_lock();
        if (!lock)
            return;
        auto& request = *session->request;
        if (request.content->IsFile())
            move_to_file(request.streambuf, request.temp_file.stream());
        if (ec)
            report(session->request, ec);
        else
            read_chunk_line_end(session, chunk_buffer, 2);
    };
    // On success every missing byte is in, so the whole CR LF, 2 bytes, comes next.
    session->connection->initiate([&](Socket& socket) {
        boost::asio::async_read(socket, session->request->streambuf, boost::asio::transfer_exactly(missing),
                                on_data);
    });
}

template <class Socket>
void ServerBase<Socket>::read_chunk_line_end(const std::shared_ptr<Session>& session,
                                             const ChunkBuffer& chunk_buffer, std::size_t missing)
{
    session->connection->arm_timer(config.content_timeout);
    // A buffer of its own of at most 2 bytes: chunk_buffer is empty on both paths that lead here,
    // so the line end is read straight from the socket.
    auto line_end = std::make_shared<boost::asio::streambuf>(2);
    // line_end is held until the read is over.
    auto on_line_end = on_read(session, [this, session, chunk_buffer, line_end, missing](std::size_t) {
        // missing 2 expects CR LF from offset 0, missing 1 only the LF from offset 1; a match
        // loops back to the next size line.
        if (detail::is_chunk_line_end_part(take_bytes(*line_end, missing), 2 - missing))
            read_chunk_size(session, chunk_buffer);
        else
            refuse(session, 400, error::bad_chunk_end);
    });
    session->connection->initiate([&](Socket& socket) {
        boost::asio::async_read(socket, *line_end, boost::asio::transfer_exactly(missing), on_line_end);
    });
}

// Trailer fields after the last chunk are read and dropped, up to the blank line; each must be a
// well-formed field line, or a reader that ends lines differently could find a request among them.
template <class Socket>
void ServerBase<Socket>::read_trailer(const std::shared_ptr<Session>& session,
                                      const ChunkBuffer& chunk_buffer)
{
    session->connection->arm_timer(config.content_timeout);
    auto on_line = on_read(session, [this, session, chunk_buffer](std::size_t line_size) {
        // A line of just CR LF, size 2, is the blank one that ends the trailer.
        if (line_size != 2) {
            const std::string line = take_bytes(*chunk_buffer, line_size);
            std::string_view name;
            std::string_view value;
            // The CR LF is cut off before parsing; name and value are checked and then dropped.
            if (!parse_field_line(std::string_view(line).substr(0, line_size - 2), name, value)) {
                refuse(session, 400, error::bad_field_line);
                return;
            }
            read_trailer(session, chunk_buffer);
            return;
        }
        chunk_buffer->consume(line_size);
        auto& request = *session->request;
        // What was read past the blank line belongs to the next request on the connection and is
        // kept as pipelined.
        request.pipelined = take_bytes(*chunk_buffer, chunk_buffer->size());
        if (request.content->IsFile())
            move_to_file(request.streambuf, request.temp_file.stream());
        route(session);
    });
    session->connection->initiate(
        [&](Socket& socket) { boost::asio::async_read_until(socket, *chunk_buffer, "\r\n", on_line); });
}

}  // namespace SimpleWeb
