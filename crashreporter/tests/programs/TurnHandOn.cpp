// Takes the crash reporter's turn for a dump as a run does, takes the write permission of the dump's
// folder away (as its owner may meanwhile), and hands the turn on with the next run never started. A
// test runs it as another user in a process of its own: the hand-on's log line starts a thread, which
// a forked copy of the multi-threaded test program may not start.
//
//     TurnHandOn <dump path>
//
// Exit code 0 once the hand-on returned, 2 when the turn was not taken or the folder kept its
// permission; SIGALRM ends a hand-on that would look for ever.

#include "crashreporter/ReporterTurn.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    alarm(20);
    const CrashReporterArguments own{"Travok_Helper", QFile::decodeName(argv[1]), "b", "v"};
    ReporterTurn turn(own.dumpPath);
    const QByteArray folder = QFile::encodeName(QFileInfo(own.dumpPath).absolutePath());
    if (turn.Take(own, false) != ReporterTurn::Turn::Taken || chmod(folder.constData(), 0500) != 0)
        return 2;
    turn.HandOn("VelmoraCrashReporter", own, [] { return false; });
    return 0;
}
