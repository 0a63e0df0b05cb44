#pragma once

#include "httpserver/engine/Connection.h"
#include "httpserver/engine/Error.h"
#include "httpserver/engine/PatientPlaces.h"
#include "httpserver/engine/Request.h"
#include "httpserver/engine/Response.h"
#include "httpserver/engine/RoutePattern.h"
#include "httpserver/engine/ServerConfig.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/system/error_code.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace SimpleWeb {

// The HTTP/1.1 engine over one socket kind: configuration, listening, connections, request
// reading, routing and replies. Server<Socket> adds how a connection is accepted.
// Every Response and Request a handler kept must be released before the server is destroyed.
template <class Socket>
class ServerBase {
public:
    using Connection = SimpleWeb::Connection<Socket>;
    using Request = SimpleWeb::Request<Socket>;
    using Response = SimpleWeb::Response<Socket>;
    using Session = SimpleWeb::Session<Socket>;
    using Config = ServerConfig;
    using Handler = std::function<void(std::shared_ptr<Response>, std::shared_ptr<Request>)>;
    // detail: a failed handler's or file system's own words (error::handler_failed,
    // error::body_file_failed); empty for the other codes.
    using ErrorHandler = std::function<void(std::shared_ptr<Request>, const boost::system::error_code&,
                                            const std::string& detail)>;
    using UpgradeHandler = std::function<void(std::unique_ptr<Socket>&, std::shared_ptr<Request>)>;
    // Called on the I/O thread with each accepted connection, before its first read. It may mark the
    // connection patient, or let it go at once (its farewell).
    using AcceptHandler = std::function<void(Connection&)>;
    using ListeningHandler = std::function<void(unsigned short)>;

    // The open connections (not owned), so that stop can close them.
    struct Connections {
        std::mutex mutex;
        std::unordered_set<Connection*> set;
    };

    ServerBase(const ServerBase&) = delete;
    ServerBase& operator=(const ServerBase&) = delete;
    virtual ~ServerBase();

    // Binds, listens and, with its own io_context, runs the I/O loop until stop. Throws
    // boost::system::system_error when the address cannot be used.
    void start(const ListeningHandler& on_listening = nullptr,
               int backlog = boost::asio::socket_base::max_listen_connections);
    // Stops accepting and closes every connection; any thread, also a handler.
    void stop();

    Config config;
    std::map<RoutePattern, std::map<std::string, Handler>> routes;
    // Routes whose request bodies go to a temporary file.
    std::map<RoutePattern, std::map<std::string, bool>> file_routes;
    // Per method, for requests that match no route.
    std::map<std::string, Handler> fallback_routes;
    ErrorHandler error_handler;
    UpgradeHandler upgrade_handler;
    AcceptHandler accept_handler;
    std::shared_ptr<boost::asio::io_context> io_context;

protected:
    explicit ServerBase(unsigned short port);

    // Between binding and listening (the bound port is known).
    virtual void on_bound() {}
    // A new connection of the socket kind, for the next accept (create_connection).
    virtual std::shared_ptr<Connection> make_connection() = 0;
    // Starts a connection that was just accepted: its first read (TLS: its handshake first).
    virtual void serve(const std::shared_ptr<Session>& session) = 0;

    // One asynchronous accept; its completion takes every connection that waits by then.
    void accept();
    template <class... SocketArgs>
    std::shared_ptr<Connection> create_connection(SocketArgs&&... socket_args);

    void read_request(const std::shared_ptr<Session>& session, std::int64_t timeout);
    // Reads a request whose first bytes may take wait_timeout, and the rest of its head head_timeout;
    // slot is held until the first bytes came.
    void await_request(const std::shared_ptr<Session>& session, std::int64_t wait_timeout,
                       std::int64_t head_timeout, std::shared_ptr<void> slot = nullptr);
    // The first request of a connection: a patient one waits longer in a place of its own, which a
    // newer one may take.
    void read_first_request(const std::shared_ptr<Session>& session);
    void report(const std::shared_ptr<Request>& request, const boost::system::error_code& ec,
                const std::string& detail = std::string());

