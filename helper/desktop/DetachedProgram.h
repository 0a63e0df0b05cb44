#pragma once

#include <chrono>
#include <string>
#include <vector>

// What became of a started program by the end of the wait.
struct ProgramOutcome {
    enum class State { kNotStarted, kEnded, kRunning };
    State state = State::kNotStarted;
    int startError = 0;  // kNotStarted: the errno of the start
    int exitCode = -1;   // kEnded: its exit code; -1 when a signal ended it
    int signal = 0;      // kEnded by a signal: its number
};

// Starts a program (arguments[0], looked up on PATH) that runs on by itself: standard input,
// output and error are /dev/null and it inherits no other descriptor of the helper, it starts with
// the default signal dispositions and an empty signal mask, and a thread of its own waits for it,
// so that it leaves no zombie. Never through a shell. Waits up to `wait` for it to end.
ProgramOutcome StartDetachedProgram(const std::vector<std::string>& arguments,
                                    std::chrono::milliseconds wait);
