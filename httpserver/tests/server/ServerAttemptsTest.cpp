/*
 * Checks how Run reacts when registering the routes fails on every attempt, and where an upload's
 * temporary file goes when paths are converted without a locale. A route provider counts its
 * attempts and throws whatever the case gives. Run's outcome is turned into text, and the log is
 * compared with the case's lines after the first port is filled into each "%1". The cases expect
 * an empty or negative port range to end before any attempt, and an address-in-use error to move
 * on to the next port until the range is spent. Any other error is expected to end Run after one
 * attempt.
 */
#include "ServerTestSupport.h"

#include <gtest/gtest.h>
#include <boost/filesystem/path.hpp>
#include <boost/system/system_error.hpp>

#include <cerrno>
#include <functional>
#include <locale>
#include <ostream>
#include <stdexcept>
#include <system_error>

using namespace httptest;

namespace {

// Fails every attempt to register its routes in the given way and counts the attempts.
class FailingRoutes : public RouteProvider<SimpleWeb::HTTP> {
public:
    explicit FailingRoutes(std::function<void()> fail) : mFail(std::move(fail)) {}
    void AssignRequestHandlers(TravokHTTPServer<SimpleWeb::HTTP>&) override
    {
        // Counted before mFail runs, so an attempt that throws is still counted.
        ++attempts;
        mFail();
    }

