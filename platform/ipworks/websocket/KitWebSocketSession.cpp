/*
 * Wraps a Beast WebSocket stream, over plain TCP or inside a TLS stream, behind the
 * WebSocketSession interface, and MakeWebSocketSession picks which of the two to build. The one
 * template serves both layers: each operation forwards straight to the stream, and compile-time
 * branches supply what only the TLS layer has. The constructor lifts the message size limit and
 * stops writes from being split into frames, so reads return parts of a message and each write
 * goes out as a single frame.
 */
#include "platform/ipworks/websocket/KitWebSocketSession.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <type_traits>
#include <utility>

namespace IPWorksKit {

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using TLSStream = beast::ssl_stream<beast::tcp_stream>;

template <class NextLayer>
class BeastSession final : public WebSocketSession {
public:
    template <class... Arguments>
    explicit BeastSession(Arguments&&... inArguments) : mStream(std::forward<Arguments>(inArguments)...)
    {
        // The component hands each message on in parts, so nothing here grows with a message.
        mStream.read_message_max(0);
        // With automatic fragmenting off, each AsyncWrite sends its message as one frame.
        mStream.auto_fragment(false);
    }

    beast::tcp_stream& Transport() override { return beast::get_lowest_layer(mStream); }

    SSL* NativeTLS() override
    {
        // The branch is resolved at compile time, so the plain instantiation never names
        // next_layer().native_handle(), which a TCP stream lacks.
        if constexpr (std::is_same_v<NextLayer, TLSStream>)
            return mStream.next_layer().native_handle();
        else
            return nullptr;
    }

    void AsyncTLSHandshake(Handler inDone) override
    {
        if constexpr (std::is_same_v<NextLayer, TLSStream>)
            mStream.next_layer().async_handshake(boost::asio::ssl::stream_base::client, std::move(inDone));
        else
            boost::asio::post(mStream.get_executor(), [inDone] { inDone(boost::system::error_code()); });
    }

    void AsyncHandshake(const std::string& inHost, const std::string& inTarget,
                        websocket::response_type& outResponse, Handler inDone) override
    {
        mStream.async_handshake(outResponse, inHost, inTarget, std::move(inDone));
    }

    void AsyncReadSome(beast::flat_buffer& ioBuffer, std::size_t inLimit, TransferHandler inDone) override
    {
        mStream.async_read_some(ioBuffer, inLimit, std::move(inDone));
    }

    bool IsOpen() const override { return mStream.is_open(); }
    bool IsMessageDone() const override { return mStream.is_message_done(); }
    bool GotText() const override { return mStream.got_text(); }

    void AsyncWrite(const std::string& ioBytes, bool inBinary, TransferHandler inDone) override
    {
        // The flag is set again before every write, because it chooses the opcode for this message
        // (binary or text).
        mStream.binary(inBinary);
        mStream.async_write(boost::asio::buffer(ioBytes), std::move(inDone));
    }

    void AsyncClose(Handler inDone) override
    {
        // The client always closes with the normal close code and no reason text.
        mStream.async_close(websocket::close_code::normal, std::move(inDone));
    }

    websocket::close_reason CloseReason() const override { return mStream.reason(); }

private:
    websocket::stream<NextLayer> mStream;
};

}  // namespace

std::unique_ptr<WebSocketSession> MakeWebSocketSession(boost::asio::io_context& ioContext,
                                                       boost::asio::ssl::context* inTLS)
{
    // Null TLS settings mean a ws address, so the session is built without the TLS layer.
    if (inTLS != nullptr)
        return std::make_unique<BeastSession<TLSStream>>(ioContext, *inTLS);
    return std::make_unique<BeastSession<beast::tcp_stream>>(ioContext);
}

}  // namespace IPWorksKit
