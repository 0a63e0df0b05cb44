#pragma once

namespace travok::testing {

// A network namespace of the calling thread's own (and of the processes it starts then) with its
// loopback up: fresh ports that no other test and no earlier run holds, and listeners that nothing
// outside reaches. False when the process may not make one (not root).
bool EnterOwnNetwork();

}  // namespace travok::testing
