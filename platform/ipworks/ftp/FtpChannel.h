#pragma once

#include "platform/ipworks/ftp/FtpIo.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace IPWorksKit {

// What a channel needs to speak TLS as a client.
struct FtpTlsSetup {
    boost::asio::ssl::context* context = nullptr;
    std::string serverName;
    SSL_SESSION* session = nullptr;  // resumed when given (data connections reuse the control's)
};

// One TCP connection of the FTP client, plain or TLS, driven through the component's FtpIo: every
// step waits for its end within the time-out and throws FtpFailure when it fails. Failures of the
// connection itself carry inIoFailureCode, or the socket's own code when that is 0.
class FtpChannel {
public:
    FtpChannel(FtpIo& ioIo, int inIoFailureCode);
    // Closes the connection and runs what the close cancelled.
    ~FtpChannel();
    FtpChannel(const FtpChannel&) = delete;
    FtpChannel& operator=(const FtpChannel&) = delete;

    // Connects to the first endpoint that answers.
    void Connect(const std::vector<boost::asio::ip::tcp::endpoint>& inEndpoints);
    // Opens in the background (connect or accept, then the TLS handshake when inTls has a context);
    // FinishOpen waits for it. The acceptor must live until FinishOpen has returned.
    void StartConnect(const boost::asio::ip::tcp::endpoint& inEndpoint, const FtpTlsSetup& inTls);
    void StartAccept(boost::asio::ip::tcp::acceptor& ioAcceptor, const FtpTlsSetup& inTls);
    void FinishOpen();
    // The TLS handshake on an open connection.
    void StartTls(const FtpTlsSetup& inTls);

    // The time-out counts from the last byte that went out or came in: a slow peer that takes the
    // bytes is waited for.
    void Write(const char* inBytes, std::size_t inCount);
    // Waits until the peer has acknowledged every byte written (the system holds them after the last
    // write), the time-out counting from the last one that went out. A connection that the system
    // closed meanwhile (a reset) fails at once: what it held will never be acknowledged.
    void FinishSending();
    // The bytes written so far.
    std::int64_t BytesWritten() const { return mBytesWritten; }
    // Some bytes; 0 at the end of the stream. inLimitSeconds shortens the time-out when above 0.
    std::size_t ReadSome(char* outBytes, std::size_t inCapacity, int inLimitSeconds = 0);
    // The same, waiting up to the deadline, however far beyond the time-out it lies.
    std::size_t ReadSomeBefore(char* outBytes, std::size_t inCapacity, FtpIo::Clock::time_point inDeadline);
    // Sends the TLS close notification and waits briefly for the peer's; failures do not count.
    void ShutdownTls();
    void Close();

    bool IsOpen() const { return mSocket.is_open(); }
    // Whether bytes have come that nobody read yet (on a TLS connection: those already decrypted).
    bool HasUnreadBytes();
    SSL* Tls() { return mTls ? mTls->native_handle() : nullptr; }
    boost::asio::ip::tcp::socket& Socket() { return mSocket; }

private:
    using TlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>;

    void MakeTls(const FtpTlsSetup& inTls);
    void OnOpened(const boost::system::error_code& inError, const FtpTlsSetup& inTls);
    void Cancel();
    void StartRead(char* outBytes, std::size_t inCapacity, FtpIo::Pending& ioPending);
    std::size_t FinishRead(FtpIo::Outcome inOutcome, const FtpIo::Pending& inPending);
    void Await(FtpIo::Pending& ioPending, const char* inWhat, int inLimitSeconds = 0,
               const FtpIo::Progress& inProgress = FtpIo::Progress(),
               const FtpIo::InFlight& inInFlight = FtpIo::InFlight());
    FtpIo::Progress Progress();
    FtpIo::InFlight InFlight();
    void Check(FtpIo::Outcome inOutcome, const FtpIo::Pending& inPending, const char* inWhat) const;

    FtpIo& mIo;
    int mIoFailureCode;
    boost::asio::ip::tcp::socket mSocket;
    std::unique_ptr<TlsStream> mTls;
    boost::asio::ip::tcp::acceptor* mAcceptor = nullptr;  // while an accept is pending
    FtpIo::Pending mOpen;
    FtpTlsSetup mOpenTls;
    std::int64_t mBytesWritten = 0;
};

}  // namespace IPWorksKit
