#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace SimpleWeb {

// Settings of one engine server; the owner changes them before start.
struct ServerConfig {
    explicit ServerConfig(unsigned short port) : port(port) {}

    unsigned short port;
    // Threads running the I/O loop: the caller of start plus io_threads - 1 more.
    std::size_t io_threads = 1;
    // Seconds for the head of a connection's first request.
    std::int64_t header_timeout = 5;
    // Seconds from a head's arrival until the reply is written (re-armed for each body read).
    std::int64_t content_timeout = 300;
    // Seconds a new connection that the accept handler marked patient may send nothing, and how many
    // may wait so at once: a newer one takes the oldest one's place, which then has header_timeout
    // from then on, as the others. A browser opens the connection for a page's first call and holds
    // it, silent, while it asks its user whether the page may call.
    std::int64_t patient_timeout = 0;
    std::size_t max_patient_connections = 0;
    // Seconds a kept-alive connection may wait for the next request and its head.
    std::int64_t keep_alive_timeout = 5;
    // Largest body kept in memory or announced; larger ones get 413.
    std::size_t max_request_buffer = std::numeric_limits<std::size_t>::max();
    // Largest request head (request line and fields); larger ones get 413.
    std::size_t max_head_size = std::numeric_limits<std::size_t>::max();
    // Largest piece of a body read at once when it goes to a temporary file.
    std::size_t max_file_piece = std::numeric_limits<std::size_t>::max();
    // IPv4 or IPv6 address to bind; empty binds every address.
    std::string address;
    bool reuse_address = true;
    // Folder for request bodies of file routes; start chooses one under the temporary folder when empty.
    std::string temp_folder;
    std::atomic<std::uint64_t> temp_counter{0};
};

}  // namespace SimpleWeb
