#include "ServerTestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace httptest {

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "httpserver_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);  // lives for the whole test run
}

}  // namespace

void Gate::Enter()
{
    std::unique_lock<std::mutex> lock(mMutex);
    ++mArrivals;
    mChanged.notify_all();
    mChanged.wait(lock, [this] { return mOpen; });
}

void Gate::WaitForArrivals(int count)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait_for(lock, kDeadline, [this, count] { return mArrivals >= count; });
}

void Gate::Open()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mOpen = true;
    mChanged.notify_all();
}

void TestRoutes::AssignRequestHandlers(Server& server)
{
    BaseHTTPServerImpl::AssignRequestHandlers(server);
    server.AssignPooledRequestHandler(
        CreateRequestPath("ping", 1), "POST",
        [](ResponsePtr response, RequestPtr) {
            SendResponse(response, 200, QByteArray("{\"status\":true}"),
                         QMap<QString, QVariant>{{"Content-Type", "application/json"}});
        },
        false);
    server.AssignPooledRequestHandler(
        CreateRequestPath("exit", 1), "POST",
        [&server](ResponsePtr response, RequestPtr request) { StopServer(server, response, request); },
        false);
    server.AssignPooledRequestHandler(
        CreateRequestPath("throw", 1), "POST",
        [](ResponsePtr, RequestPtr request) {
            throw std::runtime_error("handler broke: " + request->content->ReadAll());
        },
        false);
    server.AssignPooledRequestHandler(
        CreateRequestPath("block", 1), "POST",
        [this](ResponsePtr response, RequestPtr) {
            gate.Enter();
            SendResponse(response, true, std::string("released"));
        },
        false);
    server.AssignPooledRequestHandler(
        CreateRequestPath("local", 1), "GET",
        [](ResponsePtr response, RequestPtr request) {
            SendResponse(response, IsLocalRequest(request), std::string());
        },
        false);
}

TestLog::TestLog() : mWriter(QString::fromStdString(mFolder.Path()), 1, "log.txt") {}

QStringList TestLog::Lines() const
{
    QFile file(QString::fromStdString(mFolder.File("log.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
        lines << line.mid(24);
    return lines;
}

bool ProcessEventsUntil(const std::function<bool()>& condition)
{
    EnsureApplication();
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

RunningServer::RunningServer(HTTPConfig config, std::shared_ptr<TestRoutes> routes)
    : mRoutes(std::move(routes))
{
    EnsureApplication();
    mManager = std::make_unique<TravokHTTPServerManager>();
    QObject::connect(mManager.get(), &TravokHTTPServerManager::Finished, [this] { ++mFinished; });
    mManager->AddHTTPServer(std::make_unique<TravokHTTPServerManager::HTTPServer>(std::move(config)));
    mManager->Start();
}

RunningServer::~RunningServer()
{
    if (mRoutes)
        mRoutes->gate.Open();  // a blocked handler would hold up the stop
    mManager.reset();
}

bool RunningServer::WaitUntilListening(unsigned short port)
{
    return ProcessEventsUntil([port] {
        try {
            Connection probe(port);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    });
}

HTTPConfig MakeConfig(TestLog& log, unsigned short firstPort, const std::shared_ptr<TestRoutes>& routes)
{
    HTTPConfig config(log.Writer());
    config.mPort = firstPort;
    config.mImpl = routes;
    config.mLocalhostOnly = true;
    config.mWorkerThreads = 2;
    return config;
}

}  // namespace httptest
