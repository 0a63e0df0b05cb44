#pragma once

#include "httpserver/Server.h"

#include <boost/system/error_code.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine_test {

using Engine = SimpleWeb::Server<SimpleWeb::HTTP>;
using ResponsePtr = std::shared_ptr<Engine::Response>;
using RequestPtr = std::shared_ptr<Engine::Request>;

// An engine serving 127.0.0.1 on a system-chosen port from its own thread; errors are recorded.
class RunningEngine {
public:
    explicit RunningEngine(const std::function<void(Engine&)>& setup = nullptr);
    ~RunningEngine();

    unsigned short port() const { return port_; }
    // Waits until the error handler heard this error value.
    bool wait_for_error(int value, std::chrono::seconds timeout = std::chrono::seconds(5));
    std::vector<boost::system::error_code> errors();

    Engine engine;

private:
    std::thread thread_;
    unsigned short port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<boost::system::error_code> errors_;
};

// A blocking client socket with a short receive time-out.
class RawClient {
public:
    explicit RawClient(unsigned short port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void send(const std::string& bytes);
    // One reply (head and a body framed by its length); empty when the connection ended first.
    std::string read_reply();
    // True when the server closed the connection (before the receive time-out ran out).
    bool closed_by_server();
    // Everything not read yet, up to the end of the connection.
    std::string read_until_closed();

private:
    bool receive_more();

    int fd_ = -1;
    std::string received_;
    bool ended_ = false;
};

// Answers 200 with the request as text: one "name=value" line per part, fields sorted.
void echo_request(const ResponsePtr& response, const RequestPtr& request);

// The body of a reply.
std::string reply_body(const std::string& reply);

}  // namespace engine_test
