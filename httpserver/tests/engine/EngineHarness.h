#pragma once

#include "httpserver/engine/Server.h"
#include "testing/HttpTestClient.h"

#include <boost/system/error_code.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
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

// What an engine's error handler heard.
class ReportedErrors {
public:
    // Waits until the error handler heard this error; true when it did.
    bool wait_for_error(const boost::system::error_code& expected,
                        std::chrono::seconds timeout = std::chrono::seconds(5));
    // Waits until the error handler heard an error that passes the test; true when it did.
    bool wait_for_error(const std::function<bool(const boost::system::error_code&)>& matches,
                        std::chrono::seconds timeout = std::chrono::seconds(5));
    // The detail that came with the first report of this error ("<not reported>" when none came).
    std::string detail_of(const boost::system::error_code& reported);

protected:
    void record(const boost::system::error_code& ec, const std::string& detail);

private:
    struct Report {
        boost::system::error_code code;
        std::string detail;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
};

// An engine serving 127.0.0.1 on a system-chosen port from its own thread; errors are recorded.
// EngineArgs go to the engine's constructor.
template <class EngineType>
class BasicRunningEngine : public ReportedErrors {
public:
    template <class... EngineArgs>
    explicit BasicRunningEngine(const std::function<void(EngineType&)>& setup = nullptr, EngineArgs&&... args)
        : engine(std::forward<EngineArgs>(args)...)
    {
        engine.config.port = 0;
        engine.config.address = "127.0.0.1";
        engine.error_handler = [this](std::shared_ptr<typename EngineType::Request>,
                                      const boost::system::error_code& ec,
                                      const std::string& detail) { record(ec, detail); };
        if (setup)
            setup(engine);
        std::promise<unsigned short> listening;
        auto bound = listening.get_future();
        thread_ = std::thread([this, &listening] {
            engine.start([&listening](unsigned short port) { listening.set_value(port); });
        });
        port_ = bound.get();
    }

    ~BasicRunningEngine()
    {
        engine.stop();
        thread_.join();
    }

    unsigned short port() const { return port_; }

    EngineType engine;

private:
    std::thread thread_;
    unsigned short port_ = 0;
};

using RunningEngine = BasicRunningEngine<Engine>;

// Answers 200 with the request as text: one "name=value" line per part, fields sorted; the field
// "Host" (as the tests spell it), which every HTTP/1.1 request carries, is left out.
void echo_request(const ResponsePtr& response, const RequestPtr& request);

}  // namespace engine_test
