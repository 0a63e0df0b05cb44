#pragma once

#include "httpserver/engine/HeaderMap.h"
#include "httpserver/engine/Request.h"
#include "httpserver/engine/StatusTexts.h"

#include <boost/asio/post.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace SimpleWeb {

// A reply: bytes written into it leave when its last holder lets go, or earlier through send.
template <class Socket>
class Response : public std::enable_shared_from_this<Response<Socket>>, public std::ostream {
public:
    using SendCallback = std::function<void(const boost::system::error_code&)>;

    explicit Response(std::shared_ptr<Session<Socket>> session)
        : std::ostream(nullptr),
          session(std::move(session)),
          buffer(std::make_unique<boost::asio::streambuf>())
    {
        rdbuf(buffer.get());
    }

    // Status line and fields; adds "Content-Length: 0" unless the fields already frame the body.
    void write(int status_code, const HeaderMap& header = HeaderMap())
    {
        write_status_line(status_code);
        write_header(header, 0);
    }

    void write(int status_code, const char* content, std::size_t size, const HeaderMap& header = HeaderMap())
    {
        write_status_line(status_code);
        write_header(header, size);
        // The answer to HEAD is the head alone, with the length the body would have: a client reads
        // no body after it, and one sent would be taken for the start of the next answer.
        if (size != 0 && !answers_head())
            std::ostream::write(content, static_cast<std::streamsize>(size));
    }

    void write(int status_code, const std::string& content, const HeaderMap& header = HeaderMap())
    {
        write(status_code, content.data(), content.size(), header);
    }

    // Header fields and the blank line; a length field is added unless one is there, the body
    // is chunked, or the connection closes after this reply.
    void write_header(const HeaderMap& header, std::size_t size)
    {
        bool framed = false;
        for (const auto& field : header) {
            *this << field.first << ": " << field.second << "\r\n";
            if (case_insensitive_equal(field.first, "Content-Length")
                || (case_insensitive_equal(field.first, "Transfer-Encoding")
                    && case_insensitive_equal(field.second, "chunked")))
                framed = true;
        }
        if (framed || close_after_send)
            *this << "\r\n";
        else
            *this << "Content-Length: " << size << "\r\n\r\n";
    }

    // Queues everything written so far; parts leave in the order of the calls. Any thread.
    void send(SendCallback callback = nullptr)
    {
        auto part = std::shared_ptr<boost::asio::streambuf>(std::move(buffer));
        buffer = std::make_unique<boost::asio::streambuf>();
        rdbuf(buffer.get());
        clear();
        std::lock_guard<std::mutex> lock(send_queue_mutex);
        send_queue.emplace_back(std::move(part), std::move(callback));
        if (send_queue.size() == 1)
            send_next();
    }

    // Writes what is buffered now; used when the last holder lets go.
    void send_on_release(SendCallback callback)
    {
        auto self = this->shared_from_this();
        if constexpr (std::is_same<Socket, boost::asio::ip::tcp::socket>::value) {
            if (write_at_once(callback))
                return;
        }
        boost::asio::post(session->connection->timer.get_executor(), [self, callback = std::move(callback)] {
            auto lock = self->session->connection->runner->continue_lock();
            if (!lock)
                return;
            auto on_written = [self, callback](const boost::system::error_code& ec, std::size_t written) {
                self->buffer->consume(written);
                auto lock = self->session->connection->runner->continue_lock();
                if (!lock)
                    return;
                if (callback)
                    callback(ec);
            };
            self->session->connection->initiate(
                [&](Socket& socket) { boost::asio::async_write(socket, self->buffer->data(), on_written); });
        });
    }

    std::shared_ptr<Session<Socket>> session;
    // Close the connection after this reply (and write no automatic length field).
    bool close_after_send = false;

private:
    using QueuedPart = std::pair<std::shared_ptr<boost::asio::streambuf>, SendCallback>;

    bool answers_head() const { return session && session->request && session->request->method == "HEAD"; }

    void write_status_line(int status_code) { *this << "HTTP/1.1 " << status_text(status_code) << "\r\n"; }

    // A reply usually fits the socket's send buffer: the releasing thread writes it (the socket does
    // not block) and runs the completion itself, without a trip through the I/O loop. False when
    // the socket took only part of it; the rest then goes the asynchronous way.
    bool write_at_once(const SendCallback& callback)
    {
        boost::system::error_code ec;
        session->connection->initiate([&](Socket& socket) {
            while (buffer->size() > 0 && !ec)
                buffer->consume(socket.write_some(buffer->data(), ec));
        });
        if (ec == boost::asio::error::would_block || ec == boost::asio::error::try_again)
            return false;
        auto lock = session->connection->runner->continue_lock();
        if (lock && callback)
            callback(ec);
        return true;
    }

    // Called with the queue locked and not empty: writes the front part.
    void send_next()
    {
        auto self = this->shared_from_this();
        auto part = send_queue.front().first;
        boost::asio::post(session->connection->timer.get_executor(), [self, part] {
            auto lock = self->session->connection->runner->continue_lock();
            if (!lock)
                return;
            auto on_written = [self, part](const boost::system::error_code& ec, std::size_t) {
                self->part_sent(ec);
            };
            self->session->connection->initiate(
                [&](Socket& socket) { boost::asio::async_write(socket, part->data(), on_written); });
        });
    }

    void part_sent(const boost::system::error_code& ec)
    {
        auto lock = session->connection->runner->continue_lock();
        if (!lock)
            return;
        std::vector<SendCallback> callbacks;
        {
            std::lock_guard<std::mutex> queue_lock(send_queue_mutex);
            if (ec) {
                for (auto& queued : send_queue) {
                    if (queued.second)
                        callbacks.push_back(std::move(queued.second));
                }
                send_queue.clear();
            } else {
                if (send_queue.front().second)
                    callbacks.push_back(std::move(send_queue.front().second));
                send_queue.pop_front();
                if (!send_queue.empty())
                    send_next();
            }
        }
        for (auto& callback : callbacks)
            callback(ec);
    }

    std::unique_ptr<boost::asio::streambuf> buffer;
    std::mutex send_queue_mutex;
    std::list<QueuedPart> send_queue;
};

}  // namespace SimpleWeb
