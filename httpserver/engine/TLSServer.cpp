#include "httpserver/engine/TLSServer.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>
#include <boost/system/system_error.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <memory>

namespace SimpleWeb {

namespace ssl = boost::asio::ssl;

template class ServerBase<HTTPS>;

std::string session_id_context(unsigned short port, const std::string& address)
{
    std::string context = std::to_string(port) + ":" + std::string(address.rbegin(), address.rend());
    context.resize(std::min<std::size_t>(context.size(), SSL_MAX_SID_CTX_LENGTH));
    return context;
}

namespace {

// OpenSSL installs even a list it rejects (one without a TLS 1.2 cipher leaves only TLS 1.3), so a
// list is tried on a context of its own first.
bool cipher_list_usable(const std::string& cipher_list)
{
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> probe(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    const bool usable = probe && SSL_CTX_set_cipher_list(probe.get(), cipher_list.c_str()) == 1;
    ERR_clear_error();
    return usable;
}

// Runs one step on a file; its failure is thrown naming the step and the file. OpenSSL 3 packs a
// failed system call into a code that the TLS error category cannot name: that becomes the system's
// own error again.
template <class Step>
void use_file(const char* step_name, const std::string& file, Step step)
{
    boost::system::error_code ec;
    step(file, ec);
    if (!ec)
        return;
    const auto code = static_cast<unsigned long>(ec.value());
    if (ec.category() == boost::asio::error::get_ssl_category() && ERR_SYSTEM_ERROR(code))
        ec.assign(ERR_GET_REASON(code), boost::system::system_category());
    throw boost::system::system_error(ec, std::string(step_name) + " " + file);
}

}  // namespace

Server<HTTPS>::Server(const std::string& certification_file, const std::string& private_key_file,
                      const std::string& verify_file, const std::string& key_password,
                      const std::string& cipher_list, const std::string& dh_parameters)
    : ServerBase<HTTPS>(443), tls_context(ssl::context::tls_server), key_password(key_password)
{
    tls_context.set_options(ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    if (!dh_parameters.empty())
        tls_context.use_tmp_dh(boost::asio::buffer(dh_parameters));
    use_file("use_certificate_chain_file", certification_file,
             [this](const std::string& file, auto& ec) { tls_context.use_certificate_chain_file(file, ec); });
    SSL_CTX_set_options(tls_context.native_handle(),
                        SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    // A list the library rejects leaves its own in force.
    if (cipher_list_usable(cipher_list))
        SSL_CTX_set_cipher_list(tls_context.native_handle(), cipher_list.c_str());
    tls_context.set_password_callback([this](std::size_t, ssl::context::password_purpose) {
        std::string password;
        password.swap(this->key_password);
        return password;
    });
    use_file("use_private_key_file", private_key_file, [this](const std::string& file, auto& ec) {
        tls_context.use_private_key_file(file, ssl::context::pem, ec);
    });
    if (!verify_file.empty()) {
        use_file("load_verify_file", verify_file,
                 [this](const std::string& file, auto& ec) { tls_context.load_verify_file(file, ec); });
        tls_context.set_verify_mode(ssl::verify_peer | ssl::verify_fail_if_no_peer_cert
                                    | ssl::verify_client_once);
        client_verification = true;
    }
}

Server<HTTPS>::~Server()
{
    // No completion may accept with the TLS context while it goes.
    runner->stop();
    stop();
}

void Server<HTTPS>::on_bound()
{
    if (!client_verification)
        return;
    const std::string context = session_id_context(acceptor->local_endpoint().port(), config.address);
    SSL_CTX_set_session_id_context(tls_context.native_handle(),
                                   reinterpret_cast<const unsigned char*>(context.data()),
                                   static_cast<unsigned int>(context.size()));
}

// A TLS stream must never be driven from two I/O threads at once: each connection has a strand.
std::shared_ptr<Connection<HTTPS>> Server<HTTPS>::make_connection()
{
    return create_connection(boost::asio::make_strand(*io_context), tls_context);
}

void Server<HTTPS>::serve(const std::shared_ptr<Session>& session)
{
    // The handshake starts on the connection's own strand: connections taken one after the other
    // in one turn were accepted on another one's.
    boost::asio::dispatch(session->connection->socket->get_executor(), [this, session] {
        auto lock = session->connection->runner->continue_lock();
        if (!lock)
            return;
        session->connection->arm_timer(config.header_timeout);
        // A handshake that fails or is cut off by the time-out ends only its own connection.
        auto handshake_done =
            on_read(session, [this, session](std::size_t) { read_request(session, config.header_timeout); });
        session->connection->initiate([&](HTTPS& socket) {
            boost::system::error_code ignored;
            socket.lowest_layer().set_option(boost::asio::ip::tcp::no_delay(true), ignored);
            socket.async_handshake(ssl::stream_base::server,
                                   [session, handshake_done](const boost::system::error_code& ec) {
                                       session->connection->cancel_timer();
                                       handshake_done(ec, 0);
                                   });
        });
    });
}

}  // namespace SimpleWeb
