// A small server for load tests: GET /ping answers {"status":true} from the worker pool, as the
// helper's routes do. Prints "listening on <port>" and serves until SIGINT or SIGTERM.
//   bench_httpserver_server [port]   (0 or nothing: the system chooses)

#include "httpserver/engine/Server.h"
#include "httpserver/server/ThreadPool.h"

#include <pthread.h>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

using Engine = SimpleWeb::Server<SimpleWeb::HTTP>;

void answer_ping(const std::shared_ptr<Engine::Response>& response)
{
    static const std::string body = "{\"status\":true}";
    response->write(200, body, {{"Content-Type", "application/json"}});
}

}  // namespace

int main(int argc, char** argv)
{
    // Signals go to the waiting thread below, not to the I/O or worker threads.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    ThreadPool pool(6, 4096);
    pool.Start();
    Engine engine;
    engine.config.address = "127.0.0.1";
    engine.config.port = static_cast<unsigned short>(argc > 1 ? std::atoi(argv[1]) : 0);
    engine.routes["^/ping$"]["GET"] = [&pool](std::shared_ptr<Engine::Response> response,
                                              std::shared_ptr<Engine::Request>) {
        if (!pool.Enqueue([response] { answer_ping(response); }))
            response->write(503);
    };

    std::thread waiter([&engine, &stop_signals] {
        int received = 0;
        sigwait(&stop_signals, &received);
        engine.stop();
    });
    int status = 0;
    try {
        engine.start([](unsigned short port) { std::cout << "listening on " << port << std::endl; });
    } catch (const std::exception& error) {
        std::cerr << "cannot listen: " << error.what() << std::endl;
        pthread_kill(waiter.native_handle(), SIGTERM);
        status = 1;
    }
    pool.Stop(true);
    waiter.join();
    return status;
}
