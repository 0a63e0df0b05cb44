// libFuzzer target: each input is what one client sends to a running engine over loopback,
// after which the client half-closes and reads until the engine closes the connection.

#include "httpserver/engine/QueryString.h"
#include "httpserver/engine/Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

namespace {

using Engine = SimpleWeb::Server<SimpleWeb::HTTP>;

void echo(const std::shared_ptr<Engine::Response>& response, const std::shared_ptr<Engine::Request>& request)
{
    std::string text = request->method + " " + request->path + " " + request->content->ReadAll();
    for (const auto& entry : SimpleWeb::parse_query(request->query_string))
        text += " " + entry.first + "=" + entry.second;
    response->write(200, text, {{"Content-Type", "text/plain"}});
}

// Started on the first input and kept for the whole run.
class FuzzedEngine {
public:
    FuzzedEngine()
    {
        char folder[] = "/tmp/httpserver-fuzz-XXXXXX";
        if (!::mkdtemp(folder))
            std::abort();
        body_folder() = folder;
        // libFuzzer ends a run with exit(); the folder of request bodies goes with it.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(body_folder(), ignored);
        });
        engine.config.temp_folder = folder;
        engine.config.address = "127.0.0.1";
        engine.config.port = 0;
        engine.config.max_request_buffer = 4096;
        engine.config.max_head_size = 1024;
        engine.config.max_file_piece = 7;
        engine.routes["^/api/v1/ping$"]["GET"] = echo;
        engine.routes["^/f.*$"]["GET"] = echo;
        engine.routes["^/f.*$"]["POST"] = echo;
        engine.routes["^/file.*$"]["POST"] = echo;
        engine.file_routes["^/file.*$"]["POST"] = true;
        engine.fallback_routes["GET"] = [](const std::shared_ptr<Engine::Response>& response,
                                           const std::shared_ptr<Engine::Request>&) { response->write(404); };
        std::promise<unsigned short> bound;
        auto listening = bound.get_future();
        thread = std::thread(
            [this, &bound] { engine.start([&bound](unsigned short port) { bound.set_value(port); }); });
        port = listening.get();
    }

    static std::string& body_folder()
    {
        static std::string folder;
        return folder;
    }

    Engine engine;
    std::thread thread;
    unsigned short port = 0;
};

bool connect_to_engine(int fd, const sockaddr_in& address)
{
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINTR)
        return false;
    // libFuzzer's timer signal cut the wait short (a busy machine, a full accept queue); the
    // connection is still being made.
    pollfd writable{fd, POLLOUT, 0};
    while (::poll(&writable, 1, -1) < 0) {
        if (errno != EINTR)
            return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return false;
    errno = error;
    return error == 0;
}

void talk(unsigned short port, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!connect_to_engine(fd, address)) {
        std::fprintf(stderr, "connect to the engine failed: %s\n", std::strerror(errno));
        std::abort();
    }
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char reply[4096];
    while (::recv(fd, reply, sizeof reply, 0) > 0) {
    }
    // The engine has closed; ending with a reset leaves no TIME_WAIT behind, which at thousands of
    // connections a second would use up the loopback's client ports within a long run.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzedEngine* fuzzed = new FuzzedEngine();
    talk(fuzzed->port, data, size);
    return 0;
}
