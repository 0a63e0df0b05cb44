#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

using namespace httptest;

namespace {

class ScopedIgnoredSignal {
public:
    explicit ScopedIgnoredSignal(int signal) : mSignal(signal), mFormer(std::signal(signal, SIG_IGN)) {}
    ~ScopedIgnoredSignal() { std::signal(mSignal, mFormer); }
    ScopedIgnoredSignal(const ScopedIgnoredSignal&) = delete;
    ScopedIgnoredSignal& operator=(const ScopedIgnoredSignal&) = delete;

private:
    const int mSignal;
    void (*const mFormer)(int);
};

// A stop that comes after the server made its engine and before the engine listens finds nothing
// to stop: the manager stops again after each wait until the server thread has ended.
TEST(ServerManager, StopBeforeListeningIsRepeatedUntilTheThreadEnds)
{
    // The log is a file that the test holds a read lease on: the server thread's opening of it for
    // writing waits until the lease is given up, on its first line, which comes between making its
    // engine and listening.
    travok::testing::TemporaryFolder folder;
    const std::string logPath = folder.File("log.txt");
    const int leaseHolder = ::open(logPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(leaseHolder, 0);
    // The kernel tells the holder of a lease that somebody waits for it with SIGIO, which would end
    // the test.
    const ScopedIgnoredSignal noLeaseBreakSignal(SIGIO);
    ASSERT_EQ(::fcntl(leaseHolder, F_SETLEASE, F_RDLCK), 0) << std::strerror(errno);
    TravokCommunication::ProcessLogWriter log(QString::fromStdString(folder.Path()), 1, "log.txt");

    PortBlocker free(1);
    const unsigned short port = free.First();
    free.Release(0);
    HTTPConfig config(&log);
    config.mPort = port;
    config.mImpl = std::make_shared<TestRoutes>();
    config.mLocalhostOnly = true;

    int finished = 0;
    TravokHTTPServerManager manager;
    QObject::connect(&manager, &TravokHTTPServerManager::Finished, [&finished] { ++finished; });
    manager.AddHTTPServer(std::make_unique<TravokHTTPServerManager::HTTPServer>(std::move(config)));
    manager.Start();
    // The lease is given up only after the manager's first wait of one second has passed.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        ::fcntl(leaseHolder, F_SETLEASE, F_UNLCK);
    });
    manager.Stop();
    releaser.join();
    EXPECT_EQ(finished, 1);
    EXPECT_THROW(Client{port}, std::exception);
    ::close(leaseHolder);
}

}  // namespace
