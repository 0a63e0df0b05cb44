#include "EngineHarness.h"

#include <gtest/gtest.h>

namespace engine_test {
namespace {

TEST(Engine, AnswersARouteAndKeepsTheConnection)
{
    RunningEngine running([](Engine& engine) { engine.routes["^/hello$"]["GET"] = echo_request; });
    Client client(running.port());
    for (int i = 0; i < 2; ++i) {
        client.Send("GET /hello?x=1 HTTP/1.1\r\nHost: a\r\n\r\n");
        const httptest::Reply reply = client.Read();
        EXPECT_EQ(reply.text.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply.text;
        EXPECT_EQ(reply.body, "method=GET\npath=/hello\nquery=x=1\nversion=1.1\nbody=\n");
    }
}

TEST(Engine, WriteFormsProduceTheStatusLineAndLength)
{
    struct Case {
        std::function<void(const ResponsePtr&)> write;
        std::string expected;
    };
    const Case cases[] = {
        {[](const ResponsePtr& r) { r->write(200, "abc", 3); },
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"},
        {[](const ResponsePtr& r) { r->write(299); }, "HTTP/1.1 \r\nContent-Length: 0\r\n\r\n"},
        {[](const ResponsePtr& r) {
             r->write(204, "", {{"content-length", "0"}});
         },
         "HTTP/1.1 204 No Content\r\ncontent-length: 0\r\n\r\n"},
        {[](const ResponsePtr& r) { r->write(413); },
         "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        RunningEngine running([&c](Engine& engine) {
            engine.routes["^/$"]["GET"] = [&c](const ResponsePtr& response, const RequestPtr&) {
                c.write(response);
            };
        });
        Client client(running.port());
        client.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
        EXPECT_EQ(client.Read().text, c.expected);
    }
}

}  // namespace
}  // namespace engine_test
