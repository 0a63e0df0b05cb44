#include "foundation/services/PLinuxHardware.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace PLinux {

namespace {

std::string ReadCpuInfo()
{
    std::ifstream in("/proc/cpuinfo");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits a "key<TAB>: value" line of /proc/cpuinfo; false for other lines.
bool SplitCpuInfoLine(const std::string& line, std::string& key, std::string& value)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
    const size_t start = line.find_first_not_of(" \t", colon + 1);
    value = start == std::string::npos ? std::string() : line.substr(start);
    return true;
}

bool IsUsableEthernetAddress(const ifaddrs& entry)
{
    if (!entry.ifa_addr || entry.ifa_addr->sa_family != AF_PACKET)
        return false;
    if (entry.ifa_flags & IFF_LOOPBACK)
        return false;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry.ifa_addr);
    if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != 6)
        return false;
    return std::any_of(link->sll_addr, link->sll_addr + 6, [](unsigned char b) { return b != 0; });
}

}  // namespace

// Processors online, as the kernel schedules them.
int GetLogicalProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 0;
}

// Linux tells cores apart only in /proc/cpuinfo; without core ids every processor counts as one.
int GetPhysicalCoreCount()
{
    const int cores = CountPhysicalCores(ReadCpuInfo());
    return cores > 0 ? cores : GetLogicalProcessorCount();
}

// The "model name" of /proc/cpuinfo is the brand text the processor reports.
std::string GetProcessorBrand()
{
    return FindProcessorBrand(ReadCpuInfo());
}

// Memory the kernel manages (MemTotal), which is what Linux calls the physical memory.
std::uint64_t GetPhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// Linux marks no interface "built-in": every Ethernet-type interface but loopback counts,
// each address once, in the kernel's interface order.
std::vector<HardwareAddress> GetHardwareAddresses()
{
    std::vector<HardwareAddress> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!IsUsableEthernetAddress(*entry))
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        HardwareAddress address;
        std::copy(link->sll_addr, link->sll_addr + 6, address.begin());
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    freeifaddrs(list);
    return addresses;
}

std::string FormatHardwareAddress(const HardwareAddress& a)
{
    char text[19];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02xN", a[0], a[1], a[2], a[3], a[4], a[5]);
    return text;
}

// Distinct (physical id, core id) pairs; 0 when the kernel reports no core ids.
int CountPhysicalCores(const std::string& cpuinfo)
{
    std::set<std::pair<std::string, std::string>> cores;
    std::istringstream lines(cpuinfo);
    std::string line, key, value, package;
    while (std::getline(lines, line)) {
        if (line.empty())
            package.clear();  // a blank line ends one processor's block
        else if (!SplitCpuInfoLine(line, key, value))
            continue;
        else if (key == "physical id")
            package = value;
        else if (key == "core id")
            cores.emplace(package, value);
    }
    return static_cast<int>(cores.size());
}

std::string FindProcessorBrand(const std::string& cpuinfo)
{
    std::istringstream lines(cpuinfo);
    std::string line, key, value;
    while (std::getline(lines, line))
        if (SplitCpuInfoLine(line, key, value) && key == "model name")
            return value;
    return std::string();
}

}  // namespace PLinux
