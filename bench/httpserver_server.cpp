// Our side of the load comparison: one local server set up as Travok_Helper sets up its own
// (127.0.0.1, a worker pool of 6 with a queue of 4096, the helper's route table), whose ping route
// renders {"status":true,"version":"4.6"} once and answers on the I/O thread, as the helper's does;
// the other routes answer the same from the pool.
// Prints "listening on <port>" and serves until SIGINT or SIGTERM.
//   bench_httpserver_server [port [io-threads]]   (port 0 or nothing: a free port is chosen)

#include "httpserver/server/BaseHTTPServerImpl.h"
#include "httpserver/server/TravokHTTPServer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <QVariantMap>

#include <pthread.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

using Server = TravokHTTPServer<SimpleWeb::HTTP>;

class PingRoutes : public BaseHTTPServerImpl<SimpleWeb::HTTP> {
public:
    void AssignRequestHandlers(Server& server) override
    {
        BaseHTTPServerImpl::AssignRequestHandlers(server);
        const struct {
            const char* name;
            const char* method;
        } routes[] = {{"editJob", "POST"},   {"cancelEditJob", "POST"}, {"replaceJob", "POST"},
                      {"replaceJob", "PUT"}, {"jobInEdit", "GET"},      {"defaultApp", "GET"},
                      {"selectJob", "GET"},  {"selectJob", "DELETE"},   {"submitJob", "POST"},
                      {"progress", "GET"}};
        for (const char* method : {"POST", "GET"})
            server.AssignImmediateRequestHandler(CreateRequestPath("ping", 1), method,
                                                 [](Server&, ResponsePtr response, RequestPtr request) {
                                                     Ping(std::move(response), std::move(request));
                                                 });
        for (const auto& route : routes)
            server.AssignPooledRequestHandler(CreateRequestPath(route.name, 1), route.method, &Ping, false);
        server.AssignPooledRequestHandler(
            CreateRequestPath("exit", 1), "POST",
            [&server](ResponsePtr response, RequestPtr request) {
                StopServer(server, std::move(response), std::move(request));
            },
            false);
    }

private:
    static void Ping(ResponsePtr response, RequestPtr)
    {
        static const std::string json =
            VariantMapToJson({{kStatusKey, true}, {"version", QStringLiteral("%1.%2").arg(4).arg(6)}},
                             QJsonDocument::Compact)
                .toStdString();
        SendResponse(response, 200, json, {{"Content-Type", "application/json"}});
    }
};

unsigned short FreePort()
{
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor probe(
        context, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    return probe.local_endpoint().port();
}

bool Answers(unsigned short port)
{
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    boost::system::error_code ec;
    socket.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv)
{
    // Signals go to the waiting thread below, not to the I/O or worker threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    unsigned short port = static_cast<unsigned short>(argc > 1 ? std::atoi(argv[1]) : 0);
    if (port == 0)
        port = FreePort();
    TravokHTTPServerConfig<SimpleWeb::HTTP> config(nullptr);
    config.mPort = port;
    config.mImpl = std::make_shared<PingRoutes>();
    config.mIOThreads = argc > 2 ? std::atoi(argv[2]) : 1;
    config.mWorkerThreads = 6;
    config.mMaxQueueSize = 4096;
    config.mIdleTimeout = 5;
    config.mContentTimeout = 3600;
    config.mLocalhostOnly = true;
    Server server(std::move(config));

    std::atomic<int> status{0};
    std::thread serving([&server, &status] {
        try {
            server.Run();
        } catch (const std::exception& error) {
            std::cerr << "cannot serve: " << error.what() << std::endl;
            status = 1;
        }
    });
    for (int attempt = 0; attempt < 100 && status == 0 && !Answers(port); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (status == 0) {
        std::cout << "listening on " << port << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
    }
    server.Stop();
    serving.join();
    return status.load();
}
