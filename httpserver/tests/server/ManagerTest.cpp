#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <thread>

using namespace httptest;

namespace {

// A stop that comes after the server made its engine and before the engine listens finds nothing
// to stop: the manager stops again after each wait until the server thread has ended.
TEST(ServerManager, StopBeforeListeningIsRepeatedUntilTheThreadEnds)
{
    // The log is a pipe that nobody reads yet: the server thread blocks on its first line, which
    // comes between making its engine and listening.
    travok::testing::TemporaryFolder folder;
    const std::string logPath = folder.File("log.txt");
    ASSERT_EQ(::mkfifo(logPath.c_str(), 0600), 0);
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
    // The log is opened for reading only after the manager's first wait of one second has passed.
    std::atomic<int> reader{-1};
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        reader = ::open(logPath.c_str(), O_RDONLY | O_CLOEXEC);
    });
    manager.Stop();
    opener.join();
    EXPECT_EQ(finished, 1);
    EXPECT_THROW(Client{port}, std::exception);
    // Nothing logs any more: the pipe can close without a broken-pipe signal.
    ASSERT_GE(reader, 0);
    ::close(reader);
}

}  // namespace
