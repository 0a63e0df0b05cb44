#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace engine_test {
namespace {

// Once a queued part fails, it and every part behind it hear the error and nothing more is written.
TEST(EngineReplies, FailedPartFailsThePartsBehindIt)
{
    std::mutex mutex;
    std::vector<std::string> heard;
    auto record = [&mutex, &heard](const std::string& part, const boost::system::error_code& ec) {
        std::lock_guard<std::mutex> lock(mutex);
        heard.push_back(part + (ec ? " failed" : " sent"));
    };
    RunningEngine running([&](Engine& engine) {
        engine.routes["^/$"]["GET"] = [&](const ResponsePtr& response, const RequestPtr& request) {
            *response << "HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\nfirst";
            // The first part's completion comes before the second part's write: the connection
            // closes in between.
            response->send([&record, request](const boost::system::error_code& ec) {
                record("first", ec);
                if (auto connection = request->connection.lock())
                    connection->close();
            });
            *response << "second";
            response->send([&record](const boost::system::error_code& ec) { record("second", ec); });
            *response << "third";
            response->send([&record, response](const boost::system::error_code& ec) { record("third", ec); });
        };
    });
    Client client(running.port());
    client.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(client.ReadUntilClosed(), "HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\nfirst");
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (heard.size() >= 3)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(heard, (std::vector<std::string>{"first sent", "second failed", "third failed"}));
}

}  // namespace
}  // namespace engine_test
