#pragma once

#include <string>
#include <vector>

// Starts a program (arguments[0], looked up on PATH) that runs on by itself: it inherits only
// standard input, output and error of the helper's descriptors, starts with the default signal
// dispositions and an empty signal mask, and is waited for on a thread of its own, so that it
// leaves no zombie. Never through a shell. False when it could not be started.
bool StartDetachedProgram(const std::vector<std::string>& arguments);
