#include "testing/UnprivilegedUser.h"

#include <grp.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace travok::testing {

bool BecomeUnprivilegedUser()
{
    return geteuid() != 0
           || (setgroups(0, nullptr) == 0 && setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0
               && setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0);
}

UnprivilegedUserSockets::UnprivilegedUserSockets()
{
    if (geteuid() != 0)
        return;
    setfsuid(kUnprivilegedId);
    // setfsuid answers the earlier id, also when it failed: a second call shows what holds.
    mChanged = static_cast<unsigned>(setfsuid(kUnprivilegedId)) == kUnprivilegedId;
    if (!mChanged)
        throw std::runtime_error("cannot take the unprivileged user's file-system id");
}

UnprivilegedUserSockets::~UnprivilegedUserSockets()
{
    if (mChanged)
        setfsuid(0);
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
