// A file server for download benchmarks: GET /api/v1/file answers with one file through the file
// responder, on a plain-HTTP and a TLS server of the local server layer (127.0.0.1). Serves until
// SIGINT or SIGTERM.
//   bench_httpserver_download <file> <http port> <https port> <certificate.pem> <key.pem>

#include "httpserver/server/BaseHTTPServerImpl.h"
#include "httpserver/server/TravokHTTPServer.h"

#include <QFileInfo>

#include <pthread.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

template <class Socket>
class FileRoute : public BaseHTTPServerImpl<Socket> {
public:
    using Base = BaseHTTPServerImpl<Socket>;

    explicit FileRoute(QString path) : mPath(std::move(path)) {}

    void AssignRequestHandlers(typename Base::Server& server) override
    {
        Base::AssignRequestHandlers(server);
        server.AssignPooledRequestHandler(
            Base::CreateRequestPath("file", 1), "GET",
            [this](typename Base::ResponsePtr response, typename Base::RequestPtr) {
                if (!Base::SendFile(response, mPath, QFileInfo(mPath).fileName()))
                    Base::SendResponse(response, 404, std::string(), SimpleWeb::HeaderMap());
            },
            false);
    }

private:
    QString mPath;
};

// The helper's settings: 127.0.0.1, one I/O thread, six workers.
template <class Socket>
std::unique_ptr<TravokHTTPServer<Socket>> MakeServer(
    const QString& path, int port, const std::function<void(TravokHTTPServerConfig<Socket>&)>& tls)
{
    TravokHTTPServerConfig<Socket> config(nullptr);
    config.mPort = port;
    config.mImpl = std::make_shared<FileRoute<Socket>>(path);
    config.mLocalhostOnly = true;
    config.mWorkerThreads = 6;
    if (tls)
        tls(config);
    return std::make_unique<TravokHTTPServer<Socket>>(std::move(config));
}

template <class Server>
std::thread RunServer(Server& server, const char* name)
{
    return std::thread([&server, name] {
        try {
            server.Run();
        } catch (const std::exception& error) {
            std::cerr << name << " server: " << error.what() << std::endl;
            ::kill(::getpid(), SIGTERM);  // ends the wait in main
        }
    });
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::cerr << "usage: " << argv[0] << " <file> <http port> <https port> <certificate.pem> <key.pem>\n";
        return 2;
    }
    // Signals go to this thread's sigwait, not to the server or worker threads.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    const QString path = QString::fromLocal8Bit(argv[1]);
    auto plain = MakeServer<SimpleWeb::HTTP>(path, std::atoi(argv[2]), nullptr);
    auto tls = MakeServer<SimpleWeb::HTTPS>(path, std::atoi(argv[3]), [&](auto& config) {
        config.mCertificateFile = argv[4];
        config.mPrivateKeyFile = argv[5];
    });
    std::thread plainThread = RunServer(*plain, "HTTP");
    std::thread tlsThread = RunServer(*tls, "HTTPS");
    int received = 0;
    sigwait(&stop_signals, &received);
    plain->Stop();
    tls->Stop();
    plainThread.join();
    tlsThread.join();
    return 0;
}
