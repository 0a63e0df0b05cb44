#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>
#include <vector>

namespace httptest {

struct Reply {
    std::string statusLine;                                   // without CR LF
    std::vector<std::pair<std::string, std::string>> fields;  // in the order received
    std::string body;

    // The value of the one field with that name (exact case); "<absent>" or "<repeated>" otherwise.
    std::string Field(const std::string& name) const;
    std::vector<std::string> FieldNames() const;
};

// One client connection to 127.0.0.1.
class Connection {
public:
    explicit Connection(unsigned short port);
    void Send(const std::string& bytes);
    // Reads one reply: the head, then Content-Length bytes (or up to the end of the stream).
    Reply Read();
    // True when the server has closed the connection (no further bytes arrive).
    bool ClosedByServer();

private:
    boost::asio::io_context mContext;
    boost::asio::ip::tcp::socket mSocket;
    std::string mPending;
};

// A request with Host "127.0.0.1:port" unless the extra fields bring their own Host.
std::string MakeRequest(const std::string& method, const std::string& path, unsigned short port,
                        const std::string& extraFields = "", const std::string& body = "");

Reply Exchange(unsigned short port, const std::string& request);

// Listening sockets that keep ports taken.
class PortBlocker {
public:
    // Finds `count` consecutive free ports on 127.0.0.1 and takes them all.
    explicit PortBlocker(int count);
    unsigned short First() const { return mFirst; }
    void Release(int index);

private:
    boost::asio::io_context mContext;
    std::vector<std::unique_ptr<boost::asio::ip::tcp::acceptor>> mAcceptors;
    unsigned short mFirst = 0;
};

}  // namespace httptest
