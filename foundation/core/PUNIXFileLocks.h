#pragma once

#include "foundation/core/GTypes.h"

#include <sys/types.h>

// Whole-file advisory locks that belong to this process, one per file, shared by
// every descriptor the process opens on it. They are open-file-description locks
// held on a descriptor of their own: closing any other descriptor of the file
// never drops them (as it would drop classic POSIX record locks), and the
// process's own locks never conflict with each other. Other processes that lock
// through this layer (or with classic record locks) see them.
class PUNIXFileLocks {
public:
    enum class Kind { kNone, kShared, kExclusive };

    // What a descriptor took; hand it back to Release.
    struct Held {
        Kind kind = Kind::kNone;
        dev_t device = 0;
        ino_t inode = 0;
    };

    // Takes the lock without waiting. Throws PUNIXSystemException when another
    // process holds a conflicting lock; a file system without locks gives kNone.
    static Held Acquire(int inDescriptor, Kind inKind);
    static void Release(Held& ioHeld);
    // Whether a process other than this one holds a lock on the descriptor's file.
    static bool IsLockedByAnotherProcess(int inDescriptor);
};
