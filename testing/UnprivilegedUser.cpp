#include "testing/UnprivilegedUser.h"

#include <grp.h>
#include <sys/fsuid.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>

namespace travok::testing {

bool BecomeUnprivilegedUser()
{
    return geteuid() != 0
           || (setgroups(0, nullptr) == 0 && setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0
               && setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0);
}

namespace {

// The threads that hold the unprivileged user's file-system id, and the dumpable flag the process had
// before the first of them took it: a change of a file-system id makes the whole process non-dumpable,
// which its forked children inherit and which hides their descriptors from other users' namespaces.
struct UnprivilegedSocketHolders {
    std::mutex mutex;
    int count = 0;
    int dumpableBefore = 1;
};

UnprivilegedSocketHolders& TheUnprivilegedSocketHolders()
{
    static UnprivilegedSocketHolders holders;
    return holders;
}

}  // namespace

UnprivilegedUserSockets::UnprivilegedUserSockets()
{
    if (geteuid() != 0)
        return;
    UnprivilegedSocketHolders& holders = TheUnprivilegedSocketHolders();
    const std::lock_guard<std::mutex> lock(holders.mutex);
    if (holders.count == 0)
        holders.dumpableBefore = prctl(PR_GET_DUMPABLE);
    setfsuid(kUnprivilegedId);
    // setfsuid answers the earlier id, also when it failed: a second call shows what holds.
    mChanged = static_cast<unsigned>(setfsuid(kUnprivilegedId)) == kUnprivilegedId;
    if (!mChanged)
        throw std::runtime_error("cannot take the unprivileged user's file-system id");
    ++holders.count;
}

UnprivilegedUserSockets::~UnprivilegedUserSockets()
{
    if (!mChanged)
        return;
    UnprivilegedSocketHolders& holders = TheUnprivilegedSocketHolders();
    const std::lock_guard<std::mutex> lock(holders.mutex);
    setfsuid(0);
    if (--holders.count == 0)
        prctl(PR_SET_DUMPABLE, holders.dumpableBefore);
}

int RunAsUnprivilegedUser(const ChildProcess::Body& inBody, std::string* outReport)
{
    ChildProcess child([&](ChildProcess::Side& ioSide) {
        if (!BecomeUnprivilegedUser())
            return 102;
        return inBody(ioSide);
    });
    const int code = child.Wait();
    if (outReport)
        *outReport = child.Report();
    return code;
}

void HandOverToUnprivilegedUser(const std::string& inFolder)
{
    if (geteuid() != 0)
        return;
    (void)!chown(inFolder.c_str(), kUnprivilegedId, kUnprivilegedId);
    // Every folder above must let the user pass (a temporary folder is made for its creator alone).
    for (std::string above = inFolder; above.size() > 1;) {
        above = above.substr(0, above.find_last_of('/'));
        if (above.empty())
            break;
        struct stat status;
        if (stat(above.c_str(), &status) == 0 && (status.st_mode & S_IXOTH) == 0)
            chmod(above.c_str(), (status.st_mode & 07777) | S_IXOTH);
    }
}

}  // namespace travok::testing
