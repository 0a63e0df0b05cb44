#include "helper/app/LogoutHook.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::function<void()>* gHandler = nullptr;
int gSignalPipe[2] = {-1, -1};

void DeleteHandler()
{
    delete gHandler;
    gHandler = nullptr;
}

const bool gCleanUpRegistered = std::atexit(DeleteHandler) == 0;

// Runs in the signal handler: one byte into the pipe, nothing else.
void OnTerminationSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(gSignalPipe[1], &byte, 1);
    errno = savedErrno;
}

// The main thread's event loop hears the signal through the pipe's read end.
void ListenForTermination()
{
    if (gSignalPipe[0] >= 0 || !QCoreApplication::instance())
        return;
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[16];
        while (read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
        }
        OnLogoutContinued();
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    // Ctrl-C and a closed terminal end the helper as the session's end does, unless whoever started it
    // chose to ignore them (nohup, a shell's background job).
    for (const int signalNumber : {SIGINT, SIGHUP}) {
        struct sigaction inherited = {};
        if (sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN)
            sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace

std::function<void()>* SetLogoutHandler(std::function<void()> handler)
{
    (void)gCleanUpRegistered;
    if (!handler)
        return gHandler;
    ListenForTermination();
    auto* stored = new std::function<void()>(std::move(handler));
    std::swap(gHandler, stored);
    delete stored;
    return gHandler;
}

void OnLogoutContinued()
{
    if (std::function<void()>* handler = SetLogoutHandler(nullptr))
        (*handler)();
}

LogoutNotifier::LogoutNotifier(const std::function<void()>& inHandler) : mHandler(inHandler)
{
    ListenForTermination();
}
