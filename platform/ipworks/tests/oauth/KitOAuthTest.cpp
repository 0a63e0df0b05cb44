// The OAuth component's table and its loopback redirect receiver, driven over real sockets.
#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/oauth/KitLoopbackReceiver.h"
#include "platform/ipworks/oauth/KitOAuth.h"
#include "platform/ipworks/oauth/KitOAuthFailure.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

using IPWorksKit::OAuth::Failure;
using IPWorksKit::OAuth::LoopbackReceiver;

namespace {

// Sends one request to the receiver and returns everything it answered ("" when refused).
std::string Fetch(int inPort, const std::string& inRequest)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(inPort));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        send(fd, inRequest.data(), inRequest.size(), MSG_NOSIGNAL);
        char buffer[1024];
        ssize_t got = 0;
        while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0)
            reply.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return reply;
}

std::string Get(const std::string& inTarget)
{
    return "GET " + inTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

TEST(KitOAuth, PropertiesHaveTheKindsOfTheNumbers)
{
    EXPECT_TRUE(IPWorksKit::OAuthComponent::Table().MatchesKinds(IPWorks::OAuthNumbers::kProperties));
}

TEST(KitLoopbackReceiver, AnswersOnlyTheExpectedPathAndOnlyOnce)
{
    LoopbackReceiver receiver("127.0.0.1", 0);
    const int port = receiver.Port();
    std::atomic<bool> interrupted{false};
    std::vector<std::string> ignored;
    auto client = std::async(std::launch::async, [port] {
        std::vector<std::string> replies;
        replies.push_back(Fetch(port, Get("/favicon.ico")));
        replies.push_back(Fetch(port, "POST /?code=1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n"));
        replies.push_back(Fetch(port, Get("/?code=abc&state=s")));
        replies.push_back(Fetch(port, Get("/?code=again")));
        return replies;
    });
    const auto redirect =
        receiver.Wait("/", LoopbackReceiver::Clock::now() + std::chrono::seconds(10), interrupted,
                      [&](const std::string& line) { ignored.push_back(line); });
    EXPECT_EQ(redirect.path, "/");
    EXPECT_EQ(redirect.query, "code=abc&state=s");
    receiver.Answer(200, "Content-Type: text/html\r\n", "<p>done</p>");

    const std::vector<std::string> replies = client.get();
    EXPECT_EQ(replies[0].rfind("HTTP/1.1 404", 0), 0u);
    EXPECT_EQ(replies[1].rfind("HTTP/1.1 404", 0), 0u);
    EXPECT_EQ(replies[2].rfind("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", 0), 0u) << replies[2];
    EXPECT_NE(replies[2].find("\r\n\r\n<p>done</p>"), std::string::npos);
    EXPECT_EQ(replies[3], "") << "the receiver still listened after its one redirect";
    EXPECT_EQ(ignored.size(), 2u);
}

TEST(KitLoopbackReceiver, StopsListeningAtTheDeadline)
{
    LoopbackReceiver receiver("127.0.0.1", 0);
    const int port = receiver.Port();
    std::atomic<bool> interrupted{false};
    try {
        receiver.Wait("/", LoopbackReceiver::Clock::now() + std::chrono::milliseconds(200), interrupted,
                      [](const std::string&) {});
        FAIL() << "no time-out";
    } catch (const Failure& e) {
        EXPECT_EQ(e.code, IPWorksKit::OAuth::kTimedOut);
    }
    EXPECT_EQ(Fetch(port, Get("/?code=late")), "");
}

TEST(KitLoopbackReceiver, InterruptEndsTheWait)
{
    LoopbackReceiver receiver("127.0.0.1", 0);
    std::atomic<bool> interrupted{true};
    try {
        receiver.Wait("/", LoopbackReceiver::Clock::now() + std::chrono::seconds(10), interrupted,
                      [](const std::string&) {});
        FAIL() << "not interrupted";
    } catch (const Failure& e) {
        EXPECT_EQ(e.code, IPWorksKit::OAuth::kInterrupted);
    }
}

}  // namespace
