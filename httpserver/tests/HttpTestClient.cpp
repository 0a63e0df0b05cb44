#include "HttpTestClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <random>
#include <stdexcept>

namespace httptest {

namespace asio = boost::asio;
using asio::ip::tcp;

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

Connection::Connection(unsigned short port) : mSocket(mContext)
{
    mSocket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
}

void Connection::Send(const std::string& bytes)
{
    asio::write(mSocket, asio::buffer(bytes));
}

Reply Connection::Read()
{
    auto fill = [this] {
        char chunk[4096];
        boost::system::error_code error;
        const std::size_t n = mSocket.read_some(asio::buffer(chunk), error);
        mPending.append(chunk, n);
        return n > 0;
    };
    std::size_t headEnd;
    while ((headEnd = mPending.find("\r\n\r\n")) == std::string::npos)
        if (!fill())
            throw std::runtime_error("connection ended before a reply head: '" + mPending + "'");
    Reply reply;
    const std::string head = mPending.substr(0, headEnd);
    mPending.erase(0, headEnd + 4);
    std::size_t lineStart = 0;
    bool first = true;
    while (lineStart <= head.size()) {
        std::size_t lineEnd = head.find("\r\n", lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = head.size();
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        if (first)
            reply.statusLine = line;
        else {
            const std::size_t colon = line.find(": ");
            reply.fields.emplace_back(line.substr(0, colon),
                                      colon == std::string::npos ? "" : line.substr(colon + 2));
        }
        first = false;
        lineStart = lineEnd + 2;
    }
    const std::string length = reply.Field("Content-Length");
    if (length == "<absent>") {
        while (fill()) {
        }
        reply.body.swap(mPending);
        return reply;
    }
    const std::size_t size = std::stoul(length);
    while (mPending.size() < size)
        if (!fill())
            break;
    reply.body = mPending.substr(0, size);
    mPending.erase(0, reply.body.size());
    return reply;
}

bool Connection::ClosedByServer()
{
    char byte;
    boost::system::error_code error;
    const std::size_t n = mSocket.read_some(asio::buffer(&byte, 1), error);
    return n == 0 && error;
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
    Connection connection(port);
    connection.Send(request);
    return connection.Read();
}

PortBlocker::PortBlocker(int count)
{
    // Below the ephemeral range: client connections (and their TIME-WAIT entries) never sit there.
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(20000, 32000 - count);
    for (int attempt = 0; attempt < 200 && mAcceptors.empty(); ++attempt) {
        const int base = pick(random);
        std::vector<std::unique_ptr<tcp::acceptor>> taken;
        boost::system::error_code error;
        for (int i = 0; i < count && !error; ++i) {
            auto acceptor = std::make_unique<tcp::acceptor>(mContext);
            acceptor->open(tcp::v4());
            acceptor->bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), base + i), error);
            if (!error)
                acceptor->listen(asio::socket_base::max_listen_connections, error);
            taken.push_back(std::move(acceptor));
        }
        if (!error) {
            mAcceptors = std::move(taken);
            mFirst = static_cast<unsigned short>(base);
        }
    }
    if (mAcceptors.empty())
        throw std::runtime_error("no free range of ports");
}

void PortBlocker::Release(int index)
{
    mAcceptors.at(index)->close();
}

}  // namespace httptest
