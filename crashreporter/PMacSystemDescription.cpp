#include "crashreporter/PMacSystemDescription.h"

#include "crashreporter/PMacXssNetworkSettings.h"
#include "foundation/services/PLinuxSystem.h"

#include <sys/utsname.h>

#include <fstream>

namespace {

// Undoes the shell quoting os-release values may carry: "..." with backslash escapes, or '...'.
std::string Unquote(const std::string& value)
{
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front())
        return value;
    const std::string inner = value.substr(1, value.size() - 2);
    if (value.front() == '\'')
        return inner;
    std::string out;
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size())
            ++i;
        out += inner[i];
    }
    return out;
}

}  // namespace

std::string FormatOSVersionText(int major, int minor, int patch, const std::string& distribution)
{
    std::string text = "Linux " + std::to_string(major) + "." + std::to_string(minor);
    if (patch != 0)
        text += "." + std::to_string(patch);
    if (!distribution.empty())
        text += " (" + distribution + ")";
    return text;
}

std::string ReadOSReleasePrettyName(const std::string& path)
{
    static const std::string kKey = "PRETTY_NAME=";
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, kKey.size(), kKey) == 0)
            return Unquote(line.substr(kKey.size()));
    }
    return std::string();
}

// Linux has no product version of its own: the kernel's release numbers stand in for it (as
// everywhere in the foundation library), and the distribution's name from os-release tells the
// rest. /usr/lib/os-release is the file's fall-back place when /etc has none.
std::string PMacGetOSVersionText()
{
    const PLinux::OSVersion version = PLinux::GetOSVersion();
    std::string distribution = ReadOSReleasePrettyName("/etc/os-release");
    if (distribution.empty())
        distribution = ReadOSReleasePrettyName("/usr/lib/os-release");
    return FormatOSVersionText(version.major, version.minor, version.patch, distribution);
}

std::string ProcessorKindText(const std::string& machine)
{
    const bool x86 =
        machine == "x86_64" || (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0);
    if (x86)
        return "Intel-based";
    if (machine.compare(0, 3, "arm") == 0 || machine.compare(0, 7, "aarch64") == 0)
        return "ARM-based";
    return machine;
}

// The kernel names the machine the program runs on; a program is not translated on Linux the way
// Rosetta translates it on macOS, so there is no third answer.
std::string PMacGetProcessorKindText()
{
    struct utsname names = {};
    return ProcessorKindText(uname(&names) == 0 ? names.machine : "");
}

std::vector<ProxySetting> PMacListSystemProxies()
{
    ProxySetting proxy;
    PMacXssNetworkSettings::GetSystemProxy(proxy.autoConfigUrl, proxy.host, proxy.port);
    if (proxy.autoConfigUrl.empty() && proxy.host.empty())
        return {};
    return {proxy};
}

// No platform flags are defined on any system.
int PMacGetPlatformFlags()
{
    return 0;
}
