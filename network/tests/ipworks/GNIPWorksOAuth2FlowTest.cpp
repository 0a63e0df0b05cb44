// The OAuth 2 client against a stand-in authorization server, with a stand-in browser set as the
// desktop's browser: the kit opens the authorization page with xdg-open, the stand-in browser
// follows the redirect back to the kit's loopback receiver.
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/ipworks/GNIPWorksFactory.h"
#include "network/ipworks/GNIPWorksOAuth2Imp.h"
#include "network/tests/NetworkTestText.h"
#include "testing/PythonScript.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using travok::testing::TemporaryFolder;

namespace {

const std::string kScripts = std::string(TRAVOK_SOURCE_DIR) + "/network/tests/oauth/";
// Secret handed to the kit; FullAuthorizationInTheBrowser checks that it never appears in the log.
const std::string kClientSecret = "s3cret-value-42";
const std::string kRefreshToken = "refresh-token-1";

// The stand-in authorization server, a child process for the life of the object (and no longer
// than the test process: it ends when its standard input closes).
class AuthorizationServer {
public:
    // Starts the script with no arguments and reads its first output line as the listening port,
    // waiting at most 20 seconds for it.
    AuthorizationServer() : mScript(kScripts + "authorization_server.py", {})
    {
        // A missing or non-numeric line makes atoi yield 0, which SetUp reports as a server that
        // did not start.
        mPort = std::atoi(mScript.ReadLine(std::chrono::seconds(20)).c_str());
    }

    int Port() const { return mPort; }
    std::string URL(const std::string& inPath) const
    {
        return "http://127.0.0.1:" + std::to_string(mPort) + inPath;
    }

private:
    // Keeps the child process for as long as this object lives.
    travok::testing::PythonScript mScript;
    // Stays 0 unless the first line held a valid port number.
    int mPort = 0;
};

// Environment variables set for one test and put back afterwards.
class ScopedEnvironment {
public:
    // Records a variable's old value only on its first Set, so repeated Sets of one name still
    // restore the value from before the test; a null inValue unsets the variable.
    void Set(const char* inName, const char* inValue)
    {
        if (mSaved.count(inName) == 0) {
            const char* old = std::getenv(inName);
            // nullopt marks a variable that was absent, so the destructor unsets it rather than
            // setting it to an empty string.
            mSaved[inName] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        if (inValue != nullptr)
            setenv(inName, inValue, 1);
        else
            unsetenv(inName);
    }
    // Restores each recorded name on its own, so the order in which the map visits them does not
    // matter.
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
    // Name to the value it had before the first Set, or nullopt when it was unset.
    std::map<std::string, std::optional<std::string>> mSaved;
};

// Wall-clock microseconds since the epoch, the unit the tests compare token.expiry against.
int64 NowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Each test gets a fresh server process, folder, environment and factory; members are built in
// declaration order, so the server already runs when SetUp checks its port.
class OAuth2Flow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ends the test before any client exists when the port could not be read.
        ASSERT_GT(mServer.Port(), 0) << "the stand-in authorization server did not start";
        // xdg-open outside a desktop session opens URLs with $BROWSER.
        const std::string browser = mFolder.File("browser");
        // $BROWSER must name an executable, so a shell wrapper forwards xdg-open's arguments to
        // browser.py; chmod below makes it runnable.
        std::ofstream(browser) << "#!/bin/sh\nexec /usr/bin/python3 " << kScripts << "browser.py \"$@\"\n";
        chmod(browser.c_str(), 0700);
        mEnvironment.Set("BROWSER", browser.c_str());
        mEnvironment.Set("TRAVOK_TEST_BROWSER_PAGE", mFolder.File("page").c_str());
        // Clearing these makes xdg-open see no desktop session, so it falls back to $BROWSER.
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
        // 20 seconds; the timeout tests lower it after Client returns.
        client->SetBrowserResponseTimeout(20);
        // Collects every log line so tests can search the joined log for messages and for leaked
        // secrets.
        client->SetLogHandler([this](const GString& inLine) { mLog.push_back(Utf8(inLine)); });
        client->SetSuccessPageHTML(GString("<p>signed in</p>"));
        // Stores error and description joined by "|", e.g. "access_denied|User denied", and
        // returns the page shown to the browser on failure.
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
        // Polls up to 200 × 25 ms = 5 seconds; an empty result means the browser never wrote a
        // page.
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(mFolder.File("page"));
            std::ostringstream page;
            page << in.rdbuf();
            // Empty means the file is missing or not yet written, so keep waiting.
            if (!page.str().empty())
                return page.str();
            usleep(25000);
        }
        return std::string();
    }

    // Returns the ID of a GNException thrown by inBody, or 0 when nothing is thrown; other
    // exception types pass through.
    int32 FailureID(const std::function<void()>& inBody)
    {
        try {
            inBody();
        } catch (const GNException& e) {
            return e.GetID();
        }
        return 0;
    }

    // Ends each line with a line feed so one find searches the whole log.
    std::string JoinedLog() const
    {
        std::string joined;
        for (const std::string& line : mLog)
            joined += line + "\n";
        return joined;
    }

    // Built first and destroyed last, so the server outlives every client the test makes.
    AuthorizationServer mServer;
    TemporaryFolder mFolder{"oauth"};
    ScopedEnvironment mEnvironment;
    GNIPWorksFactory mFactory{GPathName()};
    std::vector<std::string> mLog;
    // Written only by the failure page handler; stays empty when no failure page was asked for.
    std::string mFailure;
};

