#include "foundation/services/PLinuxSystem.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

namespace PLinux {

namespace {

// The password entry of the real user, or null when there is none.
const passwd* FindRealUser(passwd& entry, std::vector<char>& storage)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    storage.resize(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd* found = nullptr;
    while (getpwuid_r(getuid(), &entry, storage.data(), storage.size(), &found) == ERANGE)
        storage.resize(storage.size() * 2);
    return found;
}

// fs.nr_open caps the hard limit when it is "unlimited".
rlim_t ReadKernelOpenFileCeiling()
{
    std::ifstream in("/proc/sys/fs/nr_open");
    unsigned long long value = 0;
    in >> value;
    return in ? static_cast<rlim_t>(value) : 0;
}

}  // namespace

OSVersion ParseKernelRelease(const std::string& release)
{
    OSVersion version;
    std::sscanf(release.c_str(), "%d.%d.%d", &version.major, &version.minor, &version.patch);
    return version;
}

// Linux has no product version of its own beyond the kernel's release numbers.
OSVersion GetOSVersion()
{
    utsname names{};
    if (uname(&names) != 0)
        return {};
    return ParseKernelRelease(names.release);
}

// /proc/version is the kernel's own banner, the counterpart of the Mach version text.
std::string GetKernelVersionText()
{
    std::ifstream in("/proc/version");
    std::string line;
    std::getline(in, line);
    return line;
}

// The kernel's node name is the host name Linux reports (uname -n).
std::string GetHostName()
{
    utsname names{};
    return uname(&names) == 0 ? std::string(names.nodename) : std::string();
}

bool GetUserName(std::string& out)
{
    passwd entry{};
    std::vector<char> storage;
    const passwd* user = FindRealUser(entry, storage);
    if (!user || !user->pw_name)
        return false;
    out = user->pw_name;
    return true;
}

// On Linux the GECOS field holds "full name,room,phones,...": the name is its first field.
bool GetUserFullName(std::string& out)
{
    passwd entry{};
    std::vector<char> storage;
    const passwd* user = FindRealUser(entry, storage);
    if (!user || !user->pw_gecos)
        return false;
    const std::string gecos = user->pw_gecos;
    out = gecos.substr(0, gecos.find(','));
    return true;
}

// Linux has no per-process maximum like macOS; the hard limit is what we may take.
void RaiseOpenFileLimit()
{
    rlimit limits{};
    if (getrlimit(RLIMIT_NOFILE, &limits) != 0)
        return;
    rlim_t target = limits.rlim_max;
    if (target == RLIM_INFINITY)
        target = ReadKernelOpenFileCeiling();
    if (target == 0 || target <= limits.rlim_cur)
        return;
    limits.rlim_cur = target;
    setrlimit(RLIMIT_NOFILE, &limits);
}

}  // namespace PLinux
