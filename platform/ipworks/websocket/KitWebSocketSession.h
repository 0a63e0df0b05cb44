#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <openssl/ssl.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace IPWorksKit {

// One WebSocket connection over Boost.Beast, plain or inside TLS, behind one interface so that the
// component drives both alike. Every operation is asynchronous and completes while the io context
// it was made with runs.
class WebSocketSession {
public:
    using Handler = std::function<void(boost::system::error_code)>;
    using TransferHandler = std::function<void(boost::system::error_code, std::size_t)>;

    virtual ~WebSocketSession() = default;

    // The TCP connection under everything.
    virtual boost::beast::tcp_stream& Transport() = 0;
    // The TLS connection's OpenSSL object; null for a plain session.
    virtual SSL* NativeTLS() = 0;
    virtual void AsyncTLSHandshake(Handler inDone) = 0;
    virtual void AsyncHandshake(const std::string& inHost, const std::string& inTarget,
                                boost::beast::websocket::response_type& outResponse, Handler inDone) = 0;
    // Reads what has arrived of the current message, up to inLimit bytes.
    virtual void AsyncReadSome(boost::beast::flat_buffer& ioBuffer, std::size_t inLimit,
                               TransferHandler inDone) = 0;
    // False once the connection is closing or failed: after the server's close frame or a
    // protocol violation the stream sends its close frame and waits for the server to close.
    virtual bool IsOpen() const = 0;
    // After a read: whether it ended its message, and whether the message is text.
    virtual bool IsMessageDone() const = 0;
    virtual bool GotText() const = 0;
    // Sends one whole message; ioBytes must live until the handler runs.
    virtual void AsyncWrite(const std::string& ioBytes, bool inBinary, TransferHandler inDone) = 0;
    virtual void AsyncClose(Handler inDone) = 0;
    // Why the peer closed the connection.
    virtual boost::beast::websocket::close_reason CloseReason() const = 0;
};

// inTLS: the TLS settings for a wss session, or null for ws.
std::unique_ptr<WebSocketSession> MakeWebSocketSession(boost::asio::io_context& ioContext,
                                                       boost::asio::ssl::context* inTLS);

}  // namespace IPWorksKit
