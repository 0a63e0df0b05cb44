#include "EngineHarness.h"

#include <algorithm>
#include <future>

namespace engine_test {

RunningEngine::RunningEngine(const std::function<void(Engine&)>& setup)
{
    engine.config.port = 0;
    engine.config.address = "127.0.0.1";
    engine.error_handler = [this](RequestPtr, const boost::system::error_code& ec,
                                  const std::string& detail) {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back({ec, detail});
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

bool RunningEngine::wait_for_error(const boost::system::error_code& expected, std::chrono::seconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return std::any_of(reports_.begin(), reports_.end(),
                           [&](const Report& report) { return report.code == expected; });
    });
}

std::string RunningEngine::detail_of(const boost::system::error_code& reported)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Report& report : reports_)
        if (report.code == reported)
            return report.detail;
    return "<not reported>";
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

}  // namespace engine_test
