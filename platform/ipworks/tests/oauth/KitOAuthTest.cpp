// The OAuth component's table and its loopback redirect receiver, driven over real sockets.
#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/oauth/KitLoopbackReceiver.h"
#include "platform/ipworks/oauth/KitOAuth.h"
#include "platform/ipworks/oauth/KitOAuthFailure.h"
#include "platform/ipworks/oauth/KitSecretMasking.h"
#include "platform/ipworks/tests/KitClient.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using IPWorksKit::OAuth::Failure;
using IPWorksKit::OAuth::LoopbackReceiver;

namespace {

namespace Property = IPWorks::OAuthNumbers::Property;
namespace Method = IPWorks::OAuthNumbers::Method;

// Sends one request to the receiver and returns everything it answered ("" when refused).
std::string Fetch(int inPort, const std::string& inRequest)
{
    // Fetch connects to the loopback port, sends the request, and reads until the receiver closes
    // the connection. When the connection is refused, nothing is sent and the reply stays empty.
    // The socket is closed either way.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(inPort));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising
        // SIGPIPE in the test process.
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
    // A minimal HTTP/1.1 GET with only a Host header, ended by the blank line.
    return "GET " + inTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

TEST(KitOAuth, PropertiesHaveTheKindsOfTheNumbers)
{
    EXPECT_TRUE(IPWorksKit::OAuthComponent::Table().MatchesKinds(IPWorks::OAuthNumbers::kProperties));
}

TEST(KitLoopbackReceiver, AnswersOnlyTheExpectedPathAndOnlyOnce)
{
    // Port 0 lets the system choose a free port, and Port() reports the one bound.
    LoopbackReceiver receiver("127.0.0.1", 0);
    const int port = receiver.Port();
    std::atomic<bool> interrupted{false};
    std::vector<std::string> ignored;
    // The client runs on its own thread because Wait blocks this one. Each Fetch waits for its
    // reply, so the four requests arrive one after another.
    auto client = std::async(std::launch::async, [port] {
        std::vector<std::string> replies;
        // These requests check what is turned away. The favicon path is wrong, and the POST uses
        // the right path with the wrong method. Both get 404 and reach the ignored callback as
        // their request lines. The third request is the redirect, and the fourth comes after the
        // one answer.
        replies.push_back(Fetch(port, Get("/favicon.ico")));
        replies.push_back(Fetch(port, "POST /?code=1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n"));
        replies.push_back(Fetch(port, Get("/?code=abc&state=s")));
        replies.push_back(Fetch(port, Get("/?code=again")));
        return replies;
    });
    // Wait returns the first GET for the expected path, split into path and query. The request
    // line of every other request goes to the callback.
    const auto redirect =
        receiver.Wait("/", LoopbackReceiver::Clock::now() + std::chrono::seconds(10), interrupted,
                      [&](const std::string& line) { ignored.push_back(line); });
    EXPECT_EQ(redirect.path, "/");
    EXPECT_EQ(redirect.query, "code=abc&state=s");
    // Answer sends the status, the extra header text and the body on the redirect's connection.
    // After it, the receiver no longer accepts connections, as the fourth reply shows.
    receiver.Answer(200, "Content-Type: text/html\r\n", "<p>done</p>");

    const std::vector<std::string> replies = client.get();
    EXPECT_EQ(replies[0].rfind("HTTP/1.1 404", 0), 0u);
    EXPECT_EQ(replies[1].rfind("HTTP/1.1 404", 0), 0u);
    EXPECT_EQ(replies[2].rfind("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", 0), 0u) << replies[2];
    EXPECT_NE(replies[2].find("\r\n\r\n<p>done</p>"), std::string::npos);
    EXPECT_EQ(replies[3], "") << "the receiver still listened after its one redirect";
    // Exactly two lines were ignored: the favicon GET and the POST.
    EXPECT_EQ(ignored.size(), 2u);
}

// A connection to the receiver that sends nothing, as a browser's pre-connect.
class IdleConnection {
public:
    // The constructor connects and records whether that worked. It never sends anything, so the
    // receiver sees an open connection with no request.
    explicit IdleConnection(int inPort) : mSocket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(inPort));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        connected = connect(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~IdleConnection() { close(mSocket); }
    IdleConnection(const IdleConnection&) = delete;
    IdleConnection& operator=(const IdleConnection&) = delete;

    bool connected = false;

private:
    int mSocket;
};

// Each idle connection used to hold the receiver for its whole request time (10 s) before the
// next was looked at: three of them kept the redirect past a 25-s wait.
TEST(KitLoopbackReceiver, IdleConnectionsHoldUpNotTheRedirect)
{
    // Three idle connections are opened before the real request, so they are the first ones the
    // receiver sees.
    LoopbackReceiver receiver("127.0.0.1", 0);
    std::vector<std::unique_ptr<IdleConnection>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<IdleConnection>(receiver.Port()));
        ASSERT_TRUE(idle.back()->connected);
    }
    const int port = receiver.Port();
    // The redirect request comes from another thread after the idle connections are open.
    auto browser = std::async(std::launch::async, [port] { return Fetch(port, Get("/?code=abc&state=s")); });
    std::atomic<bool> interrupted{false};
    const auto redirect = receiver.Wait("/", LoopbackReceiver::Clock::now() + std::chrono::seconds(25),
                                        interrupted, [](const std::string&) {});
    EXPECT_EQ(redirect.query, "code=abc&state=s");
    receiver.Answer(200, "", "done");
    EXPECT_EQ(browser.get().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

TEST(KitLoopbackReceiver, IdleConnectionsHoldUpNotAnInterrupt)
{
    LoopbackReceiver receiver("127.0.0.1", 0);
    IdleConnection idle(receiver.Port());
    ASSERT_TRUE(idle.connected);
    std::atomic<bool> interrupted{false};
    std::vector<std::string> ignored;
    // The interrupt comes once the receiver has served something after taking the idle connection.
    auto other =
        std::async(std::launch::async, [port = receiver.Port()] { return Fetch(port, Get("/other")); });
    const auto start = std::chrono::steady_clock::now();
    try {
        // After noting the ignored line, the callback sets interrupted. Wait must notice it and
        // throw a Failure with kInterrupted, though the idle connection is still open.
        receiver.Wait("/", LoopbackReceiver::Clock::now() + std::chrono::seconds(60), interrupted,
                      [&](const std::string& line) {
                          ignored.push_back(line);
                          interrupted = true;
                      });
        FAIL() << "not interrupted";
    } catch (const Failure& e) {
        EXPECT_EQ(e.code, IPWorksKit::OAuth::kInterrupted);
    }
    // Only the /other request line reached the callback, and it was still answered with 404.
    EXPECT_EQ(ignored, (std::vector<std::string>{"GET /other HTTP/1.1"}));
    EXPECT_EQ(other.get().rfind("HTTP/1.1 404", 0), 0u);
    // Far below the idle connection's request time of 10 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST(KitLoopbackReceiver, TurningARequestAwayKeepsListening)
{
    LoopbackReceiver receiver("127.0.0.1", 0);
    const int port = receiver.Port();
    std::atomic<bool> interrupted{false};
    // One deadline serves both waits, so the second has only what is left of the 30 seconds.
    const auto deadline = LoopbackReceiver::Clock::now() + std::chrono::seconds(30);
    auto forged = std::async(std::launch::async, [port] { return Fetch(port, Get("/?state=forged")); });
    EXPECT_EQ(receiver.Wait("/", deadline, interrupted, [](const std::string&) {}).query, "state=forged");
    // TurnAway answers the request with 400 but, unlike Answer, keeps listening. That lets the
    // second Wait take the next request on the same port.
    receiver.TurnAway(400, "", "not yours");
    EXPECT_EQ(forged.get().rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u);

    auto genuine = std::async(std::launch::async, [port] { return Fetch(port, Get("/?state=mine")); });
    EXPECT_EQ(receiver.Wait("/", deadline, interrupted, [](const std::string&) {}).query, "state=mine");
    receiver.Answer(200, "", "done");
    EXPECT_EQ(genuine.get().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

TEST(KitLoopbackReceiver, StopsListeningAtTheDeadline)
{
    LoopbackReceiver receiver("127.0.0.1", 0);
    const int port = receiver.Port();
    std::atomic<bool> interrupted{false};
    try {
        // No request arrives, so Wait throws kTimedOut after 200 ms. The later Fetch gets an empty
        // reply, which shows the port stopped accepting.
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
    // The flag is already set before Wait starts, so Wait throws kInterrupted without waiting for
    // a request.
    std::atomic<bool> interrupted{true};
    try {
        receiver.Wait("/", LoopbackReceiver::Clock::now() + std::chrono::seconds(10), interrupted,
                      [](const std::string&) {});
        FAIL() << "not interrupted";
    } catch (const Failure& e) {
        EXPECT_EQ(e.code, IPWorksKit::OAuth::kInterrupted);
    }
}

struct SecretMaskingCase {
    std::string name;
    std::string text;
    std::vector<std::string> secrets;
    std::string masked;
};

// gtest prints only the case name, not texts that run to millions of characters.
void PrintTo(const SecretMaskingCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

std::string Repeated(const std::string& inPiece, std::size_t inTimes)
{
    std::string text;
    for (std::size_t i = 0; i < inTimes; ++i)
        text += inPiece;
    return text;
}

class KitSecretMasking : public ::testing::TestWithParam<SecretMaskingCase> {};

TEST_P(KitSecretMasking, ReplacesEachOccurrenceOnce)
{
    // The comparison uses == inside EXPECT_TRUE, so a failure reports false instead of printing
    // both multi-megabyte strings.
    EXPECT_TRUE(IPWorksKit::OAuth::MaskSecrets(GetParam().text, GetParam().secrets) == GetParam().masked);
}

// Each occurrence becomes "<REDACTED>", and inserted marks are not searched again, so a secret
// found inside the mark leaves it alone. Where secrets overlap, the one starting earlier wins: in
// "abcdef", abcd is masked and "ef" remains. At one start the longer secret wins, and an empty
// secret is skipped. For example, 100000 a's with "aaaa" give 25000 marks, taken left to right
// without overlap.
const SecretMaskingCase kSecretMaskingCases[] = {
    {"Plain", "client_secret=s3cret&x=s3cret", {"s3cret"}, "client_secret=<REDACTED>&x=<REDACTED>"},
    {"SecretSpellsTheMark",
     R"({"access_token":"REDACTED"})",
     {"REDACTED"},
     R"({"access_token":"<REDACTED>"})"},
    {"SecretIsAPieceOfTheMark", "x ACTED y ACTED", {"ACTED"}, "x <REDACTED> y <REDACTED>"},
    {"SecretIsTheMark", "a <REDACTED> b", {"<REDACTED>"}, "a <REDACTED> b"},
    {"MarkIsNotSearchedForTheNextSecret", "token s3cret", {"s3cret", "ACTED"}, "token <REDACTED>"},
    {"OverlappingSecrets", "abcdef", {"cdef", "abcd"}, "<REDACTED>ef"},
    {"LongerSecretAtOnePlace", "abcdef!", {"abc", "abcdef"}, "<REDACTED>!"},
    {"EmptySecretPassedOver", "abc", {"", "zzzz"}, "abc"},
    {"LongTextOfTheMarksPiece", Repeated("REDACTED", 12500), {"REDACTED"}, Repeated("<REDACTED>", 12500)},
    {"LongTextOfOneSecret", std::string(100000, 'a'), {"aaaa"}, Repeated("<REDACTED>", 25000)},
    {"LongTextWithoutSecrets",
     std::string(100000, 'a'),
     {"aaab", "baaa", "REDACTED"},
     std::string(100000, 'a')},
    // A plain search compares again from every place: minutes on these.
    {"LongSecretThatAlmostMatchesEverywhere",
     std::string(1000000, 'a') + "b",
     {std::string(500000, 'a') + "b"},
     std::string(500000, 'a') + "<REDACTED>"},
    {"LongSecretThatNeverMatches",
     std::string(2000000, 'a'),
     {std::string(800000, 'a') + "b", std::string(4000, 'a') + "c"},
     std::string(2000000, 'a')},
};

// Each parameterized test is named by its case name.
INSTANTIATE_TEST_SUITE_P(Cases, KitSecretMasking, ::testing::ValuesIn(kSecretMaskingCases),
                         [](const ::testing::TestParamInfo<SecretMaskingCase>& info) {
                             return info.param.name;
                         });

// The component through its entry points, set up for an authorization in a browser that never
// comes back: xdg-open outside a desktop session opens the URL with $BROWSER, here a stand-in
// that only notes that it ran.
class KitOAuthInterrupt : public ::testing::Test {
protected:
    // Every environment change goes through SetEnvironment so that TearDown can undo it. The
    // browser script touches "opened" when it runs, and the desktop variables are removed.
    void SetUp() override
    {
        const std::string browser = mFolder.File("browser");
        std::ofstream(browser) << "#!/bin/sh\ntouch '" << mFolder.File("opened") << "'\n";
        // Mode 0700 makes the script executable for the owner.
        chmod(browser.c_str(), 0700);
        SetEnvironment("BROWSER", browser.c_str());
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"})
            SetEnvironment(name, nullptr);
        ASSERT_EQ(oauth.SetText(Property::kAuthorizationURL, "http://127.0.0.1:9/authorize"), 0);
        ASSERT_EQ(oauth.SetText(Property::kTokenURL, "http://127.0.0.1:9/token"), 0);
        ASSERT_EQ(oauth.SetText(Property::kClientID, "travok-client"), 0);
        // The browser wait is set to 20, long enough that the interrupt tests end by interrupt and
        // not by time-out.
        ASSERT_EQ(oauth.Do(Method::kConfig, {"BrowserResponseTimeout=20"}), 0);
    }
    void TearDown() override
    {
        // Each saved variable gets its old value back, or is removed again if it had none before
        // the test.
        for (const auto& [name, value] : mSaved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    void SetEnvironment(const char* inName, const char* inValue)
    {
        // Only the first change to a name saves the original. Later changes then cannot overwrite
        // the value that TearDown must restore.
        if (mSaved.count(inName) == 0) {
            const char* old = std::getenv(inName);
            mSaved[inName] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        if (inValue != nullptr)
            setenv(inName, inValue, 1);
        else
            unsetenv(inName);
    }
    bool BrowserOpened() const { return access(mFolder.File("opened").c_str(), F_OK) == 0; }
    // xdg-open runs on its own: on a loaded machine it may touch its mark after the kit returned.
    bool BrowserOpenedWithin(std::chrono::seconds inLimit) const
    {
        // The check polls for the mark every 20 ms until it appears or the limit passes, then
        // checks once more.
        const auto deadline = std::chrono::steady_clock::now() + inLimit;
        while (!BrowserOpened() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return BrowserOpened();
    }

    travok::testing::TemporaryFolder mFolder{"kit-oauth"};
    std::map<std::string, std::optional<std::string>> mSaved;
    // The client drives the OAuth component through its exported entry points, as an application
    // would.
    kittest::KitClient oauth{KITTEST_ENTRY_POINTS(OAuth)};
};

TEST_F(KitOAuthInterrupt, ComingJustBeforeTheOperationEndsItBeforeTheBrowserOpens)
{
    // An interrupt sent while nothing is running stays pending. It ends the next GetAuthorization
    // before the browser script runs.
    EXPECT_EQ(oauth.Do(Method::kInterrupt), 0);
    EXPECT_EQ(oauth.Do(Method::kGetAuthorization), IPWorksKit::OAuth::kInterrupted) << oauth.LastError();
    EXPECT_FALSE(BrowserOpened());

    // It ended that operation only.
    ASSERT_EQ(oauth.Do(Method::kConfig, {"BrowserResponseTimeout=1"}), 0);
    // The second call runs to its 1-unit browser time-out, which shows the pending interrupt was
    // used up by the first call.
    EXPECT_EQ(oauth.Do(Method::kGetAuthorization), IPWorksKit::OAuth::kTimedOut) << oauth.LastError();
}

TEST_F(KitOAuthInterrupt, FromAnotherThreadEndsTheWaitForTheBrowser)
{
    // The interrupt is sent only once the browser script has run, so it lands while the kit waits
    // for the redirect.
    std::thread interrupter([this] {
        while (!BrowserOpened())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        oauth.Do(Method::kInterrupt);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(oauth.Do(Method::kGetAuthorization), IPWorksKit::OAuth::kInterrupted) << oauth.LastError();
    interrupter.join();
    // The call must end before the 20-unit browser time-out, so it ended by interrupt and not by
    // time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // "nterrupt" matches the word whether it starts with a capital or not.
    EXPECT_NE(oauth.LastError().find("nterrupt"), std::string::npos) << oauth.LastError();
}

TEST_F(KitOAuthInterrupt, PendingOneIsForgottenOnRequest)
{
    EXPECT_EQ(oauth.Do(Method::kInterrupt), 0);
    // PendingInterrupt=False drops the pending interrupt. The operation then opens the browser and
    // runs to its time-out.
    EXPECT_EQ(oauth.Do(Method::kConfig, {"PendingInterrupt=False"}), 0);
    ASSERT_EQ(oauth.Do(Method::kConfig, {"BrowserResponseTimeout=1"}), 0);
    EXPECT_EQ(oauth.Do(Method::kGetAuthorization), IPWorksKit::OAuth::kTimedOut) << oauth.LastError();
    // The wait allows up to 30 seconds, because the mark may appear after GetAuthorization has
    // returned.
    EXPECT_TRUE(BrowserOpenedWithin(std::chrono::seconds(30)));
}

}  // namespace