    // The completion of a read: goes on with next(bytes read) while the server runs; a failed read is
    // reported instead.
    template <class Next>
    auto on_read(const std::shared_ptr<Session>& session, Next next)
    {
        return [this, session, next](const boost::system::error_code& ec, std::size_t bytes) {
            auto lock = session->connection->runner->continue_lock();
            if (!lock)
                return;
            if (ec)
                report(session->request, ec);
            else
                next(bytes);
        };
    }

    std::mutex state_mutex;
    bool io_context_owned = false;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor;
    // Paces the tries to accept while no descriptor is left for a connection.
    std::unique_ptr<boost::asio::steady_timer> accept_retry_timer;
    // Guards the acceptor and its timer between accepting on an I/O thread and stop on any thread.
    std::mutex acceptor_mutex;
    std::vector<std::thread> extra_threads;
    std::shared_ptr<Connections> connections;
    std::shared_ptr<ScopeRunner> runner;
    // Patient connections that still wait for their first bytes.
    std::shared_ptr<PatientPlaces> patient_places = std::make_shared<PatientPlaces>();

private:
    using ChunkBuffer = std::shared_ptr<boost::asio::streambuf>;

    void open_acceptor(boost::asio::ip::tcp::endpoint& endpoint);

    void accept_completed(const std::shared_ptr<Connection>& connection, const boost::system::error_code& ec);
    // Serves what an accept gave, or reports its failure; false when accepting must pause because no
    // descriptor (or memory) is left for a connection.
    bool take(const std::shared_ptr<Connection>& connection, const boost::system::error_code& ec);
    // A connection whose accept handler said farewell: the farewell goes out, and the connection closes.
    void let_go(Connection& connection);
    // Takes the connections that wait now, then accepts asynchronously again.
    void accept_waiting();
    void accept_later();
    void run_io_loop(std::unique_lock<std::mutex>& lock);

    void head_received(const std::shared_ptr<Session>& session, const boost::system::error_code& ec,
                       std::size_t head_size);
    bool choose_content(const std::shared_ptr<Session>& session);
    bool is_file_route(const Request& request) const;
    void read_sized_body(const std::shared_ptr<Session>& session, std::uint64_t length);
    void read_memory_body(const std::shared_ptr<Session>& session, std::size_t remaining);
    void read_file_piece(const std::shared_ptr<Session>& session, std::uint64_t remaining);
    void read_chunk_size(const std::shared_ptr<Session>& session, const ChunkBuffer& chunk_buffer);
    void chunk_size_received(const std::shared_ptr<Session>& session, const ChunkBuffer& chunk_buffer,
                             std::size_t line_size);
    void read_chunk_data(const std::shared_ptr<Session>& session, const ChunkBuffer& chunk_buffer,
                         std::size_t missing);
    void read_chunk_line_end(const std::shared_ptr<Session>& session, const ChunkBuffer& chunk_buffer,
                             std::size_t missing);
    void read_trailer(const std::shared_ptr<Session>& session, const ChunkBuffer& chunk_buffer);
    // Answers the status without a body, closes the connection after it and reports `reported`.
    void refuse(const std::shared_ptr<Session>& session, int status,
                const boost::system::error_code& reported);

    void route(const std::shared_ptr<Session>& session);
    void write(const std::shared_ptr<Session>& session, const Handler& handler);
    std::shared_ptr<Response> create_response(const std::shared_ptr<Session>& session);
    void keep_alive(const std::shared_ptr<Response>& response, const boost::system::error_code& ec);

    // The temporary folder start chose (removed again when empty).
    std::string chosen_temp_folder;
};

}  // namespace SimpleWeb

#include "httpserver/engine/ServerAccepting.h"
#include "httpserver/engine/ServerLifecycle.h"
#include "httpserver/engine/ServerReading.h"
#include "httpserver/engine/ServerRouting.h"
