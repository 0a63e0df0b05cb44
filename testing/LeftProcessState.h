#pragma once

namespace travok::testing {

// Makes a test fail that leaves changed what the tests after it in the same process inherit: the
// environment, the working folder, the file mode mask, the ids of the thread that runs the tests (the
// file-system ids too), its capabilities and blocked signals, the dumpable and no-new-privileges flags,
// the resource limits. Run one to a process such a test passes and the tests after it fail, but only
// where several share a process (a sanitizer run's shards, a whole or shuffled run).
void FailTestsThatLeaveTheProcessChanged();

}  // namespace travok::testing
