#include "httpserver/tests/HttpTestClient.h"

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
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const std::string name = "\r\ncontent-length:";
    const std::size_t field = lower.find(name);
    return field == std::string::npos ? -1 : std::stoll(lower.substr(field + name.size()));
}

// Status line and fields of a head without its blank line.
void ParseHead(const std::string& head, Reply& reply)
{
    std::size_t lineStart = 0;
    bool first = true;
    while (lineStart <= head.size()) {
        std::size_t lineEnd = head.find("\r\n", lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = head.size();
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        if (first) {
            reply.statusLine = line;
        } else {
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
    mSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval timeout{10, 0};
    ::setsockopt(mSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int one = 1;
    ::setsockopt(mSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(mSocket);
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
}

Client::~Client()
{
    ::close(mSocket);
}

void Client::Send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(mSocket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

bool Client::ReceiveMore()
{
    if (mEnded)
        return false;
    char chunk[4096];
    const ssize_t n = ::recv(mSocket, chunk, sizeof chunk, 0);
    if (n > 0) {
        mReceived.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    if (n == 0 || errno == ECONNRESET)
        mEnded = true;
    return false;
}

Reply Client::Read()
{
    std::size_t headEnd;
    while ((headEnd = mReceived.find("\r\n\r\n")) == std::string::npos)
        if (!ReceiveMore())
            return Reply();
    Reply reply;
    ParseHead(mReceived.substr(0, headEnd), reply);
    headEnd += 4;
    const long long length = ContentLength(mReceived.substr(0, headEnd));
    if (length < 0) {
        while (ReceiveMore()) {
        }
        if (!mEnded)
            return Reply();
    }
    const std::size_t size = length < 0 ? mReceived.size() - headEnd : static_cast<std::size_t>(length);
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
    while (ReceiveMore()) {
    }
    return mEnded;
}

std::string Client::ReadUntilClosed()
{
    ClosedByServer();
    std::string rest;
    rest.swap(mReceived);
    return rest;
}

std::string MakeRequest(const std::string& method, const std::string& path, unsigned short port,
                        const std::string& extraFields, const std::string& body)
{
    std::string request = method + " " + path + " HTTP/1.1\r\n";
    if (extraFields.find("Host:") == std::string::npos)
        request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    request += extraFields;
    if (!body.empty())
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return request + "\r\n" + body;
}

Reply Exchange(unsigned short port, const std::string& request)
{
    Client client(port);
    client.Send(request);
    return client.Read();
}

}  // namespace httptest
