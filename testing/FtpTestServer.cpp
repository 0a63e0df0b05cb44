/*
 * Runs the pyftpdlib test server as a child process connected by two close-on-exec pipes. Its
 * standard input stays open in the parent for the server's lifetime, and its standard output
 * delivers the port as the first line. Arguments maps the options to flags and leaves out those at
 * their defaults. Stop closes the input pipe, then allows five seconds before killing the process;
 * the destructor and a failed start both call it.
 */
#include "testing/FtpTestServer.h"

#include "testing/ChildProcess.h"
#include "testing/PythonScript.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace travok::testing {

namespace {

constexpr int kFtpServerStartMilliseconds = 20000;

std::vector<std::string> Arguments(const FtpTestServerOptions& options)
{
    // Default options give --home <home> --user tester --password secret; the flags below are
    // added only where an option differs from its default.
    std::vector<std::string> arguments{"--home",     options.home, "--user",
                                       options.user, "--password", options.password};
    if (!options.certificateFile.empty())
        arguments.insert(arguments.end(),
                         {"--certificate", options.certificateFile, "--key", options.keyFile});
    if (options.implicitTls)
        arguments.push_back("--implicit");
    // kReusableTickets passes "reusable" and kSingleUseTickets passes "once".
    if (options.sessionReuse != FtpSessionReuse::kNotRequired)
        arguments.insert(arguments.end(),
                         {"--require-session-reuse",
                          options.sessionReuse == FtpSessionReuse::kReusableTickets ? "reusable" : "once"});
    if (!options.banner.empty())
        arguments.insert(arguments.end(), {"--banner", options.banner});
    if (options.bytesPerSecond > 0)
        arguments.insert(arguments.end(), {"--rate", std::to_string(options.bytesPerSecond)});
    if (options.verbose)
        arguments.push_back("--verbose");
    return arguments;
}

// The first line the child writes, within the start-up time; empty when none came.
std::string FirstLine(int fd)
{
    std::string text;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kFtpServerStartMilliseconds);
    // Each poll waits only for the time left, so several partial reads share one start-up budget.
    // End-of-file, a read error or an expired deadline ends the loop.
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[256];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    // "2121\nready" gives "2121"; text with no newline is returned whole.
    return text.substr(0, text.find('\n'));
}

}  // namespace

FtpTestServer::FtpTestServer(const FtpTestServerOptions& options) : mOptions(options)
{
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    try {
        // On failure, all four ends are closed before the exception goes on.
        mPid = SpawnPythonScript(TRAVOK_FTP_TEST_SERVER_SCRIPT, Arguments(options), input[0], output[1]);
    } catch (...) {
        for (const int end : {input[0], input[1], output[0], output[1]})
            close(end);
        throw;
    }
    // With the parent's copy of the output write end closed, a server that dies at start gives
    // end-of-file at once instead of a full wait.
    close(input[0]);
    close(output[1]);
    mStdin = input[1];
    const std::string line = FirstLine(output[0]);
    close(output[0]);
    // An empty or non-numeric line gives 0.
    mPort = static_cast<unsigned short>(std::atoi(line.c_str()));
    if (mPort == 0) {
        // The destructor does not run when a constructor throws, so the child is stopped here.
        Stop();
        throw std::runtime_error("the FTP test server did not start (its reasons are on stderr)");
    }
}

FtpTestServer::~FtpTestServer()
{
    Stop();
}

void FtpTestServer::Stop()
{
    if (mStdin >= 0) {
        close(mStdin);
        mStdin = -1;
    }
    // After a spawn failure or an earlier Stop there is no process to end.
    if (mPid <= 0)
        return;
    EndChildProcess(mPid, std::chrono::seconds(5));
    mPid = -1;
}

// Binding to port 0 lets the kernel choose a free port, which getsockname then reports. The socket
// is closed without ever listening.
unsigned short ClosedLoopbackPort()
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = listener >= 0
                       && bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                       && getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (listener >= 0)
        close(listener);
    if (!bound)
        throw std::runtime_error("cannot bind a port of 127.0.0.1");
    return ntohs(address.sin_port);
}

}  // namespace travok::testing
