#pragma once

#include "httpserver/engine/Server.h"
#include "httpserver/tests/HttpTestClient.h"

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
using httptest::Client;

// An engine serving 127.0.0.1 on a system-chosen port from its own thread; errors are recorded.
class RunningEngine {
public:
    explicit RunningEngine(const std::function<void(Engine&)>& setup = nullptr);
    ~RunningEngine();

    unsigned short port() const { return port_; }
    // Waits until the error handler heard this error; true when it did.
    bool wait_for_error(const boost::system::error_code& expected,
                        std::chrono::seconds timeout = std::chrono::seconds(5));
    // The detail that came with the first report of this error ("<not reported>" when none came).
    std::string detail_of(const boost::system::error_code& reported);

    Engine engine;

private:
    struct Report {
        boost::system::error_code code;
        std::string detail;
    };

    std::thread thread_;
    unsigned short port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
};

// Answers 200 with the request as text: one "name=value" line per part, fields sorted.
void echo_request(const ResponsePtr& response, const RequestPtr& request);

}  // namespace engine_test
