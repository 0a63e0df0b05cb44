/*
 * A small blocking HTTP/1.1 client over a loopback TCP socket, for tests that talk to a server
 * byte by byte. A Client keeps every byte it has received in mReceived; PeekHead waits for the
 * blank line that ends a head and parses it without consuming anything, then Read or ReadStreamed
 * removes that head and its body and leaves any later bytes for the next call. A body's length
 * comes from Content-Length, else from the end of the connection. ReceiveMore is the one place
 * that reads the socket, through the overridable Receive, and sets mEnded only on a real end, so a
 * 60 s timeout can be told apart from a close.
 */
#include "testing/HttpTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace httptest {

namespace {

// The value of a "Content-Length" field in a head, found in any letter case; -1 without one.
long long ContentLength(const std::string& head)
{
    // Lowered so that "Content-Length", "content-length" and "CONTENT-LENGTH" all match the one
    // name below.
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // The leading CR LF keeps the match at the start of a field line; the status line comes first,
    // so every field follows a CR LF.
    const std::string name = "\r\ncontent-length:";
    const std::size_t field = lower.find(name);
    // std::stoll skips the blanks after the colon and stops at the CR, so "...\r\nContent-Length:
    // 12\r\n..." gives 12.
    return field == std::string::npos ? -1 : std::stoll(lower.substr(field + name.size()));
}

// Status line and fields of a head without its blank line.
void ParseHead(const std::string& head, Reply& reply)
{
    std::size_t lineStart = 0;
    bool first = true;
    // The last line has no CR LF after it and ends at head.size(); lineStart then passes the size
    // and the loop ends.
    while (lineStart <= head.size()) {
        std::size_t lineEnd = head.find("\r\n", lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = head.size();
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        if (first) {
            reply.statusLine = line;
        } else {
            // A line without ": " becomes a field whose name is the whole line and whose value is
            // empty.
            const std::size_t colon = line.find(": ");
            reply.fields.emplace_back(line.substr(0, colon),
                                      colon == std::string::npos ? "" : line.substr(colon + 2));
        }
        first = false;
        lineStart = lineEnd + 2;
    }
}

}  // namespace

std::string Reply::Field(const std::string& name) const
{
    // The last match is kept, but any second match turns the answer into "<repeated>", so a test
    // sees duplicates instead of one of them.
    std::string found = "<absent>";
    int count = 0;
    for (const auto& field : fields)
        if (field.first == name) {
            found = field.second;
            ++count;
        }
    return count > 1 ? "<repeated>" : found;
}

std::vector<std::string> Reply::FieldNames() const
{
    std::vector<std::string> names;
    for (const auto& field : fields)
        names.push_back(field.first);
    return names;
}

Client::Client(unsigned short port)
{
    // When no bytes arrive in time, recv fails instead of blocking forever; ReceiveMore then
    // returns false without setting mEnded.
    mSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Long enough for an answer that comes after a slow transfer on a busy machine; only a test that
    // fails waits for it.
    timeval timeout{60, 0};
    ::setsockopt(mSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // Without Nagle's delay a short request goes out at once instead of waiting for more bytes.
    int one = 1;
    ::setsockopt(mSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the socket is closed here, because the destructor never runs for a constructor
    // that throws.
    if (::connect(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(mSocket);
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
}

Client::~Client()
{
    ::close(mSocket);
}

long Client::Transmit(const char* bytes, std::size_t size)
{
    return ::send(mSocket, bytes, size, MSG_NOSIGNAL);
}

long Client::Receive(char* bytes, std::size_t size)
{
    const ssize_t n = ::recv(mSocket, bytes, size, 0);
    // A reset counts as the end of the connection, so a server that drops it abruptly looks the
    // same to the readers as one that closes it.
    if (n < 0 && errno == ECONNRESET)
        return 0;
    return n;
}

void Client::Send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const long n = Transmit(bytes.data() + sent, bytes.size() - sent);
        // Stops quietly when a send fails; the following read shows what the server made of the
        // bytes that did go.
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

bool Client::ReceiveMore()
{
    // Once the end is seen it stays seen, and no further recv is tried.
    if (mEnded)
        return false;
    char chunk[65536];
    const long n = Receive(chunk, sizeof chunk);
    if (n > 0) {
        mReceived.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    // Only a real end sets mEnded; a timeout or another error returns false and leaves it unset,
    // so a later call reads again.
    if (n == 0)
        mEnded = true;
    return false;
}

// The next reply's head, left among the received bytes (its text is the head); empty when none comes.
Reply Client::PeekHead()
{
    std::size_t headEnd;
    while ((headEnd = mReceived.find("\r\n\r\n")) == std::string::npos)
        if (!ReceiveMore())
            return Reply();
    Reply reply;
    ParseHead(mReceived.substr(0, headEnd), reply);
    // The text includes the blank line, so its size is where the body starts in mReceived; Read
    // and ReadStreamed rely on that.
    reply.text = mReceived.substr(0, headEnd + 4);
    return reply;
}

Reply Client::ReadStreamed(const std::function<void(const char*, std::size_t)>& onBody,
                           std::uint64_t& bodySize)
{
    bodySize = 0;
    Reply reply = PeekHead();
    if (reply.text.empty())
        return reply;
    mReceived.erase(0, reply.text.size());
    const long long length = ContentLength(reply.text);
    // Without a length the limit cannot be reached, and the loop runs until ReceiveMore fails at
    // the end or on a timeout.
    const std::uint64_t wanted = length < 0 ? UINT64_MAX : static_cast<std::uint64_t>(length);
    while (bodySize < wanted) {
        if (mReceived.empty() && !ReceiveMore())
            break;
        // Hands over no more than the body still owed: with 10 bytes wanted, 4 already passed and
        // 20 buffered, the piece is 6 and the other 14 stay for the next reply.
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(mReceived.size(), wanted - bodySize));
        onBody(mReceived.data(), piece);
        bodySize += piece;
        mReceived.erase(0, piece);
    }
    return reply;
}

Reply Client::Read()
{
    Reply reply = PeekHead();
    if (reply.text.empty())
        return reply;
    const std::size_t headEnd = reply.text.size();
    const long long length = ContentLength(reply.text);
    if (length < 0) {
        // Without a length the body is whatever arrives until the close; stopping on a timeout
        // instead gives an empty reply.
        while (ReceiveMore()) {
        }
        if (!mEnded)
            return Reply();
    }
    const std::size_t size = length < 0 ? mReceived.size() - headEnd : static_cast<std::size_t>(length);
    // With Content-Length 5 and a 38-byte head, this waits until 43 bytes are buffered; bytes
    // after them stay in mReceived.
    while (mReceived.size() < headEnd + size)
        if (!ReceiveMore())
            return Reply();
    reply.text = mReceived.substr(0, headEnd + size);
    reply.body = reply.text.substr(headEnd);
    mReceived.erase(0, headEnd + size);
    return reply;
}

bool Client::ClosedByServer()
{
    // Keeps appending what arrives to mReceived until the end or a timeout; false means a timeout,
    // not a close.
    while (ReceiveMore()) {
    }
    return mEnded;
}

std::string Client::ReadUntilClosed()
{
    ClosedByServer();
    std::string rest;
    // Swapping hands over the buffer and leaves mReceived empty.
    rest.swap(mReceived);
    return rest;
}

std::string MakeRequest(const std::string& method, const std::string& path, unsigned short port,
                        const std::string& extraFields, const std::string& body)
{
    std::string request = method + " " + path + " HTTP/1.1\r\n";
    // The check is case-sensitive: a "host:" in extraFields still gets a second Host field.
    if (extraFields.find("Host:") == std::string::npos)
        request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    request += extraFields;
    // An empty body gets no Content-Length field at all, not "0".
    if (!body.empty())
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return request + "\r\n" + body;
}

Reply Exchange(unsigned short port, const std::string& request)
{
    // The connection closes when this function returns, after the one reply has been read.
    Client client(port);
    client.Send(request);
    return client.Read();
}

}  // namespace httptest
