#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace travok::testing {

// What became of a peer after the test program that started it died.
struct PeerOfADeadTest {
    pid_t peer = -1;            // -1: the peer did not start
    bool ended = false;         // the peer ended
    bool outputClosed = false;  // nothing held the test program's output any more
};

// Runs inStartPeer (which starts a peer, leaves it running and returns its process id) in a forked
// copy of the test whose standard output and error are a pipe, as CTest gives a test program, then
// kills the copy as a crash or CTest's time-out does, and waits up to inPatience for the peer's end
// and the end of the pipe. A peer still running then is killed. The copy's temporary folders lie in
// one that is removed at the end.
PeerOfADeadTest StartPeerAndDie(const std::function<pid_t()>& inStartPeer, std::chrono::seconds inPatience);

}  // namespace travok::testing
