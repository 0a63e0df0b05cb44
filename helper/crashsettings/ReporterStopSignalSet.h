#pragma once

// The signals that stop a crash reporter's run, each with its outcome: a logout (SIGTERM, and SIGHUP
// with it), Ctrl+C (SIGINT), the terminal that ran it closing (SIGHUP) and Ctrl+\ (SIGQUIT). The
// crash handler starts the reporter with them blocked, and the reporter reads them on a thread of
// its own.

#include <signal.h>

inline constexpr int kReporterStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

inline sigset_t ReporterStopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kReporterStopSignals)
        sigaddset(&set, signal);
    return set;
}
