// Hooks the logout as told and then sends itself SIGTERM, as the session does at logout:
//   LogoutProgram notifier   (the process-wide handler is stored before the application object
//                             exists, so only the LogoutNotifier can start the listening)
// Prints "handler kept" when the notifier holds its handler, then "slot" or "object" for the
// handler that ran at the logout.

#include "helper/app/LogoutHook.h"

#include <QCoreApplication>

#include <signal.h>

#include <cstdio>
#include <cstring>

namespace {

void Print(const char* inLine)
{
    std::printf("%s\n", inLine);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "notifier") != 0)
        return 2;
    SetLogoutHandler([] {
        Print("slot");
        QCoreApplication::quit();
    });
    QCoreApplication application(argc, argv);
    const LogoutNotifier notifier([] { Print("object"); });
    if (notifier.Handler())
        Print("handler kept");
    ::raise(SIGTERM);
    return QCoreApplication::exec();
}
