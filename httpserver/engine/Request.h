#pragma once

#include "httpserver/engine/Connection.h"
#include "httpserver/engine/Content.h"
#include "httpserver/engine/HeaderMap.h"
#include "httpserver/engine/ServerConfig.h"
#include "httpserver/engine/TemporaryBodyFile.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/streambuf.hpp>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>

namespace SimpleWeb {

// One request as a handler sees it: request line, header fields and body.
template <class Socket>
class Request {
public:
    Request(std::size_t max_request_buffer, const std::shared_ptr<Connection<Socket>>& connection,
            ServerConfig* config)
        : head_buffer(std::min(max_request_buffer, config->max_head_size)),
          streambuf(max_request_buffer),
          connection(connection),
          config(config)
    {}
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    virtual ~Request() = default;

    // The peer's address, or 0.0.0.0 port 0 when the connection is gone.
    boost::asio::ip::tcp::endpoint remote_endpoint() const
    {
        boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::address_v4::any(), 0);
        if (auto owner = connection.lock()) {
            owner->initiate([&endpoint](Socket& socket) {
                boost::system::error_code ec;
                auto peer = socket.lowest_layer().remote_endpoint(ec);
                if (!ec)
                    endpoint = peer;
            });
        }
        return endpoint;
    }

    // Makes this request's body file in the server's temp folder and reads the body from it.
    void open_temp_file()
    {
        temp_file.open(next_temp_file_path());
        content = std::make_unique<FileContent>(temp_file.stream());
    }

    // Path of the next body file: <temp_folder>/request<port>_<counter>.
    std::string next_temp_file_path() const
    {
        return config->temp_folder + "/request" + std::to_string(config->port) + "_"
               + std::to_string(++config->temp_counter);
    }

    TemporaryBodyFile temp_file;
    // The head arrives here, with whatever the client sent right behind it.
    boost::asio::streambuf head_buffer;
    // The body, when it is kept in memory.
    boost::asio::streambuf streambuf;
    std::weak_ptr<Connection<Socket>> connection;
    ServerConfig* config;
    std::string method, path, query_string, protocol_version;
    std::unique_ptr<AbstractContent> content;
    HeaderMap header;
    std::smatch route_match;
    // Bytes after this request's body: the start of the client's next request.
    std::string pipelined;
};

// One request on a connection: what the reading steps and the reply share.
template <class Socket>
struct Session {
    Session(std::size_t max_request_buffer, std::shared_ptr<Connection<Socket>> connection,
            ServerConfig* config)
        : connection(std::move(connection)),
          request(std::make_shared<Request<Socket>>(max_request_buffer, this->connection, config))
    {}

    std::shared_ptr<Connection<Socket>> connection;
    std::shared_ptr<Request<Socket>> request;
};

}  // namespace SimpleWeb
