#pragma once

#include "platform/ipworks/KitServerCertificate.h"
#include "platform/ipworks/http/KitRequestBody.h"
#include "platform/ipworks/http/KitResponseHead.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct curl_slist;

namespace IPWorksKit {

class ContentDecoder;

// How a step of a transfer ended: code 0 to go on, else a kit result code and its text.
struct Outcome {
    int code = 0;
    std::string text;

    bool Failed() const { return code != 0; }
};

// What an HTTP exchange runs with; settings of the component rather than of one request.
struct TransferSettings {
    int timeoutSeconds = 60;  // without any byte moving; 0: no limit
    int ipVersion = 0;        // 0 IPv4, 1 IPv6, 2 either
    bool keepAlive = false;
    std::string proxyServer;  // empty: no proxy (the environment's proxies are never used)
    int proxyPort = 80;
    std::string proxyUser;
    std::string proxyPassword;
    bool proxyTunnel = false;  // plain requests through CONNECT too
    int sslProtocols = 0;      // the kit's protocol bits; 0: the library's defaults
    std::string cipherSuites;  // OpenSSL cipher list; empty or "*": the defaults
    bool chunked = false;      // request bodies in chunked transfer coding
    int chunkSize = 0;         // bytes per chunk; 0: the library's buffer
};

// One request on the wire.
struct TransferRequest {
    std::string method;  // GET, HEAD, POST, PUT or DELETE
    std::string url;
    std::vector<std::string> headers;  // "Name: value" lines
    RequestBody* body = nullptr;       // POST and PUT; null: an empty body
    int authScheme = 3;                // 0 Basic, 1 Digest, 4 NTLM, 5 Negotiate with user and password
    std::string user;
    std::string password;
    std::string range;  // "first-" or "first-last"; empty: the whole body
};

// Receives what happens during a transfer, on the thread that runs it. A failed outcome stops the
// transfer, which then ends with that outcome.
class TransferListener {
public:
    virtual ~TransferListener();
    virtual Outcome OnConnected(const std::string& inDescription) = 0;
    // Before anything is sent on a new TLS connection.
    virtual Outcome OnCertificate(const ServerCertificate& inCertificate) = 0;
    // Each final answer's head (interim 1xx answers are left out).
    virtual Outcome OnResponseHead(const ResponseHead& inHead) = 0;
    virtual Outcome OnBody(const char* inBytes, std::size_t inCount) = 0;
    virtual Outcome OnSent(int64_t inSent, int64_t inTotal) = 0;
};

// HTTP/1.1 exchanges over libcurl on one handle, which keeps its connections for the next one.
// Nothing thrown while libcurl runs unwinds through it: a failure inside a callback is kept, the
// transfer aborted, and the failure thrown again once libcurl has returned.
class HTTPTransfer {
public:
    HTTPTransfer();
    ~HTTPTransfer();
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;

    // Runs one exchange without following redirects. Returns code 0 when an answer came whole,
    // whatever its status, but for a success (below 300) whose status line came before the whole
    // body went to the server (kit result 1120).
    Outcome Perform(const TransferSettings& inSettings, const TransferRequest& inRequest,
                    TransferListener& ioListener);

    // From any thread: makes the running exchange (and those that follow until ClearInterrupt)
    // end with kit result 301.
    void Interrupt() { mInterrupted = true; }
    void ClearInterrupt() { mInterrupted = false; }

private:
    struct Callbacks;

    void Configure(const TransferSettings& inSettings, const TransferRequest& inRequest);
    void ConfigureBody(const TransferSettings& inSettings, const TransferRequest& inRequest);
    void ConfigureTLS(const TransferSettings& inSettings, const TransferRequest& inRequest);
    void OnHeaderLine(const std::string& inLine);
    // Hands a block of the body to the listener, decoded when it is in a content coding.
    void OnBodyBytes(const char* inBytes, std::size_t inCount);
    void OnConnectionReady(const char* inAddress, int inPort);
    // Whether the whole request body (if any) went into the connection.
    bool BodySent() const;
    // Whether it also left the connection: the server's end took every byte of it.
    bool BodyDelivered() const;
    // The socket of the connection between those ports, among the ones this handle made.
    int SocketOf(int inPeerPort, int inLocalPort) const;
    // The bytes of the answer that came on the exchange's connection so far, also once it is closed;
    // TLS records and all on a TLS connection.
    int64_t AnswerBytes() const;
    // False once the transfer is to stop.
    bool CheckInterrupt();
    // Stops the transfer when no byte moved for the time-out.
    void CheckActivity(int64_t inMoved);
    // Keeps the first failure; the callback then tells libcurl to stop.
    void Stop(Outcome inOutcome);
    Outcome FailureOf(int inCurlCode) const;
    // What came of an answer whose connection closed inside its head.
    std::string EndedInsideHead() const;

    void* mCurl;
    curl_slist* mHeaders = nullptr;
    char mErrorText[256] = {};
    std::atomic<bool> mInterrupted{false};

    // Per exchange.
    TransferListener* mListener = nullptr;
    RequestBody* mBody = nullptr;
    std::string mHost;
    std::size_t mReadLimit = 0;
    int64_t mSent = 0;
    ResponseHeadReader mHeadReader;
    bool mStatusBeforeBody = false;  // the last status line came before the body was delivered
    bool mHeadOnly = false;
    std::unique_ptr<ContentDecoder> mDecoder;  // null: the body goes on as it came
    bool mNewConnection = false;
    int mSocketError = 0;           // why the last socket libcurl asked for could not be made
    std::vector<int> mSockets;      // open, made for libcurl
    int mExchangeSocket = -1;       // the one the running exchange speaks on; -1: not known
    int64_t mReceivedBefore = 0;    // what had come on it before the request went out
    int64_t mAnswerBytes = 0;       // what came after, once it is closed
    bool mPlainConnection = false;  // no TLS: what comes is the answer's bytes as they are
    Outcome mStopped;
    std::exception_ptr mFailure;
    int mTimeoutSeconds = 0;
    int64_t mMoved = -1;
    std::chrono::steady_clock::time_point mLastMove;
};

}  // namespace IPWorksKit
