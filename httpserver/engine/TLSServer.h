#pragma once

#include "httpserver/engine/Server.h"
#include "httpserver/engine/TLSStream.h"

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

namespace SimpleWeb {

extern template class ServerBase<HTTPS>;

// The session-id context of a server that asks for client certificates: "<port>:<address
// reversed>", cut to the TLS library's limit of 32 bytes.
std::string session_id_context(unsigned short port, const std::string& address);

// TLS 1.2 or newer over TCP. Each connection does its handshake (within header_timeout) before its
// first request; from then on requests and replies are those of plain TCP.
template <>
class Server<HTTPS> : public ServerBase<HTTPS> {
public:
    // PEM files of the certificate chain and the private key; verify_file, when not empty, names the
    // PEM file of the authorities a client certificate must come from (and makes one required).
    // An invalid cipher list leaves the TLS library's own list in force. dh_parameters is PEM text,
    // not a file name. Throws boost::system::system_error naming the step that failed.
    Server(const std::string& certification_file, const std::string& private_key_file,
           const std::string& verify_file = std::string(), const std::string& key_password = std::string(),
           const std::string& cipher_list = std::string(), const std::string& dh_parameters = std::string());
    ~Server() override;

protected:
    void on_bound() override;
    std::shared_ptr<Connection> make_connection() override;
    void serve(const std::shared_ptr<Session>& session) override;

private:
    bool client_verification = false;
    boost::asio::ssl::context tls_context;
    // Handed to the TLS library once, when it loads the key; empty afterwards.
    std::string key_password;
};

}  // namespace SimpleWeb
