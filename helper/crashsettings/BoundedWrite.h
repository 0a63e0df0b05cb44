#pragma once

#include <cstddef>

// Writes the bytes to the descriptor, waiting at most inMilliseconds for it to take them (a pipe
// nobody reads, a stopped terminal): a line that cannot be told in that time is given up. The
// descriptor's open file description is shared with the shell and every other writer of the same
// output: its flags are never changed. A terminal that stops its background writers ("stty tostop")
// does not stop the caller. Async-signal-safe. True when all was written.
bool WriteWithin(int inDescriptor, const char* inBytes, size_t inLength, int inMilliseconds);
