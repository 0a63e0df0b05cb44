#include "foundation/core/PUNIXFileLocks.h"

#include "foundation/core/PUNIXMutexImp.h"
#include "foundation/core/PUNIXSystemException.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <map>
#include <string>
#include <utility>

namespace {

struct LockEntry {
    int descriptor;  // holds the process's lock on the file
    bool writable;
    int32 shared = 0;
    int32 exclusive = 0;
};

using FileKey = std::pair<dev_t, ino_t>;

struct Registry {
    PUNIXMutexImp mutex;
    std::map<FileKey, LockEntry> entries;
    pid_t owner = getpid();
};

// Holds the registry's lock. A child made by fork inherits the lock descriptors
// and with them the parent's locks: the child closes its copies, so the locks
// stay the parent's alone.
class LockedRegistry {
public:
    LockedRegistry() : mRegistry(Instance()), mLocker(mRegistry.mutex)
    {
        if (mRegistry.owner == getpid())
            return;
        for (auto& entry : mRegistry.entries)
            close(entry.second.descriptor);
        mRegistry.entries.clear();
        mRegistry.owner = getpid();
    }

    Registry* operator->() { return &mRegistry; }

private:
    static Registry& Instance()
    {
        static Registry* registry = new Registry;  // used until exit, also by late destructors
        return *registry;
    }

    Registry& mRegistry;
    PUNIXMutexLocker mLocker;
};

bool IsUnsupported(int inError)
{
    return inError == ENOTSUP || inError == EOPNOTSUPP || inError == ENOLCK || inError == EINVAL;
}

int SetLock(int inDescriptor, short inType)
{
    struct flock lock {};
    lock.l_type = inType;
    lock.l_whence = SEEK_SET;
    return fcntl(inDescriptor, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

[[noreturn]] void Throw(int inError)
{
    throw PUNIXSystemException(inError);
}

// Whether a lock of another open file description conflicts with a write lock;
// a lock on inDescriptor's own description never does.
bool HasConflictingLock(int inDescriptor)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(inDescriptor, F_OFD_GETLK, &lock) != 0) {
        if (IsUnsupported(errno))
            return false;
        Throw(errno);
    }
    return lock.l_type != F_UNLCK;
}

int CopyDescriptor(int inDescriptor)
{
    const int copy = fcntl(inDescriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        Throw(errno);
    return copy;
}

// A descriptor for an exclusive lock that can also hold the shared lock it later
// turns into: read and write when the file allows it (only files somebody writes
// get a writable description of their own).
int LockableForWriting(int inWriter)
{
    struct stat status {};
    if (fstat(inWriter, &status) == 0 && S_ISREG(status.st_mode)) {
        const std::string self = "/proc/self/fd/" + std::to_string(inWriter);
        const int both = open(self.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (both >= 0)
            return both;
    }
    return CopyDescriptor(inWriter);
}

LockEntry OpenLockDescriptor(int inDescriptor, bool inExclusive)
{
    if (inExclusive)
        return LockEntry{LockableForWriting(inDescriptor), true};
    return LockEntry{CopyDescriptor(inDescriptor), (fcntl(inDescriptor, F_GETFL) & O_ACCMODE) != O_RDONLY};
}

// A shared lock held on a read-only description becomes exclusive on a copy of
// the writer's descriptor. Locks cannot move between descriptions atomically:
// the shared lock is let go just before the exclusive one is taken, and taken
// back when that fails.
int MoveToExclusive(LockEntry& ioEntry, int inWriter)
{
    if (HasConflictingLock(ioEntry.descriptor))
        return EAGAIN;
    const int copy = LockableForWriting(inWriter);
    SetLock(ioEntry.descriptor, F_UNLCK);
    if (const int error = SetLock(copy, F_WRLCK)) {
        SetLock(ioEntry.descriptor, F_RDLCK);
        close(copy);
        return error;
    }
    close(ioEntry.descriptor);
    ioEntry.descriptor = copy;
    ioEntry.writable = true;
    return 0;
}

PUNIXFileLocks::Held NewEntry(LockedRegistry& ioRegistry, int inDescriptor, const struct stat& inStatus,
                              PUNIXFileLocks::Kind inKind)
{
    const bool exclusive = inKind == PUNIXFileLocks::Kind::kExclusive;
    LockEntry entry = OpenLockDescriptor(inDescriptor, exclusive);
    const int error = SetLock(entry.descriptor, exclusive ? F_WRLCK : F_RDLCK);
    if (error != 0) {
        close(entry.descriptor);
        if (IsUnsupported(error))
            return {};
        Throw(error);
    }
    (exclusive ? entry.exclusive : entry.shared) = 1;
    ioRegistry->entries.emplace(FileKey(inStatus.st_dev, inStatus.st_ino), entry);
    return {inKind, inStatus.st_dev, inStatus.st_ino};
}

}  // namespace

PUNIXFileLocks::Held PUNIXFileLocks::Acquire(int inDescriptor, Kind inKind)
{
    if (inKind == Kind::kNone)
        return {};
    struct stat status {};
    if (fstat(inDescriptor, &status) != 0)
        Throw(errno);
    LockedRegistry registry;
    auto found = registry->entries.find(FileKey(status.st_dev, status.st_ino));
    if (found == registry->entries.end())
        return NewEntry(registry, inDescriptor, status, inKind);

    LockEntry& entry = found->second;
    if (inKind == Kind::kExclusive && entry.exclusive == 0) {
        if (const int error =
                entry.writable ? SetLock(entry.descriptor, F_WRLCK) : MoveToExclusive(entry, inDescriptor))
            Throw(error);
    }
    ++(inKind == Kind::kExclusive ? entry.exclusive : entry.shared);
    return {inKind, status.st_dev, status.st_ino};
}

void PUNIXFileLocks::Release(Held& ioHeld)
{
    if (ioHeld.kind == Kind::kNone)
        return;
    LockedRegistry registry;
    auto found = registry->entries.find(FileKey(ioHeld.device, ioHeld.inode));
    if (found != registry->entries.end()) {
        LockEntry& entry = found->second;
        --(ioHeld.kind == Kind::kExclusive ? entry.exclusive : entry.shared);
        if (entry.exclusive == 0 && entry.shared == 0) {
            close(entry.descriptor);  // drops the lock
            registry->entries.erase(found);
        } else if (entry.exclusive == 0 && ioHeld.kind == Kind::kExclusive) {
            // A downgrade cannot conflict; on a write-only file it cannot be done
            // and the lock stays exclusive until the last reader goes.
            SetLock(entry.descriptor, F_RDLCK);
        }
    }
    ioHeld = Held();
}

bool PUNIXFileLocks::IsLockedByAnotherProcess(int inDescriptor)
{
    struct stat status {};
    if (fstat(inDescriptor, &status) != 0)
        Throw(errno);
    LockedRegistry registry;
    // Asked through the descriptor that holds this process's lock, the query
    // ignores that lock and sees only those of other processes.
    auto found = registry->entries.find(FileKey(status.st_dev, status.st_ino));
    const int descriptor = found != registry->entries.end() ? found->second.descriptor : inDescriptor;
    return HasConflictingLock(descriptor);
}
