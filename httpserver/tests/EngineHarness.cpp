#include "EngineHarness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <algorithm>
#include <future>
#include <stdexcept>

namespace engine_test {

RunningEngine::RunningEngine(const std::function<void(Engine&)>& setup)
{
    engine.config.port = 0;
    engine.config.address = "127.0.0.1";
    engine.error_handler = [this](RequestPtr, const boost::system::error_code& ec) {
        std::lock_guard<std::mutex> lock(mutex_);
        errors_.push_back(ec);
        changed_.notify_all();
    };
    if (setup)
        setup(engine);
    std::promise<unsigned short> listening;
    auto bound = listening.get_future();
    thread_ = std::thread([this, &listening] {
        engine.start([&listening](unsigned short port) { listening.set_value(port); });
    });
    port_ = bound.get();
}

RunningEngine::~RunningEngine()
{
    engine.stop();
    thread_.join();
}

bool RunningEngine::wait_for_error(int value, std::chrono::seconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return std::any_of(errors_.begin(), errors_.end(),
                           [&](const auto& ec) { return ec.value() == value; });
    });
}

std::vector<boost::system::error_code> RunningEngine::errors()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
}

RawClient::RawClient(unsigned short port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect to the engine");
}

RawClient::~RawClient()
{
    ::close(fd_);
}

void RawClient::send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

bool RawClient::receive_more()
{
    if (ended_)
        return false;
    char chunk[4096];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
        received_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    if (n == 0 || errno == ECONNRESET)
        ended_ = true;
    return false;
}

std::string RawClient::read_reply()
{
    std::size_t head_end;
    while ((head_end = received_.find("\r\n\r\n")) == std::string::npos) {
        if (!receive_more())
            return std::string();
    }
    head_end += 4;
    std::string head = received_.substr(0, head_end);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    std::size_t length = 0;
    const std::size_t field = head.find("\r\ncontent-length:");
    if (field != std::string::npos)
        length = std::stoul(head.substr(field + 17));
    while (received_.size() < head_end + length) {
        if (!receive_more())
            return std::string();
    }
    std::string reply = received_.substr(0, head_end + length);
    received_.erase(0, head_end + length);
    return reply;
}

bool RawClient::closed_by_server()
{
    while (receive_more()) {
    }
    return ended_;
}

std::string RawClient::read_until_closed()
{
    closed_by_server();
    std::string rest;
    rest.swap(received_);
    return rest;
}

void echo_request(const ResponsePtr& response, const RequestPtr& request)
{
    std::vector<std::string> fields;
    for (const auto& field : request->header)
        fields.push_back("field " + field.first + "=" + field.second + "\n");
    std::sort(fields.begin(), fields.end());
    std::string text = "method=" + request->method + "\npath=" + request->path
                       + "\nquery=" + request->query_string + "\nversion=" + request->protocol_version
                       + "\nbody=" + request->content->ReadAll() + "\n";
    for (const auto& field : fields)
        text += field;
    response->write(200, text);
}

std::string reply_body(const std::string& reply)
{
    const std::size_t head_end = reply.find("\r\n\r\n");
    return head_end == std::string::npos ? std::string() : reply.substr(head_end + 4);
}

}  // namespace engine_test
