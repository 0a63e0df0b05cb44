#include "foundation/core/platform/PUNIXFileLocks.h"

#include "foundation/core/platform/PUNIXMutexImp.h"
#include "foundation/core/platform/PUNIXSystemException.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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

// A descriptor of the lock's own, writable when the process may write the file,
// so that a later writer can turn a shared lock into an exclusive one in place.
LockEntry OpenLockDescriptor(int inDescriptor, const struct stat& inStatus)
{
    if (S_ISREG(inStatus.st_mode)) {
        const std::string self = "/proc/self/fd/" + std::to_string(inDescriptor);
        const int writable = open(self.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (writable >= 0)
            return LockEntry{writable, true};
    }
    const int copy = fcntl(inDescriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        Throw(errno);
    return LockEntry{copy, (fcntl(inDescriptor, F_GETFL) & O_ACCMODE) != O_RDONLY};
}

PUNIXFileLocks::Held NewEntry(
    LockedRegistry& ioRegistry, int inDescriptor, const struct stat& inStatus, PUNIXFileLocks::Kind inKind)
{
    LockEntry entry = OpenLockDescriptor(inDescriptor, inStatus);
    const bool exclusive = inKind == PUNIXFileLocks::Kind::kExclusive;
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
        if (!entry.writable)
            Throw(EAGAIN);  // the lock was taken on a file this process could not write
        if (const int error = SetLock(entry.descriptor, F_WRLCK))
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
            SetLock(entry.descriptor, F_RDLCK);  // a downgrade cannot conflict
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
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(descriptor, F_OFD_GETLK, &lock) != 0) {
        if (IsUnsupported(errno))
            return false;
        Throw(errno);
    }
    return lock.l_type != F_UNLCK;
}
