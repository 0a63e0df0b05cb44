#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace httptest {

struct Reply {
    std::string text;                                         // head and body as received
    std::string statusLine;                                   // without CR LF
    std::vector<std::pair<std::string, std::string>> fields;  // in the order received
    std::string body;

    // The value of the one field with that name (exact case); "<absent>" or "<repeated>" otherwise.
    std::string Field(const std::string& name) const;
    std::vector<std::string> FieldNames() const;
};

// One blocking client connection to 127.0.0.1; a read gives up after 60 s without a byte.
class Client {
public:
    // Throws std::runtime_error when nothing listens on the port.
    explicit Client(unsigned short port);
    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void Send(const std::string& bytes);
    // One reply: the head, then "Content-Length" bytes (the field in any letter case) or, without
    // that field, everything up to the end of the connection. Empty when the connection ends first.
    Reply Read();
    // True when the server closed the connection; bytes still arriving are dropped.
    bool ClosedByServer();
    // Everything not read yet, up to the end of the connection.
    std::string ReadUntilClosed();
    // One reply whose body is handed to onBody piece by piece as it arrives instead of being kept
    // (up to "Content-Length" bytes, or to the end of the connection). The reply's body stays empty;
    // bodySize counts what arrived.
    Reply ReadStreamed(const std::function<void(const char*, std::size_t)>& onBody, std::uint64_t& bodySize);

protected:
    // The connection's own bytes: the count moved, 0 at the end of the connection, -1 when nothing
    // came in time (or the bytes could not go).
    virtual long Transmit(const char* bytes, std::size_t size);
    virtual long Receive(char* bytes, std::size_t size);
    int Socket() const { return mSocket; }

private:
    bool ReceiveMore();
    Reply PeekHead();

    int mSocket = -1;
    std::string mReceived;
    bool mEnded = false;
};

// A request with Host "127.0.0.1:port" unless the extra fields bring their own Host.
std::string MakeRequest(const std::string& method, const std::string& path, unsigned short port,
                        const std::string& extraFields = "", const std::string& body = "");

// Sends the request on a new connection and reads one reply.
Reply Exchange(unsigned short port, const std::string& request);

}  // namespace httptest