    // Read after Run and compared with the case's attempts.
    int attempts = 0;

private:
    std::function<void()> mFail;
};

// One row of the parameterised test; name becomes the suffix of the test's name.
struct AttemptCase {
    const char* name;
    // Copied into mPortCount; the values 0 and -1 give a range with no port in it.
    int portCount;
    std::function<void()> fail;
    std::string thrown;  // what Run raised
    int attempts;
    QStringList log;  // "%1" is the first port
};

// gtest appends this to the test name, so it must hold only letters, digits and underscores.
std::string AttemptName(const ::testing::TestParamInfo<AttemptCase>& info)
{
    return info.param.name;
}

// gtest finds this overload by argument-dependent lookup and prints the case's name instead of its
// raw bytes.
void PrintTo(const AttemptCase& c, std::ostream* out)
{
    *out << c.name;
}

// What Run raised, as text: the system error's value, or the standard exception's text.
std::string RunAndDescribeFailure(TravokHTTPServer<SimpleWeb::HTTP>& server)
{
    // The boost system error is caught before std::exception because it derives from
    // std::runtime_error; otherwise its code would be lost to what().
    try {
        server.Run();
        return "returned";
    } catch (const boost::system::system_error& error) {
        return "system error " + std::to_string(error.code().value());
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        // Reached by the case that throws the int 42.
        return "unknown";
    }
}

class ServerAttemptsTest : public ::testing::TestWithParam<AttemptCase> {};

// Nothing is bound in these cases: every attempt fails before its engine listens.
constexpr unsigned short kFirstPort = 40000;

TEST_P(ServerAttemptsTest, FailedAttemptsAreLoggedAndEndRun)
{
    const AttemptCase& c = GetParam();
    TestLog log;
    // Kept as a shared_ptr so the attempt count stays readable after the config is moved into the
    // server.
    auto routes = std::make_shared<FailingRoutes>(c.fail);
    HTTPConfig config(log.Writer());
    config.mPort = kFirstPort;
    config.mPortCount = c.portCount;
    config.mImpl = routes;
    config.mLocalhostOnly = true;
    TravokHTTPServer<SimpleWeb::HTTP> server(std::move(config));
    EXPECT_EQ(RunAndDescribeFailure(server), c.thrown);
    EXPECT_EQ(routes->attempts, c.attempts);
    QStringList expected;
    // Only lines holding "%1" get the first port; the second port's line is filled in the case
    // itself and passes unchanged.
    for (const QString& line : c.log)
        expected << (line.contains("%1") ? line.arg(kFirstPort) : line);
    // Joined into one string so that a mismatch prints both logs whole.
    EXPECT_EQ(log.Lines().join('\n').toStdString(), expected.join('\n').toStdString());
    server.Stop();
}

const char* const kNoFreePorts = "[INFO] There are no free ports in range.";

INSTANTIATE_TEST_SUITE_P(
    Failures, ServerAttemptsTest,
    ::testing::Values(
        AttemptCase{"NoPortToTry", 0, [] {}, "No free ports in range", 0, {kNoFreePorts}},
        AttemptCase{"NegativePortCount", -1, [] {}, "No free ports in range", 0, {kNoFreePorts}},
        // The error value decides, whatever the kind of system error: the next port is tried.
        AttemptCase{
            "PortInUseOnEveryAttempt",
            2,
            [] { throw std::system_error(EADDRINUSE, std::generic_category()); },
            "No free ports in range",
            2,
            {"[INFO] Failed to start TravokHTTPServer. Port already used %1",
             QString("[INFO] Failed to start TravokHTTPServer. Port already used %1").arg(kFirstPort + 1),
             kNoFreePorts}},
        AttemptCase{"OtherSystemError",
                    3,
                    [] {
                        // The expected value and the "Permission denied" text in the log both come
                        // from this error code.
                        throw boost::system::system_error(
                            boost::system::error_code(EACCES, boost::system::system_category()));
                    },
                    "system error 13",
                    1,
                    {"[INFO] System error with error code 13 was thrown from TravokHTTPServer. "
                     "Permission denied"}},
        AttemptCase{"StandardException",
                    3,
                    [] { throw std::runtime_error("routes broke"); },
                    "routes broke",
                    1,
                    {"[INFO] Exception was thrown from TravokHTTPServer. routes broke"}},
        AttemptCase{"UnknownException",
                    3,
                    [] { throw 42; },
                    "unknown",
                    1,
                    {"[INFO] Unknown exception was thrown from TravokHTTPServer."}}),
    AttemptName);

// Routes of an upload whose body goes to a temporary file; the reply names the file and the body.
class UploadRoutes : public BaseHTTPServerImpl<SimpleWeb::HTTP> {
public:
    void AssignRequestHandlers(Server& server) override
    {
        // The base handlers are kept, and the upload route is added after them.
        BaseHTTPServerImpl::AssignRequestHandlers(server);
        server.AssignPooledRequestHandler(
            CreateRequestPath("upload", 1), "POST",
            [](ResponsePtr response, RequestPtr request) {
                // For a body "hi", the reply is the temporary file's path, a space, and "hi".
                SendResponse(response, true, request->temp_file.path() + " " + request->content->ReadAll());
            },
            true);
    }
};

// Converts paths with the classic "C" locale while it lives, as a process started without a locale.
class ClassicPathLocale {
public:
    // imbue returns the locale it replaces, which is kept for the destructor.
    ClassicPathLocale() : mPrevious(boost::filesystem::path::imbue(std::locale::classic())) {}
    // Restores the previous locale, so that later tests in the process convert paths as before.
    ~ClassicPathLocale() { boost::filesystem::path::imbue(mPrevious); }

private:
    std::locale mPrevious;
};

TEST(ServerTempFolder, ConfiguredFolderIsUtf8WhateverTheLocale)
{
    ClassicPathLocale classic;
    TestLog log;
    travok::testing::TemporaryFolder temp;
    // The folder's name holds bytes outside ASCII, written as UTF-8.
    const std::string folder = temp.Path() + "/J\xc3\xb6rg";
    // One free port is found, then released so that the server can bind it.
    PortBlocker free(1);
    const unsigned short port = free.First();
    free.Release(0);
    HTTPConfig config(log.Writer());
    config.mPort = port;
    config.mImpl = std::make_shared<UploadRoutes>();
    config.mLocalhostOnly = true;
    // The UTF-8 name goes through QString into a wide string; the test expects the classic locale
    // not to alter it on the way to a path.
    config.mTempFolder = QString::fromStdString(folder).toStdWString();
    RunningServer running(std::move(config), nullptr);
    ASSERT_TRUE(running.WaitUntilListening(port));
    const Reply reply = Exchange(port, MakeRequest("POST", "/api/v1/upload", port, "", "hi"));
    // The file is expected in the configured folder as "request", the port, and "_1", followed by
    // the body.
    EXPECT_EQ(reply.body, folder + "/request" + std::to_string(port) + "_1 hi");
}

}  // namespace
