#include "testing/UnprivilegedUser.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace travok::testing {

int RunAsUnprivilegedUser(const ChildProcess::Body& inBody, std::string* outReport)
{
    ChildProcess child([&](ChildProcess::Side& ioSide) {
        if (geteuid() == 0
            && (setgroups(0, nullptr) != 0
                || setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0
                || setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0))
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
