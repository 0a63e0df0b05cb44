/*
 * Runs the engine end to end over a real local connection. Each test configures routes inside the
 * setup lambda given to a RunningEngine, sends raw HTTP text through a Client, and compares the
 * exact reply bytes or body. For failures, it also checks the error the engine reported. Routes
 * are looked up by pattern text and then by method, and fallback routes by method alone. File
 * routes make request bodies spool to numbered files in the configured temporary folder. The
 * EngineFileRoutes fixture shares its folder and its list of seen paths with the handler, and the
 * engine has to be destroyed before the test can check that those files are gone.
 */
#include "EngineHarness.h"

#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <boost/asio/write.hpp>

#include <sys/stat.h>
#include <atomic>
#include <fstream>

namespace engine_test {
namespace {

// The text is captured by value, so the returned handler keeps its own copy after this call
// returns.
Engine::Handler answer(const std::string& text)
{
    return [text](const ResponsePtr& response, const RequestPtr&) { response->write(200, text); };
}

// "GET /xa" is expected to get "wide" even though "^/xa$" matches it exactly. In text order
// "^/x.*$" sorts before "^/xa$" because '.' is below 'a', so the first matching pattern in that
// order wins.
TEST(EngineRouting, PatternTextOrderThenMethodThenFallback)
{
    RunningEngine running([](Engine& engine) {
        engine.routes["^/xa$"]["GET"] = answer("exact");
        engine.routes["^/x.*$"]["GET"] = answer("wide");
        engine.routes["^/post$"]["POST"] = answer("posted");
        // Capture group 1 holds the digits, so "GET /item/42" is answered with "item 42", which is
        // 7 bytes.
        engine.routes["^/item/([0-9]+)$"]["GET"] = [](const ResponsePtr& response,
                                                      const RequestPtr& request) {
            response->write(200, "item " + request->route_match[1].str());
        };
        // The fallback covers GET only. "GET /post" has just a POST route and "GET /item/42/"
        // fails the closing '$', so both get this 404.
        engine.fallback_routes["GET"] = [](const ResponsePtr& response, const RequestPtr&) {
            response->write(404);
        };
    });
    // All cases share one connection. Each request carries "Content-Length: 0", so every reply
    // must leave the connection ready for the next request.
    const std::pair<std::string, std::string> cases[] = {
        {"GET /xa", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nwide"},
        {"GET /item/42", "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nitem 42"},
        {"POST /post", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nposted"},
        {"GET /post", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"},
        {"GET /item/42/", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"},
    };
    Client client(running.port());
    for (const auto& c : cases) {
        client.Send(c.first + " HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(client.Read().text, c.second) << c.first;
    }
    // DELETE has neither a route nor a fallback. The test expects a 501, then the server closing
    // the connection and reporting no_route.
    client.Send("DELETE /xa HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(client.Read().text, "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\n\r\n")
        << "no route and no fallback for the method";
    EXPECT_TRUE(client.ClosedByServer());
    EXPECT_TRUE(running.wait_for_error(SimpleWeb::error::no_route));
}

TEST(EngineRouting, PathThatNoRouteOfItsMethodTakesWithoutFallbackIsNotFound)
{
    // The engine has no POST fallback, so any POST path other than /post has nowhere to go.
    RunningEngine running([](Engine& engine) { engine.routes["^/post$"]["POST"] = answer("posted"); });
    Client client(running.port());
    // The 2-byte body "hi" is followed by a pipelined "GET /after". Because the server closes
    // after the 404, that second request is never answered.
    client.Send("POST /other HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\nhiGET /after HTTP/1.1\r\n\r\n");
    EXPECT_EQ(client.Read().text, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(client.ClosedByServer());
    EXPECT_TRUE(running.wait_for_error(SimpleWeb::error::no_route));
}

// Content-Length 16 is 5 + 6 + 5 for "first", "second" and "third", which are written into the
// response stream and sent in three parts.
TEST(EngineReplies, ReplySentInSeveralParts)
{
    std::atomic<int> completions{0};
    std::atomic<bool> failed{false};
    RunningEngine running([&](Engine& engine) {
        engine.routes["^/$"]["GET"] = [&](const ResponsePtr& response, const RequestPtr&) {
            *response << "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\nfirst";
            // Only the first and third sends have completion callbacks. Two requests each produce
            // two callbacks, which gives the 4 completions checked below.
            response->send([&](const boost::system::error_code& ec) {
                // An error_code converts to true when it holds an error, so a single failure keeps
                // failed set.
                failed = failed || ec;
                ++completions;
            });
            *response << "second";
            response->send();
            *response << "third";
            // Keep the response until its last part is out.
            response->send([&, response](const boost::system::error_code& ec) {
                failed = failed || ec;
                ++completions;
            });
        };
    });
    Client client(running.port());
    client.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(client.Read().text, "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\nfirstsecondthird");
    client.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    // A second request on the same connection shows the connection is still usable after a reply
    // sent in parts.
    EXPECT_EQ(client.Read().body, "firstsecondthird");
    // The last completion may still be on its way after the bytes arrived.
    for (int i = 0; i < 500 && completions < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above waits at most 500 × 10 ms, which is 5 s, before this check.
    EXPECT_EQ(completions, 4);
    EXPECT_FALSE(failed);
}

// The handler writes a reply and then throws. The test expects the written body to arrive anyway,
// and the exception's what() text to be recorded as the detail of handler_failed.
TEST(EngineReplies, HandlerThatThrowsStillSendsWhatItWrote)
{
    RunningEngine running([](Engine& engine) {
        engine.routes["^/$"]["GET"] = [](const ResponsePtr& response, const RequestPtr&) {
            response->write(200, "partial");
            throw std::runtime_error("handler failed");
        };
    });
    Client client(running.port());
    client.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(client.Read().body, "partial");
    EXPECT_TRUE(running.wait_for_error(SimpleWeb::error::handler_failed));
    EXPECT_EQ(running.detail_of(SimpleWeb::error::handler_failed), "handler failed");
}

// The /silent handler writes nothing. The /loud request sent right after it on the same connection
// must still be answered.
TEST(EngineReplies, HandlerThatWritesNothingLeavesTheConnectionOpen)
{
    RunningEngine running([](Engine& engine) {
        engine.routes["^/silent$"]["GET"] = [](const ResponsePtr&, const RequestPtr&) {};
        engine.routes["^/loud$"]["GET"] = answer("here");
    });
    Client client(running.port());
    client.Send("GET /silent HTTP/1.1\r\nHost: h\r\n\r\n");
    client.Send("GET /loud HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(client.Read().body, "here");
}

TEST(EngineRouting, HandlerSeesThePeerAddress)
{
    RunningEngine running([](Engine& engine) {
        engine.routes["^/$"]["GET"] = [](const ResponsePtr& response, const RequestPtr& request) {
            response->write(200, request->remote_endpoint().address().to_string());
        };
    });
    Client client(running.port());
    client.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(client.Read().body, "127.0.0.1");
}

TEST(EngineRouting, UpgradeRequestsGoToTheUpgradeHandlerWithTheSocket)
{
    RunningEngine running([](Engine& engine) {
        engine.routes["^.*$"]["GET"] = answer("routed");
        // The upgrade handler receives the socket itself, writes raw bytes and closes it, so no
        // HTTP reply is produced. The catch-all GET route is still expected to answer a plain
        // request on a new connection.
        engine.upgrade_handler = [](std::unique_ptr<SimpleWeb::HTTP>& socket, const RequestPtr& request) {
            const std::string reply = "upgraded to " + request->header.find("Upgrade")->second;
            // The error_code overloads of write and close report failures into this variable
            // instead of throwing.
            boost::system::error_code ignored;
            boost::asio::write(*socket, boost::asio::buffer(reply), ignored);
            socket->close(ignored);
        };
    });
    Client client(running.port());
    client.Send("GET / HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\n\r\n");
    EXPECT_EQ(client.ReadUntilClosed(), "upgraded to websocket");
    Client plain(running.port());
    plain.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(plain.Read().body, "routed");
}

class EngineFileRoutes : public ::testing::Test {
protected:
    void serve(std::size_t piece)
    {
        running = std::make_unique<RunningEngine>([this, piece](Engine& engine) {
            engine.config.temp_folder = folder.Path();
            engine.config.max_file_piece = piece;
            // Marking the POST /upload route in file_routes is what makes its bodies go to a
            // temporary file rather than memory.
            engine.file_routes["^/upload$"]["POST"] = true;
            engine.routes["^/upload$"]["POST"] = [this](const ResponsePtr& response,
                                                        const RequestPtr& request) {
                struct stat file;
                const std::string path = request->temp_file.path();
                const bool exists = ::stat(path.c_str(), &file) == 0;
                seen_paths.push_back(path);
                // Reading twice and comparing the results checks that ReadAll can be repeated
                // without losing the body.
                const std::string first = request->content->ReadAll();
                const std::string second = request->content->ReadAll();
                response->write(200, std::string(request->content->IsFile() ? "file " : "memory ")
                                         + std::to_string(request->content->GetSize()) + " " + first + " "
                                         + (first == second && exists ? "same" : "differs"));
            };
        });
    }

    travok::testing::TemporaryFolder folder;
    std::vector<std::string> seen_paths;
    std::unique_ptr<RunningEngine> running;
};

// With a piece size of 3, the 10-byte body arrives as "0123" and then, after a 20 ms pause,
// "456789", so the engine must resume reading across pieces. The chunked body 3 + 2 gives "abcde",
// which is 5 bytes. A POST with no length still gets a file, and its reply "file 0  same" has two
// spaces because the content is empty.
TEST_F(EngineFileRoutes, BodiesGoToNumberedFilesThatAreRemovedAfterwards)
{
    serve(3);
    Client client(running->port());
    client.Send("POST /upload HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n0123");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    client.Send("456789");
    EXPECT_EQ(client.Read().body, "file 10 0123456789 same");
    client.Send(
        "POST /upload HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: "
        "chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    EXPECT_EQ(client.Read().body, "file 5 abcde same");
    client.Send("POST /upload HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(client.Read().body, "file 0  same");
    // Named after the configured port (0 here: the system chose the port).
    const std::string prefix = folder.Path() + "/request0_";
    // The three requests got numbers 1, 2 and 3 in the order they arrived.
    ASSERT_EQ(seen_paths.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(seen_paths[i], prefix + std::to_string(i + 1));
    // Destroying the engine is what removes the files, so stat on every recorded path must fail
    // afterwards.
    running.reset();
    for (const auto& path : seen_paths) {
        struct stat file;
        EXPECT_NE(::stat(path.c_str(), &file), 0) << path;
    }
}

// The client announces 2 body bytes but sends none. With a piece size of 0, the server closes the
// connection and reports body_read_stalled.
TEST_F(EngineFileRoutes, PieceSizeZeroFailsTheRequestInsteadOfWaiting)
{
    serve(0);
    Client client(running->port());
    client.Send("POST /upload HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\n");
    EXPECT_TRUE(client.ClosedByServer());
    EXPECT_TRUE(running->wait_for_error(SimpleWeb::error::body_read_stalled));
}

// Pre-creating request0_1 makes the first generated name collide. The test expects
// body_file_failed with the exact message, and the file's content must be unchanged.
TEST_F(EngineFileRoutes, TakenNameFailsTheRequestAndLeavesTheEntryAlone)
{
    serve(1024);
    const std::string taken = folder.Path() + "/request0_1";
    std::ofstream(taken) << "keep me";
    Client client(running->port());
    client.Send("POST /upload HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\nhi");
    EXPECT_TRUE(client.ClosedByServer());
    EXPECT_TRUE(running->wait_for_error(SimpleWeb::error::body_file_failed));
    EXPECT_EQ(running->detail_of(SimpleWeb::error::body_file_failed),
              "Generated temp file path " + taken + " appears to be taken");
    std::ifstream kept(taken);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
}

}  // namespace
}  // namespace engine_test
