// The OAuth 2 client against a stand-in authorization server, with a stand-in browser set as the
// desktop's browser: the kit opens the authorization page with xdg-open, the stand-in browser
// follows the redirect back to the kit's loopback receiver.
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/ipworks/GNIPWorksFactory.h"
#include "network/ipworks/GNIPWorksOAuth2Imp.h"
#include "network/tests/NetworkTestText.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

using travok::testing::TemporaryFolder;

namespace {

const std::string kScripts = std::string(TRAVOK_SOURCE_DIR) + "/network/tests/oauth/";
const std::string kClientSecret = "s3cret-value-42";
const std::string kRefreshToken = "refresh-token-1";

// The stand-in authorization server, a child process for the life of the object.
class AuthorizationServer {
public:
    AuthorizationServer()
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = kScripts + "authorization_server.py";
        char python[] = "/usr/bin/python3";
        std::vector<char*> arguments = {python, const_cast<char*>(script.c_str()), nullptr};
        if (posix_spawn(&mPid, python, &actions, nullptr, arguments.data(), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string line;
        pollfd entry{out[0], POLLIN, 0};
        char c = 0;
        while (mPid > 0 && poll(&entry, 1, 20000) > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        mPort = std::atoi(line.c_str());
    }
    ~AuthorizationServer()
    {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    AuthorizationServer(const AuthorizationServer&) = delete;
    AuthorizationServer& operator=(const AuthorizationServer&) = delete;

    int Port() const { return mPort; }
    std::string URL(const std::string& inPath) const
    {
        return "http://127.0.0.1:" + std::to_string(mPort) + inPath;
    }

private:
    pid_t mPid = -1;
    int mPort = 0;
};

// Environment variables set for one test and put back afterwards.
class ScopedEnvironment {
public:
    void Set(const char* inName, const char* inValue)
    {
        if (mSaved.count(inName) == 0) {
            const char* old = std::getenv(inName);
            mSaved[inName] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        if (inValue != nullptr)
            setenv(inName, inValue, 1);
        else
            unsetenv(inName);
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : mSaved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> mSaved;
};

int64 NowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class OAuth2Flow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(mServer.Port(), 0) << "the stand-in authorization server did not start";
        // xdg-open outside a desktop session opens URLs with $BROWSER.
        const std::string browser = mFolder.File("browser");
        std::ofstream(browser) << "#!/bin/sh\nexec /usr/bin/python3 " << kScripts << "browser.py \"$@\"\n";
        chmod(browser.c_str(), 0700);
        mEnvironment.Set("BROWSER", browser.c_str());
        mEnvironment.Set("TRAVOK_TEST_BROWSER_PAGE", mFolder.File("page").c_str());
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"})
            mEnvironment.Set(name, nullptr);
    }

    std::unique_ptr<GNOAuth2Imp> Client(const std::string& inAuthorizeQuery = "",
                                        const std::string& inTokenQuery = "")
    {
        auto client = mFactory.CreateOAuth2(FromUtf8(mServer.URL("/authorize" + inAuthorizeQuery)),
                                            FromUtf8(mServer.URL("/token" + inTokenQuery)),
                                            GString("travok-client"), GString(kClientSecret.c_str()));
        client->SetBrowserResponseTimeout(20);
        client->SetLogHandler([this](const GString& inLine) { mLog.push_back(Utf8(inLine)); });
        client->SetSuccessPageHTML(GString("<p>signed in</p>"));
        client->SetFailurePageHandler([this](const GString& inError, const GString& inDescription) {
            mFailure = Utf8(inError) + "|" + Utf8(inDescription);
            return GString("<p>refused</p>");
        });
        return client;
    }

    // What the stand-in browser was shown last: status, line feed, page. It writes the page
    // after the kit answered, so wait for it.
    std::string BrowserPage()
    {
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(mFolder.File("page"));
            std::ostringstream page;
            page << in.rdbuf();
            if (!page.str().empty())
                return page.str();
            usleep(25000);
        }
        return std::string();
    }

    int32 FailureID(const std::function<void()>& inBody)
    {
        try {
            inBody();
        } catch (const GNException& e) {
            return e.GetID();
        }
        return 0;
    }

    std::string JoinedLog() const
    {
        std::string joined;
        for (const std::string& line : mLog)
            joined += line + "\n";
        return joined;
    }

    AuthorizationServer mServer;
    TemporaryFolder mFolder{"oauth"};
    ScopedEnvironment mEnvironment;
    GNIPWorksFactory mFactory{GPathName()};
    std::vector<std::string> mLog;
    std::string mFailure;
};

TEST_F(OAuth2Flow, FullAuthorizationInTheBrowser)
{
    auto client = Client();
    const int64 before = NowMicroseconds();
    const GNOAuth2Token token = client->GetAccessToken(GString("read write"));
    const int64 after = NowMicroseconds();

    const std::string access = Utf8(token.accessToken);
    EXPECT_EQ(access.rfind("access-", 0), 0u) << access;
    EXPECT_EQ(Utf8(token.tokenType), "Bearer");
    EXPECT_GE(token.expiry, before + 3600LL * 1000000);
    EXPECT_LE(token.expiry, after + 3600LL * 1000000);
    EXPECT_EQ(Utf8(token.refreshToken), kRefreshToken);
    EXPECT_EQ(Utf8(token.scope), "read write");
    EXPECT_EQ(BrowserPage(), "200\n<p>signed in</p>");

    const std::string log = JoinedLog();
    EXPECT_NE(log.find("(Info) Authorization successful, will now try to get an access token..."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("(Request) POST"), std::string::npos) << log;
    EXPECT_NE(log.find("client_secret=<REDACTED>"), std::string::npos) << log;
    for (const std::string& secret : {kClientSecret, kRefreshToken, access})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
}

TEST_F(OAuth2Flow, RefreshKeepsTheOldRefreshTokenWhenNoNewOneComes)
{
    auto client = Client();
    const int64 before = NowMicroseconds();
    const GNOAuth2Token token = client->RefreshAccessToken(GString(kRefreshToken.c_str()), GString("read"));
    EXPECT_EQ(Utf8(token.accessToken).rfind("access-refreshed-", 0), 0u);
    EXPECT_EQ(Utf8(token.refreshToken), kRefreshToken);
    EXPECT_EQ(Utf8(token.scope), "read");
    EXPECT_GE(token.expiry, before + 1800LL * 1000000);
    EXPECT_LT(token.expiry, before + 1900LL * 1000000);
    EXPECT_EQ(JoinedLog().find(kRefreshToken), std::string::npos) << JoinedLog();
}

TEST_F(OAuth2Flow, RefusedRefreshTokenIsAProtocolError)
{
    auto client = Client();
    EXPECT_EQ(FailureID([&] { client->RefreshAccessToken(GString("unknown"), GString()); }),
              GNErrorID::kOAuthProtocolError);
}

TEST_F(OAuth2Flow, ReplyWithAnotherStateIsRefused)
{
    auto client = Client("?mode=wrongstate");
    EXPECT_EQ(FailureID([&] { client->GetAccessToken(GString("read")); }), GNErrorID::kOAuthProtocolError);
    EXPECT_EQ(BrowserPage().rfind("400\n", 0), 0u);
    // The foreign reply never reached the redirect handler.
    EXPECT_EQ(JoinedLog().find("Authorization successful"), std::string::npos);
}

TEST_F(OAuth2Flow, ErrorReplyShowsTheFailurePage)
{
    auto client = Client("?mode=error");
    EXPECT_EQ(FailureID([&] { client->GetAccessToken(GString("read")); }), GNErrorID::kOAuthProtocolError);
    EXPECT_EQ(mFailure, "access_denied|User denied");
    EXPECT_EQ(BrowserPage(), "400\n<p>refused</p>");
    EXPECT_NE(JoinedLog().find("(Info) Authorization failed. Reason: access_denied - \"User denied\""),
              std::string::npos)
        << JoinedLog();
}

TEST_F(OAuth2Flow, MacTokenTypeIsInvalidData)
{
    auto client = Client("", "?mode=mac");
    EXPECT_EQ(FailureID([&] { client->GetAccessToken(GString("read")); }), GNErrorID::kOAuthInvalidData);
}

TEST_F(OAuth2Flow, NoExpiryGivesTheLongLifetime)
{
    auto client = Client("", "?mode=noexpiry");
    const int64 before = NowMicroseconds();
    const GNOAuth2Token token = client->GetAccessToken(GString("read"));
    EXPECT_GE(token.expiry, before + 315360000LL * 1000000);
    EXPECT_LT(token.expiry, before + 315360100LL * 1000000);
    EXPECT_EQ(Utf8(token.refreshToken), "");
}

TEST_F(OAuth2Flow, NoReplyFromTheBrowserTimesOut)
{
    auto client = Client("?mode=silent");
    client->SetBrowserResponseTimeout(1);
    EXPECT_EQ(FailureID([&] { client->GetAccessToken(GString("read")); }), GNErrorID::kOperationTimedOut);
}

}  // namespace
