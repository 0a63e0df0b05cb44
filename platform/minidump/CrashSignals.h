#pragma once

#include <signal.h>

namespace minidump {

// The signals that end a process in a crash, and that the crash handler catches.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

}  // namespace minidump