TEST_F(OAuth2Flow, FullAuthorizationInTheBrowser)
{
    auto client = Client();
    // Two clock readings around the call bound the expiry: the 3600-second lifetime must be added
    // to a time between before and after.
    const int64 before = NowMicroseconds();
    const GNOAuth2Token token = client->GetAccessToken(GString("read write"));
    const int64 after = NowMicroseconds();

    const std::string access = Utf8(token.accessToken);
    // rfind at position 0 checks only that the token begins with "access-".
    EXPECT_EQ(access.rfind("access-", 0), 0u) << access;
    EXPECT_EQ(Utf8(token.tokenType), "Bearer");
    EXPECT_GE(token.expiry, before + 3600LL * 1000000);
    EXPECT_LE(token.expiry, after + 3600LL * 1000000);
    EXPECT_EQ(Utf8(token.refreshToken), kRefreshToken);
    EXPECT_EQ(Utf8(token.scope), "read write");
    // Status, line feed, then the success page that Client set.
    EXPECT_EQ(BrowserPage(), "200\n<p>signed in</p>");

    const std::string log = JoinedLog();
    EXPECT_NE(log.find("(Info) Authorization successful, will now try to get an access token..."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("(Request) POST"), std::string::npos) << log;
    // The posted body is logged with the secret replaced by the mark.
    EXPECT_NE(log.find("client_secret=<REDACTED>"), std::string::npos) << log;
    // None of the secret, the refresh token or the issued access token may appear anywhere in the
    // log.
    for (const std::string& secret : {kClientSecret, kRefreshToken, access})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
}

TEST_F(OAuth2Flow, RefreshKeepsTheOldRefreshTokenWhenNoNewOneComes)
{
    auto client = Client();
    const int64 before = NowMicroseconds();
    // The refresh needs no browser; the refresh token passed in is expected back in the result.
    const GNOAuth2Token token = client->RefreshAccessToken(GString(kRefreshToken.c_str()), GString("read"));
    EXPECT_EQ(Utf8(token.accessToken).rfind("access-refreshed-", 0), 0u);
    EXPECT_EQ(Utf8(token.refreshToken), kRefreshToken);
    EXPECT_EQ(Utf8(token.scope), "read");
    // A 1800-second lifetime; only a before time is taken, so a 100-second window absorbs the
    // call's duration.
    EXPECT_GE(token.expiry, before + 1800LL * 1000000);
    EXPECT_LT(token.expiry, before + 1900LL * 1000000);
    // The refresh token sent in the request must be masked wherever the request is logged.
    EXPECT_EQ(JoinedLog().find(kRefreshToken), std::string::npos) << JoinedLog();
}

TEST_F(OAuth2Flow, RefusedRefreshTokenIsAProtocolError)
{
    auto client = Client();
    EXPECT_EQ(FailureID([&] { client->RefreshAccessToken(GString("unknown"), GString()); }),
              GNErrorID::kOAuthProtocolError);
}

// A reply with another state was not caused by this sign-in: it is turned away unseen and the
// genuine reply is still awaited.
TEST_F(OAuth2Flow, ReplyWithAnotherStateIsTurnedAwayAndTheWaitGoesOn)
{
    // In wrongstate mode only replies with a foreign state arrive, so the sign-in can end only at
    // the 6-second timeout.
    auto client = Client("?mode=wrongstate");
    client->SetBrowserResponseTimeout(6);
    EXPECT_EQ(FailureID([&] { client->GetAccessToken(GString("read")); }), GNErrorID::kOperationTimedOut);
    // The foreign reply was answered with status 400.
    EXPECT_EQ(BrowserPage().rfind("400\n", 0), 0u);
    EXPECT_NE(JoinedLog().find("Turned away a reply whose state does not match"), std::string::npos)
        << JoinedLog();
    // The foreign reply never reached the redirect handler.
    EXPECT_EQ(JoinedLog().find("Authorization successful"), std::string::npos);
}

TEST_F(OAuth2Flow, ForgedReplyBeforeTheGenuineOneIsTurnedAway)
{
    // The browser delivers a forged reply first, then the genuine one; the flow must skip the
    // first and succeed with the second.
    auto client = Client("?mode=forgedfirst");
    const GNOAuth2Token token = client->GetAccessToken(GString("read"));
    EXPECT_EQ(Utf8(token.accessToken).rfind("access-", 0), 0u);
    EXPECT_EQ(BrowserPage(), "200\n<p>signed in</p>");
    const std::string log = JoinedLog();
    EXPECT_NE(log.find("Turned away a reply whose state does not match"), std::string::npos) << log;
    // The forged reply's code must not appear in the log.
    EXPECT_EQ(log.find("forged-code"), std::string::npos) << log;
}

// Connections that send nothing (a browser's pre-connects) are served beside the redirect: three
// of them held the redirect up for 30 s, past the 20-s wait.
TEST_F(OAuth2Flow, PreconnectionsDelayNotTheRedirect)
{
    auto client = Client("?preconnect=3");
    const GNOAuth2Token token = client->GetAccessToken(GString("read"));
    EXPECT_EQ(Utf8(token.accessToken).rfind("access-", 0), 0u);
    EXPECT_EQ(BrowserPage(), "200\n<p>signed in</p>");
}

TEST_F(OAuth2Flow, ErrorReplyShowsTheFailurePage)
{
    auto client = Client("?mode=error");
    // An error in the redirect ends the flow with a protocol error after the failure page handler
    // has run.
    EXPECT_EQ(FailureID([&] { client->GetAccessToken(GString("read")); }), GNErrorID::kOAuthProtocolError);
    EXPECT_EQ(mFailure, "access_denied|User denied");
    // The handler's page is served with status 400.
    EXPECT_EQ(BrowserPage(), "400\n<p>refused</p>");
    EXPECT_NE(JoinedLog().find("(Info) Authorization failed. Reason: access_denied - \"User denied\""),
              std::string::npos)
        << JoinedLog();
}

TEST_F(OAuth2Flow, MacTokenTypeIsInvalidData)
{
    // Only the token endpoint changes: it answers with a mac token type, which must be refused as
    // invalid data.
    auto client = Client("", "?mode=mac");
    EXPECT_EQ(FailureID([&] { client->GetAccessToken(GString("read")); }), GNErrorID::kOAuthInvalidData);
}

// Token responses that grant nothing usable, or more than a time can hold.
TEST_F(OAuth2Flow, RefusalWithStatus200NamesTheServersReason)
{
    auto client = Client("", "?mode=refusedwith200");
    // try/catch instead of FailureID because the exception's detail text is checked as well.
    try {
        client->RefreshAccessToken(GString(kRefreshToken.c_str()), GString("read"));
        FAIL() << "no exception";
    } catch (const GNException& e) {
        EXPECT_EQ(e.GetID(), GNErrorID::kOAuthProtocolError);
        ASSERT_GE(e.GetDetails().GetCount(), 1);
        EXPECT_EQ(Utf8(e.GetDetails()[0]),
                  "The token request was refused: invalid_grant (The refresh token has expired)");
    }
}

TEST_F(OAuth2Flow, RefusalThatQuotesTheSecretsIsMasked)
{
    // The refusal echoes the posted form; client_secret and refresh_token must be masked while
    // client_id, grant_type and scope stay readable.
    auto client = Client("", "?mode=echosecrets");
    try {
        client->RefreshAccessToken(GString(kRefreshToken.c_str()), GString("read"));
        FAIL() << "no exception";
    } catch (const GNException& e) {
        EXPECT_EQ(e.GetID(), GNErrorID::kOAuthProtocolError);
        ASSERT_GE(e.GetDetails().GetCount(), 1);
        EXPECT_EQ(
            Utf8(e.GetDetails()[0]),
            "The token request was refused with HTTP status 401: invalid_client (client_id=travok-client "
            "client_secret=<REDACTED> grant_type=refresh_token refresh_token=<REDACTED> scope=read)");
    }
}

TEST_F(OAuth2Flow, EmptyAccessTokenIsInvalidData)
{
    auto client = Client("", "?mode=emptytoken");
    // An answer whose access token is empty must be refused as invalid data.
    EXPECT_EQ(FailureID([&] { client->RefreshAccessToken(GString(kRefreshToken.c_str()), GString()); }),
              GNErrorID::kOAuthInvalidData);
}

TEST_F(OAuth2Flow, TokenTypeThatOnlyBeginsWithBearerIsInvalidData)
{
    // The token type must be Bearer as a whole; one that merely starts with it is refused.
    auto client = Client("", "?mode=bearerx");
    EXPECT_EQ(FailureID([&] { client->RefreshAccessToken(GString(kRefreshToken.c_str()), GString()); }),
              GNErrorID::kOAuthInvalidData);
}

TEST_F(OAuth2Flow, EndlessTokenAnswerIsRefusedAtItsBound)
{
    // The token answer never ends; reading stops at the 1024 KiB bound with a protocol error.
    auto client = Client("", "?mode=endless");
    try {
        client->RefreshAccessToken(GString(kRefreshToken.c_str()), GString());
        FAIL() << "no exception";
    } catch (const GNException& e) {
        EXPECT_EQ(e.GetID(), GNErrorID::kOAuthProtocolError);
        ASSERT_GE(e.GetDetails().GetCount(), 1);
        EXPECT_EQ(Utf8(e.GetDetails()[0]), "The token answer is larger than 1024 KiB");
    }
}

TEST_F(OAuth2Flow, HugeLifetimeEndsAtTheLatestTime)
{
    auto client = Client("", "?mode=hugeexpiry");
    const GNOAuth2Token token = client->RefreshAccessToken(GString(kRefreshToken.c_str()), GString());
    // A lifetime too large to add to the current time saturates at the largest int64 value.
    EXPECT_EQ(token.expiry, std::numeric_limits<int64>::max());
}

TEST_F(OAuth2Flow, NoExpiryGivesTheLongLifetime)
{
    auto client = Client("", "?mode=noexpiry");
    const int64 before = NowMicroseconds();
    const GNOAuth2Token token = client->GetAccessToken(GString("read"));
    // Without a lifetime in the answer, the expiry lies 315,360,000 s (3650 days of 86,400 s)
    // ahead; the 100-second window covers the call.
    EXPECT_GE(token.expiry, before + 315360000LL * 1000000);
    EXPECT_LT(token.expiry, before + 315360100LL * 1000000);
    // No refresh token in the answer gives an empty one.
    EXPECT_EQ(Utf8(token.refreshToken), "");
}

// The kit's log masks the token it got, which here is a piece of the mark it puts in.
TEST_F(OAuth2Flow, TokenThatSpellsTheLogsMarkIsMasked)
{
    auto client = Client("", "?mode=redacted");
    const GNOAuth2Token token = client->RefreshAccessToken(GString(kRefreshToken.c_str()), GString("read"));
    // The token is returned exactly as issued even though it spells the log's mark.
    EXPECT_EQ(Utf8(token.accessToken), "REDACTED");
    // The raw string keeps the JSON quotes, so only the logged token field is matched.
    EXPECT_NE(JoinedLog().find(R"("access_token": "<REDACTED>")"), std::string::npos) << JoinedLog();
}

TEST_F(OAuth2Flow, InterruptFromAnotherThreadEndsTheWaitForTheBrowser)
{
    // In silent mode the browser never replies, so only Interrupt can end the wait before the
    // timeout.
    auto client = Client("?mode=silent");
    std::atomic<bool> waiting{false};
    // Replaces Client's log handler; the interrupter waits for this line so Interrupt arrives
    // while the wait runs, because an earlier interrupt ends nothing, as the next test shows.
    client->SetLogHandler([&waiting](const GString& inLine) {
        if (Utf8(inLine).find("Waiting for the browser") != std::string::npos)
            waiting = true;
    });
    std::thread interrupter([&] {
        while (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Called from the second thread while GetAccessToken blocks this one.
        client->Interrupt();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FailureID([&] { client->GetAccessToken(GString("read")); }), GNErrorID::kCanceledByClient);
    // Joined before the client is destroyed, since the thread still refers to it.
    interrupter.join();
    // Finishing under the 20-second browser timeout shows that the interrupt, not the timeout,
    // ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// An interrupt ends the operation that runs: one that came before nothing ran ends nothing later.
TEST_F(OAuth2Flow, InterruptWhileNothingRunsEndsNoLaterOperation)
{
    auto client = Client();
    // Nothing runs yet, so this interrupt must not cancel the refresh that follows.
    client->Interrupt();
    const GNOAuth2Token token = client->RefreshAccessToken(GString(kRefreshToken.c_str()), GString("read"));
    EXPECT_EQ(Utf8(token.accessToken).rfind("access-refreshed-", 0), 0u);
}

TEST_F(OAuth2Flow, NoReplyFromTheBrowserTimesOut)
{
    auto client = Client("?mode=silent");
    // One second with a silent browser must end in a timeout.
    client->SetBrowserResponseTimeout(1);
    EXPECT_EQ(FailureID([&] { client->GetAccessToken(GString("read")); }), GNErrorID::kOperationTimedOut);
}

}  // namespace
