/*
 * Test support for the HTTP server tests. Handlers can be parked at a Gate until the test opens
 * it. TestRoutes registers the test routes on a server and collects what its error handler
 * reports. TestLog writes a log into a temporary folder and reads it back without the stamps.
 * RunningServer creates the Qt application if none exists, starts a manager, counts its Finished
 * signals, and opens both gates before destroying it. PortBlocker holds consecutive loopback ports
 * by keeping listening acceptors on them.
 */
#include "ServerTestSupport.h"

#include "testing/TcpTable.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

namespace httptest {

namespace {

// Bounds both WaitForArrivals and ProcessEventsUntil, so a stuck test stops waiting after 20
// seconds instead of hanging.
constexpr auto kDeadline = std::chrono::seconds(20);

void EnsureApplication()
{
    // Static because QCoreApplication keeps references to argc and argv for as long as it lives.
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
    // Notifying before waiting lets a WaitForArrivals caller see this arrival; if Open already
    // ran, the predicate passes at once.
    mChanged.notify_all();
    mChanged.wait(lock, [this] { return mOpen; });
}

void Gate::WaitForArrivals(int count)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // Returns after kDeadline whether or not count arrivals were reached.
    mChanged.wait_for(lock, kDeadline, [this, count] { return mArrivals >= count; });
}

void Gate::Open()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Nothing resets mOpen, so every later Enter passes straight through.
    mOpen = true;
    mChanged.notify_all();
}

void TestRoutes::AssignRequestHandlers(Server& server)
{
    BaseHTTPServerImpl::AssignRequestHandlers(server);
    server.SetErrorHandler(
        [this](RequestPtr, const boost::system::error_code& ec, const std::string& detail) {
            std::lock_guard<std::mutex> lock(mMutex);
            // Failures reads the vector from the test thread, so both sides take mMutex.
            mFailures.push_back(ec.message() + ": " + detail);
        });
    server.AssignPooledRequestHandler(
        CreateRequestPath("ping", 1), "POST",
        [](ResponsePtr response, RequestPtr) {
            SendResponse(response, 200, QByteArray("{\"status\":true}"),
                         QMap<QString, QVariant>{{"Content-Type", "application/json"}});
        },
        false);
    server.AssignImmediateRequestHandler(CreateRequestPath("exit", 1), "POST", &StopServer);
    server.AssignPooledRequestHandler(
        CreateRequestPath("throw", 1), "POST",
        [](ResponsePtr, RequestPtr request) {
            throw std::runtime_error("handler broke: " + request->content->ReadAll());
        },
        false);
    server.AssignPooledRequestHandler(
        CreateRequestPath("block", 1), "POST",
        [this](ResponsePtr response, RequestPtr) {
            // Parks a pooled worker; with the two workers MakeServerConfig sets, two such requests
            // occupy the pool.
            gate.Enter();
            SendResponse(response, true, std::string("released"));
        },
        false);
    server.AssignImmediateRequestHandler(CreateRequestPath("hold", 1), "POST",
                                         [this](Server&, ResponsePtr response, RequestPtr) {
                                             ioGate.Enter();
                                             SendResponse(response, true, std::string("released"));
                                         });
    server.AssignPooledRequestHandler(
        CreateRequestPath("local", 1), "GET",
        [](ResponsePtr response, RequestPtr request) {
            // The success flag is the IsLocalRequest result; the body is empty.
            SendResponse(response, IsLocalRequest(request), std::string());
        },
        false);
}

std::vector<std::string> TestRoutes::Failures()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFailures;
}

TestLog::TestLog() : mWriter(QString::fromStdString(mFolder.Path()), 1, "log.txt") {}

QStringList TestLog::Lines() const
{
    QFile file(QString::fromStdString(mFolder.File("log.txt")));
    // A missing or unreadable log gives an empty list rather than an error.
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
        // Events are processed before each check, so queued signals such as Finished count; the
        // loop then polls every 5 ms.
        QCoreApplication::processEvents();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

RunningServer::RunningServer(HTTPConfig config, std::shared_ptr<TestRoutes> routes)
    : RunningServer([&config](TravokHTTPServerManager& manager) {
          manager.AddHTTPServer(std::make_unique<TravokHTTPServerManager::HTTPServer>(std::move(config)));
      })
{
    mRoutes = std::move(routes);
}

RunningServer::RunningServer(const std::function<void(TravokHTTPServerManager&)>& addServers)
{
    EnsureApplication();
    mManager = std::make_unique<TravokHTTPServerManager>();
    // Connected before Start so that no Finished emission is missed.
    QObject::connect(mManager.get(), &TravokHTTPServerManager::Finished, [this] { ++mFinished; });
    addServers(*mManager);
    mManager->Start();
}

RunningServer::~RunningServer()
{
    if (mRoutes) {
        // A blocked handler would hold up the stop.
        mRoutes->gate.Open();
        mRoutes->ioGate.Open();
    }
    // Reset only after both gates are open, so no handler is still parked in Enter during the
    // stop.
    mManager.reset();
}

bool RunningServer::WaitUntilListening(unsigned short port)
{
    // Not by connecting: a probe that closes before the server accepts it is refused as a peer whose
    // user cannot be told, and its log line would stand in for a test's own.
    return ProcessEventsUntil([port] { return travok::testing::IsListeningOn(port); });
}

HTTPConfig MakeConfig(TestLog& log, unsigned short firstPort, const std::shared_ptr<TestRoutes>& routes)
{
    return MakeServerConfig<SimpleWeb::HTTP>(log, firstPort, routes);
}

unsigned short FreePort()
{
    // Binds and listens on one port, then closes it so that nothing listens there when its number
    // is returned.
    PortBlocker free(1);
    free.Release(0);
    return free.First();
}

PortBlocker::PortBlocker(int count)
{
    namespace asio = boost::asio;
    using asio::ip::tcp;
    // Below the ephemeral range: client connections (and their TIME-WAIT entries) never sit there.
    std::mt19937 random(std::random_device{}());
    // The top of 32000 - count keeps the last port at or below 31999; for count 3, base is at most
    // 31997.
    std::uniform_int_distribution<int> pick(20000, 32000 - count);
    // Tries up to 200 random bases and stops once a whole range is held.
    for (int attempt = 0; attempt < 200 && mAcceptors.empty(); ++attempt) {
        const int base = pick(random);
        std::vector<std::unique_ptr<tcp::acceptor>> taken;
        boost::system::error_code error;
        // Stops at the first bind or listen error; that attempt's acceptors are dropped with taken
        // when the next attempt begins.
        for (int i = 0; i < count && !error; ++i) {
            auto acceptor = std::make_unique<tcp::acceptor>(mContext);
            acceptor->open(tcp::v4());
            acceptor->bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), base + i), error);
            if (!error)
                acceptor->listen(asio::socket_base::max_listen_connections, error);
            taken.push_back(std::move(acceptor));
        }
        if (!error) {
            mAcceptors = std::move(taken);
            mFirst = static_cast<unsigned short>(base);
        }
    }
    // Reached only when all 200 attempts failed.
    if (mAcceptors.empty())
        throw std::runtime_error("no free range of ports");
}

void PortBlocker::Release(int index)
{
    // at throws std::out_of_range for a bad index; close frees the port while the acceptor stays
    // in the vector.
    mAcceptors.at(index)->close();
}

}  // namespace httptest
