#include "testing/UnansweringX11Display.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace travok::testing {

StoppedXServer::StoppedXServer()
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        return;
    // Xvfb picks a free display number and writes it to the descriptor given once it takes clients.
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "/usr/bin/Xvfb";
    std::string displayFd = "-displayfd", three = "3", noTcp = "-nolisten", tcp = "tcp", screen = "-screen",
                zero = "0", size = "320x240x24";
    char* arguments[] = {program.data(), displayFd.data(), three.data(), noTcp.data(), tcp.data(),
                         screen.data(),  zero.data(),      size.data(),  nullptr};
    const bool started = posix_spawn(&mServer, program.c_str(), &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (!started) {
        mServer = -1;
        close(ready[0]);
        return;
    }
    std::string number;
    pollfd wait = {ready[0], POLLIN, 0};
    char text[16];
    ssize_t length = 0;
    while (poll(&wait, 1, 30000) == 1 && (length = read(ready[0], text, sizeof text)) > 0)
        number.append(text, size_t(length));
    close(ready[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (!number.empty() && kill(mServer, SIGSTOP) == 0)
        mDisplay = ":" + number;
}

StoppedXServer::~StoppedXServer()
{
    if (mServer <= 0)
        return;
    // Ended as a running server is, so that it takes its socket and lock file away.
    kill(mServer, SIGTERM);
    kill(mServer, SIGCONT);
    for (int waited = 0; waited < 1000; ++waited) {
        if (waitpid(mServer, nullptr, WNOHANG) == mServer)
            return;
        usleep(10000);
    }
    kill(mServer, SIGKILL);
    waitpid(mServer, nullptr, 0);
}

SilentX11Listener::SilentX11Listener()
{
    mSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (mSocket < 0 || bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(mSocket, 16) != 0
        || getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    // Ports the system hands out lie far above 6000.
    mDisplay = "127.0.0.1:" + std::to_string(int(ntohs(address.sin_port)) - 6000);
}

SilentX11Listener::~SilentX11Listener()
{
    if (mSocket >= 0)
        close(mSocket);
}

}  // namespace travok::testing
